// The GUI halves of the modules whose work is all on the DSP side: ticks are
// switched off at start-up and at close, a tick answers true, and pin changes
// ask nothing of the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "tests/pack.h"

namespace {

class PassiveGuiHalves : public ::testing::TestWithParam<const char*> {};

TEST_P(PassiveGuiHalves, KeepTicksOffAndIgnorePins) {
    tqhost::GuiInstance gui(pack(), moduleIndex(GetParam()));
    gui.initialise(1);
    EXPECT_FALSE(gui.ticksEnabled());
    EXPECT_EQ(gui.dispatch(GM_TICK), 1);
    EXPECT_EQ(gui.dispatch(GM_PIN_VALUE_CHANGED, 0), 0);
    gui.close();
    const auto requests = gui.log().select(tqhost::LogEntry::Kind::Request);
    ASSERT_EQ(requests.size(), 2u) << "only the two tick switches are asked for";
    for (const tqhost::LogEntry& request : requests) {
        EXPECT_EQ(request.opcode, GH_SET_TICKS);
        EXPECT_EQ(request.index, 0);
    }
}

// Named here, since the test cases are made before the pack is loaded;
// ListsEveryModuleWithoutGuiPins finds a module missing from the list.
const char* const kPassiveModules[] = {"tq_DSPFloatScaler", "tq_4Shaping", "tq_Choke3", "tq_DSPTeP2Fl", "tq_DSPTeP2V"};

INSTANTIATE_TEST_SUITE_P(Modules, PassiveGuiHalves, ::testing::ValuesIn(kPassiveModules),
                         [](const auto& info) { return std::string(info.param); });

TEST(PassiveGuiHalves, ListsEveryModuleWithoutGuiPins) {
    std::set<std::string> withoutGuiPins;
    for (const tqhost::ModuleInfo& module : pack().modules()) {
        const auto pins = pack().pinTable(module.index);
        if (std::none_of(pins.begin(), pins.end(), [](const tqhost::PinEntry& pin) { return pin.isGuiPin(); }))
            withoutGuiPins.insert(module.id);
    }
    EXPECT_EQ(std::set<std::string>(std::begin(kPassiveModules), std::end(kPassiveModules)), withoutGuiPins);
}

}  // namespace
