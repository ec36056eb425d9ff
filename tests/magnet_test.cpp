// tq_Magnet through our host under every kind of host: the magnet's defaults,
// the handle rule and its inverse for a value set from outside, the zone's
// edges as 32-bit floats, and zero divisors written as IEEE results.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/gui_clock_fixture.h"
#include "tests/gui_text_fixture.h"

namespace {

using namespace gui_clock;

enum Pin : int { kValue = 0, kValueCopy = 1, kHandle = 2, kIndicator = 3, kMagnetPosition = 4, kMagnetStrength = 5 };

constexpr double kUnset = -9.0;  // a value no rule writes

class Magnet : public ::testing::TestWithParam<Echo> {
protected:
    Magnet() : host("tq_Magnet", GetParam()) {
        for (int pin = kValue; pin <= kIndicator; ++pin) gui.setValue(pin, kUnset, false);
    }

    // Initialised with the magnet at M and S (both 0.0 gives the defaults).
    void start(double m, double s) {
        gui.setValue(kMagnetPosition, m, false);
        gui.setValue(kMagnetStrength, s, false);
        gui.initialise(0);
        gui.log().clear();
    }
    // Sets the magnet after start-up, as a control would (the module ignores it).
    void moveMagnet(double m, double s) {
        gui.setValue(kMagnetPosition, m);
        gui.setValue(kMagnetStrength, s);
    }
    // The handle moved to h from a value pin 0 did not hold, so that every
    // echo mode sees the value change; the log then holds this move only.
    void moveHandle(double h) {
        gui.setValue(kValue, kUnset, false);
        gui.log().clear();
        gui.setValue(kHandle, h);
    }
    // What the rule run by the last change wrote first to `pin`; a host that
    // reports writes afterwards may have the rules write it again.
    double firstWrite(int pin) const {
        const std::vector<double> writes = host.writes(pin);
        return writes.empty() ? kUnset : writes.front();
    }

    // Whether a host in this mode has reported the module's write of pin 2 or
    // 0 back by the time the change returns (a held echo has not).
    bool reportsWrites() const { return gui_text::reportsBack(GetParam()); }

    ClockedGui host;
    tqhost::GuiInstance& gui = host.gui;
};

TEST_P(Magnet, StartUpGivesAnUnsetMagnetItsDefaultsAndLeavesASetOneAlone) {
    struct Case {
        double m, s;
        double expectedM, expectedS;
        size_t reads;  // the strength is read only when the position is 0.0
    };
    const Case cases[] = {
        {0.0, 0.0, 0.5, static_cast<double>(0.1f), 2},
        {-0.0, 0.0, 0.5, static_cast<double>(0.1f), 2},
        {0.0, 0.2, 0.0, static_cast<double>(0.2f), 2},
        {0.3, 0.0, static_cast<double>(0.3f), 0.0, 1},
    };
    for (const Case& c : cases) {
        ClockedGui fresh("tq_Magnet", GetParam());
        fresh.gui.setValue(kMagnetPosition, c.m, false);
        fresh.gui.setValue(kMagnetStrength, c.s, false);
        fresh.gui.initialise(0);
        EXPECT_EQ(fresh.gui.value(kMagnetPosition), c.expectedM) << "M " << c.m << ", S " << c.s;
        EXPECT_EQ(fresh.gui.value(kMagnetStrength), c.expectedS) << "M " << c.m << ", S " << c.s;
        EXPECT_FALSE(fresh.gui.ticksEnabled());
        const std::vector<Request> requests = fresh.topRequests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front(), Request(GH_SET_TICKS, 0)) << "ticks are switched off first";
        EXPECT_EQ(fresh.gui.log().requests(GH_GET_PIN_VALUE).size(), c.reads) << "M " << c.m << ", S " << c.s;
        for (const tqhost::LogEntry& write : fresh.gui.log().requests(GH_SET_PIN_VALUE))
            EXPECT_GE(write.index, kMagnetPosition) << "only the magnet itself is written at start-up";
    }
}

// M = 0.5, S = 0.25: the zone is [0.25, 0.75].
TEST_P(Magnet, HandleSnapsInsideTheZoneAndStretchesOutside) {
    struct Case {
        double handle, value, indicator;
    };
    const Case cases[] = {
        {0.125, 0.25, 0.0}, {0.875, 0.75, 0.0}, {0.25, 0.5, 1.0}, {0.5, 0.5, 1.0},
        {0.75, 0.5, 1.0},   {0.0, 0.0, 0.0},    {1.0, 1.0, 0.0},  {NAN, 0.5, 1.0},  // unordered: snaps
    };
    start(0.5, 0.25);
    for (const Case& c : cases) {
        moveHandle(c.handle);
        EXPECT_EQ(gui.value(kValue), c.value) << "handle " << c.handle;
        EXPECT_EQ(gui.value(kValueCopy), c.value) << "handle " << c.handle;
        EXPECT_EQ(gui.value(kIndicator), c.indicator) << "handle " << c.handle;
        // The handle stays where it was put, however the host reports writes.
        if (!std::isnan(c.handle)) {
            EXPECT_EQ(gui.value(kHandle), c.handle) << "handle " << c.handle;
        }
    }
}

