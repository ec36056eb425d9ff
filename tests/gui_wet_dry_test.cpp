// tq_GuiWetDry2 through our host: INPUT (−5 … +5) becomes the DRY and WET
// percentages, whichever way the host reports the module's own writes back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/dsp_instance.h"
#include "host/gui_instance.h"
#include "tests/pack.h"

namespace {

using tqhost::EchoMode;
using tqhost::GuiInstance;
using tqhost::LogEntry;

enum GuiPin { kInput = 0, kDry = 1, kWet = 2 };

struct Write {
    int pin;
    float value;
};

struct WetDryCase {
    float input;
    std::vector<Write> writes;  // in order
};

class GuiWetDry : public ::testing::TestWithParam<std::tuple<WetDryCase, EchoMode>> {
protected:
    GuiWetDry() : gui(pack(), moduleIndex("tq_GuiWetDry2")) {}

    std::vector<Write> writesMade() const {
        std::vector<Write> writes;
        for (const LogEntry& e : gui.log().requests(GH_SET_PIN_VALUE)) writes.push_back({e.index, e.floatValue});
        return writes;
    }

    GuiInstance gui;
};

TEST_P(GuiWetDry, WritesThePercentagesInOrder) {
    const auto& [c, echo] = GetParam();
    gui.setEcho(echo);
    gui.initialise(1);
    gui.log().clear();
    gui.setValue(kInput, c.input);

    const std::vector<Write> writes = writesMade();
    ASSERT_EQ(writes.size(), c.writes.size()) << "input " << c.input;
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].pin, c.writes[i].pin) << "write " << i << " for input " << c.input;
        EXPECT_FLOAT_EQ(writes[i].value, c.writes[i].value) << "write " << i << " for input " << c.input;
    }
    EXPECT_TRUE(gui.errors().empty());
}

void PrintTo(const WetDryCase& c, std::ostream* out) { *out << "INPUT " << c.input; }

std::string caseName(const ::testing::TestParamInfo<std::tuple<WetDryCase, EchoMode>>& info) {
    return "case" + std::to_string(info.index / 3) + "_" + tqhost::echoName(std::get<1>(info.param));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Inputs, GuiWetDry, ::testing::Combine(::testing::Values(
    WetDryCase{-5.0f, {{kDry, 100.0f}, {kWet, 0.0f}}},
    WetDryCase{-2.5f, {{kDry, 100.0f}, {kWet, 50.0f}}},
    WetDryCase{2.5f, {{kWet, 100.0f}, {kDry, 50.0f}}},
    WetDryCase{5.0f, {{kWet, 100.0f}, {kDry, 0.0f}}},
    WetDryCase{0.0f, {{kDry, 100.0f}, {kWet, 100.0f}}},
    WetDryCase{-0.0f, {{kDry, 100.0f}, {kWet, 100.0f}}},
    WetDryCase{7.5f, {{kWet, 100.0f}, {kDry, -50.0f}}},
    WetDryCase{kNaN, {}}),
    ::testing::Values(EchoMode::None, EchoMode::Immediate, EchoMode::Deferred)),
    caseName);

TEST(GuiWetDryHalves, ChangesOfDryOrWetWriteNothingAndTicksStayOff) {
    GuiInstance gui(pack(), moduleIndex("tq_GuiWetDry2"));
    gui.initialise(0);
    EXPECT_FALSE(gui.ticksEnabled());
    gui.log().clear();
    gui.setValue(kDry, 3.0);
    gui.setValue(kWet, 4.0);
    EXPECT_TRUE(gui.log().requests(GH_SET_PIN_VALUE).empty());
    EXPECT_EQ(gui.dispatch(GM_TICK), 1);
    gui.close();
    EXPECT_EQ(gui.log().requests(GH_SET_TICKS).back().index, 0);
}

TEST(GuiWetDryHalves, DspHalfDeclaresThreeGuiPinsAndSleeps) {
    tqhost::DspInstance dsp(pack(), moduleIndex("tq_GuiWetDry2"));
    const char* names[] = {"INPUT", "DRY", "WET"};
    ASSERT_EQ(dsp.pins().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dsp.pin(i).name, names[i]);
        EXPECT_EQ(dsp.pin(i).direction, DR_OUT);
        EXPECT_EQ(dsp.pin(i).datatype, DT_REAL);
        EXPECT_EQ(dsp.pin(i).flags, IO_UI_COMMUNICATION);
        EXPECT_FALSE(dsp.pin(i).isDspPin());
    }
    EXPECT_EQ(dsp.dspPinCount(), 0);
    dsp.open();
    dsp.process(64);
    EXPECT_TRUE(dsp.sleeping());
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
}

}  // namespace
