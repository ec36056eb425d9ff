// The GUI half of one text module driven through our host, loaded from the
// built pack next to the test executable, once for each way the host can
// report the module's own writes back (not at all, at once, afterwards).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/gui_instance.h"
#include "tests/pack.h"

namespace gui_text {

using tqhost::EchoMode;

using tqhost::echoName;

// Test name suffix: INSTANTIATE_TEST_SUITE_P(Echo, Suite, ValuesIn(kEchoModes), echoParamName).
inline std::string echoParamName(const ::testing::TestParamInfo<EchoMode>& info) { return echoName(info.param); }

inline constexpr EchoMode kEchoModes[] = {EchoMode::None, EchoMode::Immediate, EchoMode::Deferred};

// A started GUI half (GM_INITIALISE with index 1) under the echo mode of the
// test's parameter; the start-up requests are cleared from the log.
template <uint32_t ModuleIndex>
class GuiModuleTest : public ::testing::TestWithParam<EchoMode> {
protected:
    GuiModuleTest() : gui(pack(), ModuleIndex) {
        gui.setEcho(GetParam());
        gui.initialise(1);
        gui.log().clear();
    }

    // The module's requests of one opcode since the log was last cleared.
    size_t requests(int32_t opcode) const { return gui.log().requests(opcode).size(); }

    void TearDown() override { EXPECT_TRUE(gui.errors().empty()) << gui.errors().front(); }

    tqhost::GuiInstance gui;
};

}  // namespace gui_text