TEST_P(Magnet, HandleRuleReadsThenWritesUnderTheGuardInOrder) {
    start(0.5, 0.25);
    gui.setValue(kHandle, 0.125);
    const std::vector<Request> expected = {
        {GH_GET_PIN_VALUE, kHandle},  {GH_GET_PIN_VALUE, kMagnetPosition}, {GH_GET_PIN_VALUE, kMagnetStrength},
        {GH_SET_PIN_VALUE, kValue},   {GH_SET_PIN_VALUE, kValueCopy},      {GH_SET_PIN_VALUE, kIndicator}};
    const std::vector<Request> requests = host.topRequests();
    ASSERT_GE(requests.size(), expected.size());
    EXPECT_EQ(std::vector<Request>(requests.begin(), requests.begin() + 6), expected);
}

// The value rule writes the copy, then the handle after its guard is down;
// a host that reports that write has the handle rule set the indicator.
TEST_P(Magnet, AValueFromOutsideMovesTheHandleToTheMatchingPosition) {
    struct Case {
        double value, handle, indicator;
    };
    start(0.5, 0.25);
    for (const Case c : {Case{0.25, 0.125, 0.0}, Case{0.75, 0.875, 0.0}, Case{0.5, 0.5, 1.0}, Case{0.0, 0.0, 0.0},
                         Case{1.0, 1.0, 0.0}}) {
        gui.setValue(kIndicator, kUnset, false);
        gui.setValue(kHandle, kUnset, false);
        gui.log().clear();
        gui.setValue(kValue, c.value);
        EXPECT_EQ(gui.value(kHandle), c.handle) << "value " << c.value;
        EXPECT_EQ(gui.value(kValueCopy), c.value) << "value " << c.value;
        EXPECT_EQ(gui.value(kValue), c.value) << "value " << c.value;
        EXPECT_EQ(gui.value(kIndicator), reportsWrites() ? c.indicator : kUnset) << "value " << c.value;
        const std::vector<Request> requests = host.topRequests();
        const std::vector<Request> expected = {
            {GH_GET_PIN_VALUE, kValue}, {GH_GET_PIN_VALUE, kMagnetPosition}, {GH_GET_PIN_VALUE, kMagnetStrength},
            {GH_GET_PIN_VALUE, kValue}, {GH_SET_PIN_VALUE, kValueCopy},      {GH_SET_PIN_VALUE, kHandle}};
        EXPECT_EQ(std::vector<Request>(requests.begin(), requests.begin() + std::min<size_t>(6, requests.size())),
                  expected)
            << "value " << c.value;
    }
}

// The edges come from the stored 32-bit magnet, in double: with S = 0.1f the
// upper edge is 0.6000000015, below the float nearest 0.6; the lower edge is
// 0.3999999985, below the float nearest 0.4.
TEST_P(Magnet, ZoneEdgesAreComputedFromTheStored32BitMagnet) {
    start(0.0, 0.0);  // the defaults 0.5 and 0.1f
    moveHandle(0.6f);
    EXPECT_EQ(firstWrite(kIndicator), 0.0) << "0.6f lies just above the zone";
    moveHandle(0.4f);
    EXPECT_EQ(firstWrite(kIndicator), 1.0) << "0.4f lies inside";
    EXPECT_EQ(firstWrite(kValue), 0.5);
}

TEST_P(Magnet, WithZeroStrengthOnlyTheMagnetItselfSnaps) {
    start(0.5, 0.2);
    moveMagnet(0.5, 0.0);
    const double below = std::nextafter(0.5f, 0.0f), above = std::nextafter(0.5f, 1.0f);
    for (double handle : {below, 0.5, above}) {
        moveHandle(handle);
        EXPECT_EQ(firstWrite(kIndicator), handle == 0.5 ? 1.0 : 0.0) << "handle " << handle;
        EXPECT_EQ(firstWrite(kValue), handle) << "handle " << handle;
    }
}

