// tq_DSPFloatScaler through our host: OUTPUT = INPUT × MULTIPLY + ADD on every
// status change, one one-shot report, then one block awake before sleeping.
#include <gtest/gtest.h>

#include <string>

#include "host/engine/dsp_instance.h"
#include "modules/float_scaler.h"
#include "tests/pack.h"
#include "tests/recording_callback.h"

namespace {

using tqhost::DspInstance;
using tqhost::LogEntry;

// Pin indices as the module numbers them; the tests also pass them as the pin of a status event
// and compare them with the index of a report.
enum Pin { kInput = 0, kMultiply = 1, kAdd = 2, kOutput = 3 };

class FloatScaler : public ::testing::Test {
protected:
    FloatScaler() : dsp(pack(), moduleIndex("tq_DSPFloatScaler")) {}

    // Leaves the module asleep with an empty log, so a test counts just the requests that its own
    // change causes. A block size other than the default has to be set before this call, since the
    // settling call runs one whole block.
    void openAndSettle() {
        dsp.open();
        dsp.process(dsp.blockSize());  // the first process call puts it to sleep
        dsp.log().clear();
    }

    DspInstance dsp;
};

struct ScaleCase {
    float input, multiply, add, output;
    int changedPin;
    int32_t status;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct; without it a failing case prints as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << "INPUT " << c.input << " MULTIPLY " << c.multiply << " ADD " << c.add << ", status " << c.status
         << " on pin " << c.changedPin;
}

class FloatScalerCases : public FloatScaler, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(FloatScalerCases, RecomputesAndReportsOneOneShot) {
    const ScaleCase& c = GetParam();
    openAndSettle();
    dsp.process(100);  // asleep: the clock moves on without process calls
    dsp.setValue(kInput, c.input);
    dsp.setValue(kMultiply, c.multiply);
    dsp.setValue(kAdd, c.add);
    dsp.sendStatus(c.changedPin, c.status);
    // Zero frames deliver the pending status event without moving the clock, so the report's time
    // can be compared with the clock below.
    dsp.process(0);

    EXPECT_FLOAT_EQ(dsp.value(kOutput), c.output);
    const std::vector<LogEntry> reports = dsp.log().requests(HM_PIN_STATUS);
    // ASSERT rather than EXPECT, because the next lines index reports[0].
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].index, kOutput);
    EXPECT_EQ(reports[0].value, PS_ONE_SHOT);
    EXPECT_EQ(reports[0].ptr, dsp.clock());
    // One settling block of 1024 frames plus the 100 slept through; this relies on the default
    // block size.
    EXPECT_EQ(dsp.clock(), 1124u);
}

// The status sent varies while the expected report stays one-shot, even for PS_STREAMING. In the
// fifth case MULTIPLY is 0, so 123 × 0 + 4.5 leaves ADD alone.
INSTANTIATE_TEST_SUITE_P(Values, FloatScalerCases, ::testing::Values(
    ScaleCase{2.0f, 3.0f, 1.0f, 7.0f, kInput, PS_ONE_SHOT},
    ScaleCase{2.0f, 3.0f, 1.0f, 7.0f, kMultiply, PS_ONE_SHOT},
    ScaleCase{2.0f, 3.0f, 1.0f, 7.0f, kAdd, PS_STOPPED},
    ScaleCase{-2.5f, 1.0f, 0.0f, -2.5f, kInput, PS_ONE_SHOT},
    ScaleCase{123.0f, 0.0f, 4.5f, 4.5f, kInput, PS_ONE_SHOT},
    ScaleCase{2.0f, 3.0f, 1.0f, 7.0f, kInput, PS_STREAMING}));

// MULTIPLY and ADD are left unset, so the result holds only if their defaults act as 1 and 0.
TEST_F(FloatScaler, DefaultsPassTheInputThrough) {
    dsp.open();
    dsp.setValue(kInput, -2.5);
    dsp.sendStatus(kInput, PS_ONE_SHOT);
    dsp.process(0);
    EXPECT_FLOAT_EQ(dsp.value(kOutput), -2.5f);
}

