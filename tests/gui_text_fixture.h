// The GUI half of one text module driven through our host, loaded from the
// built pack next to the test executable, once for each way the host can
// report the module's own writes back (every entry of the host's kEchoes).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/engine/gui_instance.h"
#include "tests/pack.h"

namespace gui_text {

using tqhost::Echo;
using tqhost::EchoMode;

using tqhost::echoName;

// Test name suffix: INSTANTIATE_TEST_SUITE_P(Echo, Suite, ValuesIn(kEchoModes), echoParamName).
inline std::string echoParamName(const ::testing::TestParamInfo<Echo>& info) { return echoName(info.param); }

inline constexpr const auto& kEchoModes = tqhost::kEchoes;

// Whether the module has had the report of one own write by the time the
// host's call returns: a held echo holds it until it delivers, and a
// deferred one that reports changes only drops a write that changed nothing.
inline bool reportsBack(Echo echo, bool changed = true) {
    return echo.mode == EchoMode::Immediate || (echo.mode == EchoMode::Deferred && (changed || echo.everyWrite));
}

// A started GUI half (GM_INITIALISE with index 1) under the echo mode of the
// test's parameter; the start-up requests are cleared from the log.
template <uint32_t ModuleIndex>
class GuiModuleTest : public ::testing::TestWithParam<Echo> {
protected:
    GuiModuleTest() : gui(pack(), ModuleIndex) {
        gui.setEcho(GetParam());
        gui.initialise(1);
        gui.log().clear();
    }

    // A held echo delivers what it holds, round after round, until the
    // module's reports cause no more writes; other echoes have nothing held.
    void deliverHeld() {
        for (int round = 0; gui.heldReports() > 0 && round < 100; ++round) gui.deliver();
        EXPECT_EQ(gui.heldReports(), 0u) << "still reporting after 100 rounds";
    }

    // The module's requests of one opcode since the log was last cleared.
    size_t requests(int32_t opcode) const { return gui.log().requests(opcode).size(); }

    void TearDown() override { EXPECT_TRUE(gui.errors().empty()) << gui.errors().front(); }

    tqhost::GuiInstance gui;
};

// A bare host for one GUI half made from the module code linked into the test
// (not the pack: the throw below must stay inside one binary to reach the
// dispatch entry's catch). Its callback throws std::bad_alloc on the next
// `textReadsToFail` GH_GET_PIN_TEXT requests, where getValueText's copy of the
// host's text is what would fail to allocate. Cells by pin index: a 32-bit word
// read by GH_GET_PIN_VALUE (0 reads as 0 and as 0.0f) and a text.
class FailingTextHost {
public:
    explicit FailingTextHost(int pinCount) : words(pinCount), texts(pinCount) {}

    template <class Module>
    GuiPlugRecord* make() {
        return (new Module(&callback, this))->record();
    }
    static int32_t dispatch(GuiPlugRecord* record, int32_t opcode, int32_t index = 0) {
        return record->dispatchEntry(record, opcode, index, 0, nullptr, 0.0f);
    }

    std::vector<int32_t> words;
    std::vector<std::string> texts;
    int textReadsToFail = 0;
    int textWrites = 0;

private:
    static int32_t TQ_CDECL callback(void* record, int32_t opcode, int32_t index, int32_t, void* ptr, float) {
        auto& host = *static_cast<FailingTextHost*>(static_cast<GuiPlugRecord*>(record)->hostCookie);
        switch (opcode) {
        case GH_GET_PIN_VALUE: std::memcpy(ptr, &host.words.at(index), 4); return 0;
        case GH_GET_PIN_TEXT:
            if (host.textReadsToFail > 0) {
                --host.textReadsToFail;
                throw std::bad_alloc();
            }
            return static_cast<int32_t>(reinterpret_cast<intptr_t>(host.texts.at(index).c_str()));
        case GH_SET_PIN_TEXT:
            host.texts.at(index) = static_cast<const char*>(ptr);
            ++host.textWrites;
            return 0;
        default: return 0;
        }
    }
};

}  // namespace gui_text
