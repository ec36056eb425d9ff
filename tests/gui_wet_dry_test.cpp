// tq_GuiWetDry2 through our host: INPUT (−5 … +5) becomes the DRY and WET
// percentages, whichever way the host reports the module's own writes back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "modules/gui_wet_dry.h"
#include "tests/pack.h"
#include "tests/recording_callback.h"

namespace {

using tqhost::Echo;
using tqhost::GuiInstance;
using tqhost::LogEntry;

// Checks a GUI module that turns one input into two percentages. A negative INPUT writes DRY as
// 100 and then WET, a positive one writes WET as 100 and then DRY, and the second write is 100 −
// 20 × |INPUT|. The first suite plays inputs through the pack's module under each echo mode and
// reads the writes from the host's log. The second builds the module class inside the test and
// scripts its readings of INPUT through a recording callback. The last tests cover the output
// pins, the ticks and the DSP half.
enum GuiPin { kInput = 0, kDry = 1, kWet = 2 };

struct Write {
    int pin;
    float value;
};

struct WetDryCase {
    float input;
    // Empty when the module must write nothing, as for NaN.
    std::vector<Write> writes;  // in order
};

class GuiWetDry : public ::testing::TestWithParam<std::tuple<WetDryCase, Echo>> {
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
    // Drops what initialise logged, so that only the writes caused by the new INPUT are compared.
    gui.log().clear();
    gui.setValue(kInput, c.input);

    const std::vector<Write> writes = writesMade();
    // Stops here on a different count, because the loop indexes both lists by the same i.
    ASSERT_EQ(writes.size(), c.writes.size()) << "input " << c.input;
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].pin, c.writes[i].pin) << "write " << i << " for input " << c.input;
        EXPECT_FLOAT_EQ(writes[i].value, c.writes[i].value) << "write " << i << " for input " << c.input;
    }
    EXPECT_TRUE(gui.errors().empty());
}

void PrintTo(const WetDryCase& c, std::ostream* out) { *out << "INPUT " << c.input; }

std::string caseName(const ::testing::TestParamInfo<std::tuple<WetDryCase, Echo>>& info) {
    // Combine varies its last parameter fastest, so the echoes of one input are neighbours:
    // dividing by their number gives the input's place in the list, and the echo's name makes the
    // test name unique.
    return "case" + std::to_string(info.index / tqhost::kEchoes.size()) + "_" + tqhost::echoName(std::get<1>(info.param));
}

// NaN is neither below, above nor equal to zero, so a module that only compares INPUT with zero
// takes none of its branches.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// For −2.5 WET is 100 − 20 × 2.5 = 50. Nothing is clamped: 7.5 gives DRY 100 − 150 = −50. Both
// zeros write DRY first, then WET, each as 100.
INSTANTIATE_TEST_SUITE_P(Inputs, GuiWetDry, ::testing::Combine(::testing::Values(
    WetDryCase{-5.0f, {{kDry, 100.0f}, {kWet, 0.0f}}},
    WetDryCase{-2.5f, {{kDry, 100.0f}, {kWet, 50.0f}}},
    WetDryCase{2.5f, {{kWet, 100.0f}, {kDry, 50.0f}}},
    WetDryCase{5.0f, {{kWet, 100.0f}, {kDry, 0.0f}}},
    WetDryCase{0.0f, {{kDry, 100.0f}, {kWet, 100.0f}}},
    WetDryCase{-0.0f, {{kDry, 100.0f}, {kWet, 100.0f}}},
    WetDryCase{7.5f, {{kWet, 100.0f}, {kDry, -50.0f}}},
    WetDryCase{kNaN, {}}),
    ::testing::ValuesIn(tqhost::kEchoes)),
    caseName);

// The branch follows the first reading of INPUT and the percentage the second.
// Our host cannot change INPUT between two reads of one handler, so a
// recording callback answers the two reads with different values here.
struct ReadingCase {
    float first, second;
    std::vector<Request> requests;  // opcode, index, floatValue in order
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << "readings " << c.first << ", " << c.second; }

class GuiWetDryReadings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(GuiWetDryReadings, BranchOnFirstReadingPercentageFromSecond) {
    const ReadingCase& c = GetParam();
    RecordingHost host;
    // The answers to the first and second reading, in that order.
    host.nextCells = {wordOf(c.first), wordOf(c.second)};
    GUI_tq_GuiWetDry2 gui(&RecordingHost::guiCallback, &host);
    gui.record()->dispatchEntry(gui.record(), GM_PIN_VALUE_CHANGED, kInput, 0, nullptr, 0.0f);

    ASSERT_EQ(host.requests.size(), c.requests.size());
    for (size_t i = 0; i < c.requests.size(); ++i) {
        EXPECT_EQ(host.requests[i].opcode, c.requests[i].opcode) << "request " << i;
        EXPECT_EQ(host.requests[i].index, c.requests[i].index) << "request " << i;
        EXPECT_FLOAT_EQ(host.requests[i].floatValue, c.requests[i].floatValue) << "request " << i;
    }
}

constexpr Request getInput{GH_GET_PIN_VALUE, kInput, 0, nullptr, 0.0f};
constexpr Request setPin(int pin, float value) { return {GH_SET_PIN_VALUE, pin, 0, nullptr, value}; }

// With readings −1 and 1 the first picks the negative branch, and the second gives WET 100 + 20 ×
// 1 = 120. A first reading of 0 asks no second time, so the 3 is never used.
INSTANTIATE_TEST_SUITE_P(Readings, GuiWetDryReadings, ::testing::Values(
    ReadingCase{-1.0f, -2.5f, {getInput, setPin(kDry, 100.0f), getInput, setPin(kWet, 50.0f)}},
    ReadingCase{1.0f, 2.5f, {getInput, setPin(kWet, 100.0f), getInput, setPin(kDry, 50.0f)}},
    ReadingCase{-1.0f, 1.0f, {getInput, setPin(kDry, 100.0f), getInput, setPin(kWet, 120.0f)}},
    ReadingCase{0.0f, 3.0f, {getInput, setPin(kDry, 100.0f), setPin(kWet, 100.0f)}}));

TEST(GuiWetDryHalves, ChangesOfDryOrWetWriteNothingAndTicksStayOff) {
    GuiInstance gui(pack(), moduleIndex("tq_GuiWetDry2"));
    gui.initialise(0);
    EXPECT_FALSE(gui.ticksEnabled());
    // Cleared after initialise, so the GH_SET_TICKS found at the end comes from a later call.
    gui.log().clear();
    gui.setValue(kDry, 3.0);
    gui.setValue(kWet, 4.0);
    EXPECT_TRUE(gui.log().requests(GH_SET_PIN_VALUE).empty());
    EXPECT_EQ(gui.dispatch(GM_TICK), 1);
    gui.close();
    EXPECT_EQ(gui.log().requests(GH_SET_TICKS).back().index, 0);
}

TEST(GuiWetDryHalves, DspHalfHasNoDspPinsAndSleeps) {
    tqhost::DspInstance dsp(pack(), moduleIndex("tq_GuiWetDry2"));
    EXPECT_EQ(dsp.dspPinCount(), 0);
    dsp.open();
    // One block is enough for the half to report that it sleeps.
    dsp.process(64);
    EXPECT_TRUE(dsp.sleeping());
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
}

}  // namespace
