// tq_PeakHold through our host under every echo of the host, with a controlled
// millisecond clock: the reset, the nine ignored changes, the peak capped at
// 1.0, the hold time, the geometric fall to below 0.001, and the hold time
// across the end of the clock's 32-bit range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "se_sdk2/millisecond_clock.h"
#include "tests/gui_clock_fixture.h"
#include "tests/gui_text_fixture.h"

namespace {

using namespace gui_clock;

enum Pin : int { kPosition = 0, kPeak = 1, kFall = 2, kHoldMs = 3 };

class PeakHold : public ::testing::TestWithParam<Echo> {
protected:
    PeakHold() : host("tqPeakHold", GetParam()) {
        gui.setValue(kPosition, 0.0, false);
        gui.setValue(kPeak, 0.0, false);
        gui.setValue(kFall, 0.5, false);
        gui.setValue(kHoldMs, 500, false);
    }

    // Reset, then outside changes of "Fall" until the next change is the
    // first one that counts.
    void startCounting() {
        gui.initialise(0);
        while (takesChanges() == false) {}
        gui.log().clear();
    }
    // Sends one change of "Fall" (its value unchanged); whether the module read pins for it.
    bool takesChanges() {
        gui.log().clear();
        gui.setValue(kFall, gui.value(kFall));
        return !gui.log().requests(GH_GET_PIN_VALUE).empty();
    }
    // Pin 0 moves to `position` at clock reading `at`.
    void moveTo(double position, int32_t at) {
        module_clock::set(at);
        gui.setValue(kPosition, position);
    }

    ClockedGui host;
    tqhost::GuiInstance& gui = host.gui;
};

// A host that reports writes at once (or afterwards, when they change the
// cell) reports the reset's own two writes, and they count among the nine.
TEST_P(PeakHold, TheFirstNineChangesAfterAResetAreIgnoredAltogether) {
    for (double before : {0.0, 0.3}) {
        gui.setValue(kPosition, before, false);
        gui.setValue(kPeak, before, false);
        gui.initialise(0);
        EXPECT_EQ(gui.value(kPosition), 0.0);
        EXPECT_EQ(gui.value(kPeak), 0.0);
        EXPECT_FALSE(gui.ticksEnabled());
        const bool resetReported = gui_text::reportsBack(GetParam(), before != 0.0);
        int ignored = 0;
        while (!takesChanges() && ignored < 20) ++ignored;
        EXPECT_EQ(ignored, resetReported ? 7 : 9) << "pins at " << before << " before the reset";
    }
}

TEST_P(PeakHold, ANewPeakIsCopiedCappedAt1AndTicksStayAsTheyAre) {
    startCounting();
    moveTo(0.4, 10000);
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.4f));
    EXPECT_FALSE(gui.ticksEnabled()) << "a new peak alone does not start the fall";
    moveTo(1.7, 10100);
    EXPECT_EQ(gui.value(kPeak), 1.0);
    EXPECT_EQ(gui.value(kPosition), static_cast<double>(1.7f)) << "pin 0 itself is left as it is";
    moveTo(1.0, 10200);  // equal to the peak: no new peak, the fall is armed
    EXPECT_TRUE(gui.ticksEnabled());
    EXPECT_EQ(gui.value(kPeak), 1.0);
}

// "Count (MS)" 500 and a peak at 10000: ticks up to 10500 hold, the first
// after it multiplies.
TEST_P(PeakHold, TicksHoldThePeakUpToAndIncludingTheEndOfTheHoldTime) {
    startCounting();
    moveTo(0.8, 10000);
    moveTo(0.2, 10100);
    ASSERT_TRUE(gui.ticksEnabled());
    gui.log().clear();
    for (int32_t now : {10100, 10400, 10500}) {
        ASSERT_TRUE(host.tickAt(now));
        EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.8f)) << "at " << now;
    }
    EXPECT_TRUE(host.writes(kPeak).empty());
    ASSERT_TRUE(host.tickAt(10501));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.8f * 0.5f));
    EXPECT_EQ(gui.lastTickResult(), 1);
    // A tick reads the position, the peak and the fall, never "Count (MS)".
    const std::vector<Request> holding = {
        {GH_GET_PIN_VALUE, kPosition}, {GH_GET_PIN_VALUE, kPeak}, {GH_GET_PIN_VALUE, kFall}};
    std::vector<Request> expected;  // three ticks that hold, one that multiplies
    for (int tick = 0; tick < 4; ++tick) expected.insert(expected.end(), holding.begin(), holding.end());
    expected.emplace_back(GH_SET_PIN_VALUE, kPeak);
    EXPECT_EQ(host.requestsInside(GM_TICK), expected);
}

// "Fall" 0.5 from 1.0: 0.5, 0.25, … and the tenth, 2^-10 = 0.0009765625, is
// below 0.001 and stops the ticks.
TEST_P(PeakHold, TheFallIsGeometricAndStopsBelowTheThreshold) {
    startCounting();
    moveTo(1.0, 10000);
    moveTo(0.0, 10000);
    gui.log().clear();
    int32_t now = 10600;
    while (host.tickAt(now) && gui.ticksEnabled()) now += 16;
    std::vector<double> expected;
    for (double value = 0.5; expected.size() < 10; value /= 2) expected.push_back(value);
    EXPECT_EQ(host.writes(kPeak), expected);
    EXPECT_EQ(gui.value(kPeak), 0.0009765625);
    EXPECT_FALSE(gui.ticksEnabled());
}