// Zone edges at 0 or 1 make a divisor zero; nothing is clamped. (A host that
// reports the infinite value back runs the value rule on it, which gives a
// NaN handle, which snaps: only the first writes are the rule's own.)
TEST_P(Magnet, ZeroDivisorsWriteInfinityOrNaNUnchanged) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    start(0.5, 0.25);
    moveMagnet(0.25, 0.25);  // lower edge 0
    moveHandle(-0.5);
    EXPECT_EQ(firstWrite(kValue), -kInf);
    EXPECT_EQ(firstWrite(kValueCopy), -kInf);
    moveMagnet(0.75, 0.25);  // upper edge 1
    moveHandle(1.5);
    EXPECT_EQ(firstWrite(kValue), kInf);
    moveHandle(1.0);
    EXPECT_EQ(firstWrite(kIndicator), 1.0) << "the edge itself snaps";

    moveMagnet(0.0, 0.0);  // value rule: L × a / M = 0 × a / 0
    gui.log().clear();
    gui.setValue(kValue, -0.5);
    EXPECT_TRUE(std::isnan(firstWrite(kHandle)));
    moveMagnet(1.0, 0.25);  // value rule above the magnet: divided by 1 − M = 0
    gui.log().clear();
    gui.setValue(kValue, 2.0);
    EXPECT_EQ(firstWrite(kHandle), -kInf);
}

// A negative strength swaps the edges: L = 0.75, U = 0.25 with M = 0.5, so
// every handle is above U or below L and none snaps.
TEST_P(Magnet, ANegativeStrengthAppliesTheRulesAsTheyStand) {
    start(0.5, 0.25);
    moveMagnet(0.5, -0.25);
    moveHandle(0.5);
    EXPECT_EQ(firstWrite(kIndicator), 0.0);
    EXPECT_EQ(firstWrite(kValue), static_cast<float>(0.5 + 0.5 * (0.5 - 0.25) / (1 - 0.25)));
}

// Where the two rules are not each other's inverse, a value from outside
// moves the handle, the handle rule writes another value, and a host that
// reported that value back only afterwards would have the rules feed each
// other without end. The module knows its own value when it comes back.
TEST_P(Magnet, ItsOwnValueReportedLateIsNotTakenAsAValueFromOutside) {
    struct Case {
        double m, s, value;
    };
    for (const Case c : {Case{0.0, -2.6390647888183594, -7.103492736816406}, Case{0.5, 1.0, 1e6},
                         Case{-2.3352272510528564, -503.2922058105469, 0.0}}) {
        start(0.5, 0.25);
        moveMagnet(c.m, c.s);
        gui.log().clear();
        gui.setValue(kValue, c.value);
        EXPECT_TRUE(gui.errors().empty()) << "M " << c.m << ", S " << c.s << ": " << gui.errors().front();
        gui.clearErrors();
        EXPECT_LE(gui.log().requests(GH_SET_PIN_VALUE).size(), 5u)
            << "M " << c.m << ", S " << c.s << ": the copy, the handle, and the handle rule's three writes";
    }
    // A value from outside equal to the one the module wrote a second ago is taken as such.
    start(0.5, 0.25);
    moveHandle(0.125);
    module_clock::advance(1000);
    gui.setValue(kValue, 0.75);
    module_clock::advance(1000);
    gui.setValue(kValue, 0.25);
    EXPECT_EQ(gui.value(kHandle), 0.125);
}

// M 0.5, S 0.25: the handle at 0.3 snaps the value to 0.5; a control that
// writes 0.5 a second later moves the handle to 0.5.
TEST_P(Magnet, AControlWritingTheValueTheMagnetWroteRunsTheValueRule) {
    start(0.5, 0.25);
    moveHandle(0.3);
    ASSERT_EQ(gui.value(kValue), 0.5);
    gui.log().clear();
    module_clock::advance(1000);
    gui.setValue(kValue, 0.5);
    EXPECT_EQ(firstWrite(kHandle), 0.5);
    EXPECT_EQ(gui.value(kHandle), 0.5);
}

TEST_P(Magnet, ChangesOfTheCopyTheIndicatorAndTheMagnetAskNothing) {
    start(0.5, 0.25);
    moveHandle(0.5);
    gui.log().clear();
    for (int pin : {kValueCopy, kIndicator, kMagnetPosition, kMagnetStrength}) gui.setValue(pin, 0.9);
    EXPECT_TRUE(gui.log().select(tqhost::LogEntry::Kind::Request).empty());
    EXPECT_EQ(gui.value(kValue), 0.5) << "a new magnet waits for the next move";
    gui.close();
    const auto ticks = gui.log().requests(GH_SET_TICKS);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks.front().index, 0) << "ticks are switched off on close";
}

INSTANTIATE_TEST_SUITE_P(Echo, Magnet, ::testing::ValuesIn(gui_text::kEchoModes), gui_text::echoParamName);

}  // namespace