TEST_F(FloatScaler, OpenReportsNothingAndFirstProcessCallSleeps) {
    dsp.open();
    EXPECT_TRUE(dsp.log().requests(HM_PIN_STATUS).empty());
    EXPECT_FALSE(dsp.sleeping());
    dsp.process(1);
    EXPECT_TRUE(dsp.sleeping());
    EXPECT_EQ(dsp.log().requests(HM_SLEEP).size(), 1u);
}

struct CountdownCase {
    int32_t blockSize;
    std::vector<uint32_t> calls;  // frames of successive process calls after a change
    size_t sleepsOnCall;          // 1-based
};

void PrintTo(const CountdownCase& c, std::ostream* out) {
    *out << "block size " << c.blockSize << ", calls of";
    for (uint32_t frames : c.calls) *out << " " << frames;
}

class FloatScalerCountdown : public FloatScaler, public ::testing::WithParamInterface<CountdownCase> {};

// The frames of successive calls add up until they reach the block size. With 100 and calls of 1,
// 98, 1, the sum is 99 after the second call, so the third one sleeps.
TEST_P(FloatScalerCountdown, StaysAwakeForOneBlockAfterAChange) {
    const CountdownCase& c = GetParam();
    dsp.setBlockSize(c.blockSize);
    openAndSettle();
    dsp.sendStatus(kInput, PS_ONE_SHOT);
    dsp.process(0);
    for (size_t call = 1; call <= c.calls.size(); ++call) {
        dsp.process(c.calls[call - 1]);
        // Checks both sides: awake before the expected call, and still asleep on the calls after
        // it.
        EXPECT_EQ(dsp.sleeping(), call >= c.sleepsOnCall) << "after call " << call;
    }
    EXPECT_EQ(dsp.log().requests(HM_SLEEP).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, FloatScalerCountdown, ::testing::Values(
    CountdownCase{64, {32, 32, 32}, 2},
    CountdownCase{64, {64, 64}, 1},
    CountdownCase{1024, {600, 600, 600}, 2},
    CountdownCase{100, {1, 98, 1, 5}, 3}));

// A host that goes on calling a module that asked to sleep gets the request
// again on every call, however many samples pass (here past the int range).
TEST(FloatScalerSleep, KeepsAskingWhenTheHostKeepsCalling) {
    // A bare recording host, because DspInstance stops calling a module that sleeps.
    RecordingHost host;
    host.pinCount = 4;
    DSP_tq_DSPFloatScaler dsp(&RecordingHost::dspCallback, &host);
    dsp.record()->dispatchEntry(dsp.record(), DM_OPEN, 0, 0, nullptr, 0.0f);
    for (int call = 1; call <= 4; ++call) {
        // Four calls of 2^30 frames make 2^32, and the sum passes the largest int32_t, 2^31 - 1,
        // on the second.
        dsp.record()->processEntry(dsp.record()->owner, 0, 1 << 30);
        EXPECT_EQ(host.requestsWith(HM_SLEEP).size(), static_cast<size_t>(call)) << "after call " << call;
    }
}

TEST_F(FloatScaler, NoDspCallAllocates) {
    dsp.setSampleRate(48000.0f);
    dsp.setBlockSize(64);
    dsp.open();
    for (int round = 0; round < 20; ++round) {
        dsp.setValue(kInput, round);
        // Cycles through INPUT, MULTIPLY and ADD. The 97 frames that follow exceed the block of
        // 64, so each round covers a change, the countdown and the sleep.
        dsp.sendStatus(round % 3, PS_ONE_SHOT);
        dsp.process(97);
    }
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
    EXPECT_TRUE(dsp.errors().empty());
}

}  // namespace