// The threshold is the float nearest 0.001, and reaching it exactly is not below it.
TEST_P(PeakHold, AHeldValueExactlyAtTheThresholdKeepsTicksOn) {
    startCounting();
    gui.setValue(kPeak, 0.002f, false);  // 0.002f × 0.5 is exactly 0.001f
    moveTo(0.0, 10000);
    ASSERT_TRUE(gui.ticksEnabled());
    ASSERT_TRUE(host.tickAt(10501));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.001f));
    EXPECT_TRUE(gui.ticksEnabled());
    ASSERT_TRUE(host.tickAt(10517));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.0005f));
    EXPECT_FALSE(gui.ticksEnabled());
}

TEST_P(PeakHold, ANewPeakDuringTheFallRestartsTheHold) {
    startCounting();
    moveTo(0.6, 10000);
    moveTo(0.1, 10000);
    ASSERT_TRUE(host.tickAt(10600));
    ASSERT_EQ(gui.value(kPeak), static_cast<double>(0.6f * 0.5f));
    moveTo(0.9, 11000);
    ASSERT_TRUE(host.tickAt(11500));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.9f)) << "held again";
    ASSERT_TRUE(host.tickAt(11501));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.9f * 0.5f));
}

// A new hold time or fall is read at the next change of any pin, a fall step
// reads pin 1 as the host holds it.
TEST_P(PeakHold, SettingsArePickedUpAtTheNextChangeAndTheFallStartsFromPin1) {
    startCounting();
    moveTo(0.8, 10000);
    gui.setValue(kHoldMs, 2000);
    moveTo(0.1, 10000);
    ASSERT_TRUE(host.tickAt(12000));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.8f));
    gui.setValue(kPeak, 0.4, false);  // written by somebody else
    gui.setValue(kFall, 0.25, false);
    ASSERT_TRUE(host.tickAt(12001));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.4f * 0.25f));
}

// The hold is measured from the peak by the clock readings' difference, so a
// peak taken just before the clock wraps to negative is held for its whole
// hold time and then falls, and the longest hold time holds.
TEST_P(PeakHold, TheHoldLastsItsTimeWhenTheClockWrapsAround) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        int32_t peakAt;
        int32_t holdMs;
        bool fallsAfterTheHold;  // false: the tick after the hold lies beyond the clock's range
    };
    const Case cases[] = {
        {"peak 100 ms before the clock wraps", kMax - 100, 500, true},
        {"peak 100 ms after the clock wraps", tq::wrappingAdd(kMax, 100), 500, true},
        {"hold time of 2147483647 ms", 10000, kMax, false},
    };
    for (const Case& c : cases) {
        startCounting();
        gui.setValue(kHoldMs, c.holdMs);
        gui.setValue(kPeak, 0.0, false);
        moveTo(0.8, c.peakAt);
        moveTo(0.1, c.peakAt);
        ASSERT_TRUE(gui.ticksEnabled()) << c.what;
        for (int32_t after : {1, c.holdMs}) {
            ASSERT_TRUE(host.tickAt(tq::wrappingAdd(c.peakAt, after)));
            EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.8f)) << c.what << ": held " << after << " ms after";
        }
        if (!c.fallsAfterTheHold) continue;
        ASSERT_TRUE(host.tickAt(tq::wrappingAdd(c.peakAt, c.holdMs + 1)));
        EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.4f)) << c.what << ": falls after the hold";
    }
}

TEST_P(PeakHold, InitialiseWithATrueFlagTouchesNothing) {
    startCounting();
    moveTo(0.7, 10000);
    gui.setValue(kPosition, 0.3, false);
    gui.log().clear();
    gui.initialise(1);
    EXPECT_EQ(gui.value(kPosition), static_cast<double>(0.3f));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.7f));
    const std::vector<Request> expected = {{GH_SET_TICKS, 0}};
    EXPECT_EQ(host.topRequests(), expected);
    // The count and the peak time are kept: the next change counts at once,
    // and the hold still runs from 10000.
    moveTo(0.2, 10400);
    ASSERT_TRUE(gui.ticksEnabled());
    ASSERT_TRUE(host.tickAt(10500));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.7f));
    ASSERT_TRUE(host.tickAt(10501));
    EXPECT_EQ(gui.value(kPeak), static_cast<double>(0.7f * 0.5f));
}

TEST_P(PeakHold, ClosingSwitchesTicksOff) {
    startCounting();
    moveTo(0.5, 10000);
    moveTo(0.0, 10000);
    ASSERT_TRUE(gui.ticksEnabled());
    gui.log().clear();
    gui.close();
    const std::vector<Request> expected = {{GH_SET_TICKS, 0}};
    EXPECT_EQ(host.topRequests(), expected);
}

INSTANTIATE_TEST_SUITE_P(Echo, PeakHold, ::testing::ValuesIn(gui_text::kEchoModes), gui_text::echoParamName);

}  // namespace
