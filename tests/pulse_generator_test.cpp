// tq_Choke3 through our host: the on/off cycle driven by the module's own
// scheduled calls, its truncated sample counts, and the mended periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "host/engine/dsp_instance.h"
#include "modules/pulse_generator.h"
#include "tests/pack.h"

namespace {

using tqhost::DspInstance;
using tqhost::LogEntry;

enum Pin { kFloat = 0, kOnPeriod = 1, kOffPeriod = 2 };

constexpr uint32_t kStart = 1000;  // the clock of DM_OPEN

// One switch as the host saw it: the clock of its report and the value then.
struct Switch {
    uint32_t clock;
    float value;
    bool operator==(const Switch&) const = default;
};

void PrintTo(const Switch& s, std::ostream* out) { *out << (s.value != 0 ? "on" : "off") << "@" << s.clock; }

class PulseGenerator : public ::testing::Test {
protected:
    PulseGenerator() : dsp(pack(), moduleIndex("tq_Choke3")) {}

    void open(double onPeriod, double offPeriod, uint32_t clock = kStart) {
        dsp.setValue(kOnPeriod, onPeriod);
        dsp.setValue(kOffPeriod, offPeriod);
        dsp.setClock(clock);
        dsp.open();
        note();
    }
    // Runs the clock on to `clock` (events due at it delivered), noting each switch.
    void runTo(uint32_t clock) {
        while (dsp.clock() < clock) dsp.process(std::min(clock - dsp.clock(), 1u << 20));
        dsp.process(0);
        note();
    }
    // Takes in the HM_PIN_STATUS and HM_SLEEP requests since the last look.
    void note() {
        for (const LogEntry& e : dsp.log().entries()) {
            if (e.kind == LogEntry::Kind::Request && e.opcode == HM_PIN_STATUS) {
                EXPECT_EQ(e.index, kFloat);
                EXPECT_EQ(e.value, PS_ONE_SHOT);
                m_reportClocks.push_back(static_cast<uint32_t>(e.ptr));
            }
        }
        sleepsAtSwitches += dsp.log().requests(HM_SLEEP).size();
        dsp.log().clear();
    }
    // The switches so far: the open switches on, then each report toggles.
    std::vector<Switch> switches() const {
        std::vector<Switch> result;
        for (size_t i = 0; i < m_reportClocks.size(); ++i) result.push_back({m_reportClocks[i], i % 2 == 0 ? 10.0f : 0.0f});
        return result;
    }

    DspInstance dsp;
    size_t sleepsAtSwitches = 0;

private:
    std::vector<uint32_t> m_reportClocks;
};

// Defaults at 44100 Hz: on for 220500 samples, off for 44100, on again.
TEST_F(PulseGenerator, DefaultCycleAt44100) {
    dsp.open();
    EXPECT_EQ(dsp.value(kFloat), 10.0);
    EXPECT_TRUE(dsp.sleeping());
    EXPECT_EQ(dsp.pendingEvents(), 1u);

    dsp.process(220499);
    EXPECT_EQ(dsp.value(kFloat), 10.0);
    dsp.process(1);
    dsp.process(0);  // the switch due at 220500
    EXPECT_EQ(dsp.value(kFloat), 0.0);
    dsp.process(44100);
    dsp.process(0);
    EXPECT_EQ(dsp.value(kFloat), 10.0);
    EXPECT_EQ(dsp.clock(), 264600u);
    EXPECT_TRUE(dsp.sleeping());
    EXPECT_TRUE(dsp.errors().empty());
}

TEST_F(PulseGenerator, EverySwitchReportsOneOneShotAndSleepsOnce) {
    open(0.5, 0.25);
    runTo(kStart + 5 * 22050 + 10);
    const std::vector<Switch> expected = {{kStart, 10}, {kStart + 22050, 0}, {kStart + 33075, 10},
                                          {kStart + 55125, 0}, {kStart + 66150, 10}, {kStart + 88200, 0},
                                          {kStart + 99225, 10}};
    EXPECT_EQ(switches(), expected);
    EXPECT_EQ(sleepsAtSwitches, expected.size());
    EXPECT_EQ(dsp.log().select(LogEntry::Kind::Process).size(), 0u);  // never woken for audio
}

// Sample counts are the exact product truncated toward zero.
struct CountCase {
    float period, rate;
    int32_t samples;
};

class PhaseSamples : public ::testing::TestWithParam<CountCase> {};

TEST_P(PhaseSamples, TruncatesTheExactProduct) {
    const CountCase& c = GetParam();
    EXPECT_EQ(phaseSamples(c.period, c.rate), c.samples) << c.period << " s at " << c.rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Counts, PhaseSamples, ::testing::Values(
    CountCase{1.5f, 48000.0f, 72000},
    CountCase{0.1f, 44100.0f, 4410},       // 4410.0000657...
    CountCase{0.00001f, 44100.0f, 0},      // 0.441...
    CountCase{0.00002f, 44100.0f, 0},      // 0.8819999...
    CountCase{0.0001f, 48000.0f, 4},       // 4.7999998...
    CountCase{0.5f, 44103.0f, 22051},      // exactly 22051.5
    CountCase{5.0f, 44100.0f, 220500},
    CountCase{-1.0f, 44100.0f, 0},         // mended: negative
    CountCase{std::numeric_limits<float>::quiet_NaN(), 44100.0f, 0},  // mended: NaN
    CountCase{1e9f, 44100.0f, 2147483647},  // mended: beyond int32
    CountCase{std::numeric_limits<float>::infinity(), 44100.0f, 2147483647},
    CountCase{48695.0f, 44100.0f, 2147449500},  // still inside the range
    CountCase{5.0f, -44100.0f, 0}));

// A new "On Period (S)" during an on phase leaves that phase's end alone and
// applies from the next on phase; a new sample rate from the next switch.
TEST_F(PulseGenerator, ChangesApplyFromTheNextScheduledSwitch) {
    open(1.0, 0.5);
    runTo(kStart + 10000);
    dsp.setValue(kOnPeriod, 0.1);
    dsp.sendStatus(kOnPeriod, PS_ONE_SHOT);  // reacted to by nothing
    runTo(kStart + 44100 + 100);              // off since 44100
    dsp.setSampleRate(48000.0f);              // the running off phase keeps its 22050
    runTo(kStart + 44100 + 22050 + 4800 + 24000 + 4800 + 1);
    const std::vector<Switch> expected = {{kStart, 10},
                                          {kStart + 44100, 0},
                                          {kStart + 66150, 10},   // off: 0.5 s at 44100
                                          {kStart + 70950, 0},    // on: 0.1 s at 48000
                                          {kStart + 94950, 10},   // off: 0.5 s at 48000
                                          {kStart + 99750, 0}};
    EXPECT_EQ(switches(), expected);
}

TEST_F(PulseGenerator, AZeroLengthPhaseSwitchesAtTheSameClock) {
    open(0.00001, 0.001);  // on: 0 samples; off: 44 samples
    runTo(kStart + 100);
    const std::vector<Switch> expected = {{kStart, 10}, {kStart, 0}, {kStart + 44, 10}, {kStart + 44, 0},
                                          {kStart + 88, 10}, {kStart + 88, 0}};
    EXPECT_EQ(switches(), expected);
}

// Mended: with both periods empty the second of two empty phases lasts one
// sample, so the clock moves on and the host is not held at one clock.
TEST_F(PulseGenerator, TwoEmptyPhasesInARowBecomeZeroThenOne) {
    open(0.0, -3.0);
    runTo(kStart + 3);
    const std::vector<Switch> expected = {{kStart, 10}, {kStart, 0}, {kStart + 1, 10}, {kStart + 1, 0},
                                          {kStart + 2, 10}, {kStart + 2, 0}, {kStart + 3, 10}, {kStart + 3, 0}};
    EXPECT_EQ(switches(), expected);
    EXPECT_TRUE(dsp.errors().empty());
}

// Mended: an overlong period is the longest phase a signed 32-bit count allows.
TEST_F(PulseGenerator, AnOverlongPeriodIsClampedToTheLongestCount) {
    open(1.0, 1e9);
    const uint32_t off = kStart + 44100;
    runTo(off);
    EXPECT_EQ(dsp.value(kFloat), 0.0);
    runTo(off + 2147483646u);
    EXPECT_EQ(dsp.value(kFloat), 0.0);
    runTo(off + 2147483647u);
    EXPECT_EQ(dsp.value(kFloat), 10.0);
    EXPECT_EQ(switches().size(), 3u);
    EXPECT_TRUE(dsp.errors().empty());
}

// The 32-bit clock wraps: each switch is scheduled (now + samples) modulo
// 2^32, and the cycle goes on across the wrap as before it. Opened a few
// periods before the wrap, run for several periods past it.
struct WrapCase {
    const char* name;
    double onPeriod, offPeriod;
    uint32_t samplesBeforeWrap;
    uint32_t onSamples, offSamples;
    int periods;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class PulseGeneratorWrap : public PulseGenerator, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(PulseGeneratorWrap, RunsOnAcrossTheWrapOfTheClock) {
    const WrapCase& c = GetParam();
    const uint32_t start = 0u - c.samplesBeforeWrap;
    open(c.onPeriod, c.offPeriod, start);
    const uint32_t period = c.onSamples + c.offSamples;
    dsp.process(period * uint32_t(c.periods));
    dsp.process(0);
    note();

    std::vector<Switch> expected;
    for (int k = 0; k <= c.periods; ++k) {
        expected.push_back({start + uint32_t(k) * period, 10});
        if (k < c.periods) expected.push_back({start + uint32_t(k) * period + c.onSamples, 0});
    }
    EXPECT_EQ(switches(), expected);
    EXPECT_EQ(sleepsAtSwitches, expected.size());
    EXPECT_EQ(dsp.pendingEvents(), 1u);  // the next switch-off, as at any other clock
    EXPECT_EQ(dsp.clock(), start + uint32_t(c.periods) * period);
    EXPECT_TRUE(dsp.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Periods, PulseGeneratorWrap, ::testing::Values(
    WrapCase{"ShortPhases", 0.001, 0.0005, 150, 44, 22, 6},          // three periods on each side
    WrapCase{"Defaults", 5.0, 1.0, 600000, 220500, 44100, 5},        // the wrap inside an on phase
    WrapCase{"WrapAtASwitch", 0.001, 0.0005, 132, 44, 22, 4},        // a switch due at clock 0
    WrapCase{"LongestPhase", 48695.0, 0.0, 1000, 2147449500, 0, 2}), // almost 2^31 samples ahead
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(PulseGenerator, AsleepWheneverTheHostCallsProcess) {
    open(0.01, 0.01);
    dsp.setValue(kOnPeriod, 0.01);
    dsp.sendStatus(kOnPeriod, PS_ONE_SHOT);  // wakes it: the next process call sleeps again
    dsp.process(64);
    const std::vector<LogEntry> calls = dsp.log().select(LogEntry::Kind::Process);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(dsp.sleeping());
}

TEST_F(PulseGenerator, NoDspCallAllocates) {
    dsp.setBlockSize(128);
    open(0.001, 0.002);
    for (int round = 0; round < 20; ++round) {
        dsp.setValue(kOffPeriod, 0.0005 * round);
        dsp.sendStatus(kOffPeriod, PS_ONE_SHOT);
        dsp.setSampleRate(round % 2 == 0 ? 48000.0f : 44100.0f);
        dsp.process(1000);
    }
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
    EXPECT_TRUE(dsp.errors().empty());
}

}  // namespace
