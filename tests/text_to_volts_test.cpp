// tq_DSPTeP2V through our host: the pin table, the parse divided by 10 into
// 32 constant signals, and the streaming-then-one-shot life of a text change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "tests/value_text_fixture.h"

namespace {

using namespace value_text;
using tqhost::LogEntry;

constexpr const char* kModule = "tq_DSPTeP2V";
constexpr int32_t kBlock = 64;
constexpr float kUntouched = -7.0f;  // written into the host's buffers before a call

class TextToVolts : public ModuleTest {
protected:
    TextToVolts() : ModuleTest(kModule) {}

    void SetUp() override {
        dsp.setBlockSize(kBlock);
        dsp.setClock(5000);
        dsp.open();
    }

    // Every value entry at 0.9 (fields of 9), the module settled and asleep.
    void startAtNineTenths() {
        changeText(everyField("9"));
        dsp.process(kBlock);
        dsp.process(kBlock);
        ASSERT_TRUE(dsp.sleeping());
        ASSERT_EQ(dsp.value(kOutputs), 0.9f);
        dsp.log().clear();
    }

    void markBuffers() {
        for (int k = 1; k <= kOutputs; ++k) std::fill_n(dsp.samples(k).data(), kBlock, kUntouched);
    }

    // Positions [begin, end) of VOLTS k hold `value`.
    void expectSamples(int k, float value, int begin = 0, int end = kBlock) {
        const auto samples = dsp.samples(k);
        for (int i = begin; i < end; ++i)
            ASSERT_EQ(samples[i], value) << "VOLTS " << k << " position " << i;
    }

    // A text, announced `frames` from now.
    void changeTextLater(std::string_view text, uint32_t frames) {
        dsp.setText(kInput, text);
        ModuleEvent change{};
        change.time_stamp = dsp.clock() + frames;
        change.eventType = EV_PIN_STATUS;
        change.intParam1 = PS_ONE_SHOT;
        change.ptrParam = kInput;
        dsp.queueEvent(change);
    }

    std::vector<LogEntry> processCalls() const { return dsp.log().select(LogEntry::Kind::Process); }
};

TEST_F(TextToVolts, OpenAnnouncesStreamingThenSleepsAndValuesStartAtZero) {
    expectAllOutputs(statusRequests(), PS_STREAMING, 5000);
    const auto requests = dsp.log().select(LogEntry::Kind::Request);
    EXPECT_EQ(requests.front().opcode, HM_PROCESS_FUNCTION_CHANGED);  // before the pins exist
    EXPECT_EQ(requests.back().opcode, HM_SLEEP);
    EXPECT_TRUE(dsp.sleeping());

    markBuffers();
    changeText("5,");
    dsp.process(kBlock);
    expectSamples(1, 0.5f);
    for (int k = 2; k <= kOutputs; ++k) expectSamples(k, 0.0f);
}

struct ParseCase {
    std::string text;
    float volts1, volts2, rest;  // rest: VOLTS 3 to 32
};

TEST_F(TextToVolts, FieldsDividedByTenFillTheirOutputs) {
    const ParseCase cases[] = {
        {"", 0.0f, 0.9f, 0.9f},
        {"7", 0.0f, 0.9f, 0.9f},  // one byte: 0.0, undivided
        {"12", 1.0f, 0.9f, 0.9f},  // no comma: 1.0, undivided
        {"5,", 0.5f, 0.9f, 0.9f},
        {"5,-2.5,", 0.5f, -0.25f, 0.9f},
        {"5,,1", 0.5f, 0.5f, 0.9f},  // the empty field repeats 5; "1" ends no field
        {"10,20,30", 1.0f, 2.0f, 0.9f},
        {",5,", 0.0f, 0.5f, 0.9f},  // an empty first field has nothing to repeat
        // Divided in double: 1677721.7 rounds to 1677721.75. Rounding the
        // field to float first (16777216) would give 1677721.625.
        {"16777217,", 1677721.75f, 0.9f, 0.9f},
        {everyField("3") + "4,", 0.3f, 0.3f, 0.3f},  // fields 33 and later reach no output
    };
    for (const ParseCase& c : cases) {
        startAtNineTenths();
        markBuffers();
        changeText(c.text);
        dsp.process(kBlock);
        SCOPED_TRACE("text \"" + c.text + "\"");
        expectSamples(1, c.volts1);
        expectSamples(2, c.volts2);
        for (int k = 3; k <= kOutputs; ++k) expectSamples(k, c.rest);
    }
}

TEST_F(TextToVolts, TextChangeSelectsTheFillAndAnnouncesStreaming) {
    startAtNineTenths();
    dsp.setClock(9000);
    changeText("1,2,");
    const auto requests = requestsOf(dsp, {HM_PIN_STATUS, HM_PROCESS_FUNCTION_CHANGED, HM_SLEEP});
    ASSERT_EQ(requests.size(), 33u);
    EXPECT_EQ(requests[0].opcode, HM_PROCESS_FUNCTION_CHANGED);
    expectAllOutputs({requests.begin() + 1, requests.end()}, PS_STREAMING, 9000);
    EXPECT_TRUE(processCalls().empty());  // the parse waits for no process call
}

struct CountdownCase {
    int32_t firstFrames, secondFrames;
    bool sleeps;  // the second call fills its whole block: it sleeps at once
};

// The second call starts a host block: there the outputs are reported as
// one-shot, and the module sleeps once that block has been filled to its end.
TEST_F(TextToVolts, StreamsForOneCallThenSettlesAtTheNextBlock) {
    const CountdownCase cases[] = {{kBlock, kBlock, true}, {kBlock, kBlock / 2, false}, {kBlock / 4, kBlock, true}};
    for (const CountdownCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstFrames) + " then " + std::to_string(c.secondFrames) + " frames");
        startAtNineTenths();
        changeText("5,");
        dsp.log().clear();

        dsp.process(uint32_t(c.firstFrames));
        EXPECT_EQ(processCalls().size(), 1u);
        EXPECT_TRUE(requestsOf(dsp, {HM_PIN_STATUS, HM_SLEEP}).empty());
        EXPECT_FALSE(dsp.sleeping());

        dsp.log().clear();
        const uint32_t secondClock = dsp.clock();
        dsp.process(uint32_t(c.secondFrames));
        EXPECT_EQ(processCalls().size(), 1u);
        expectSamples(1, 0.5f, 0, c.secondFrames);
        auto requests = requestsOf(dsp, {HM_PIN_STATUS, HM_SLEEP});
        ASSERT_EQ(requests.size(), c.sleeps ? 34u : 32u);
        expectAllOutputs({requests.begin(), requests.begin() + kOutputs}, PS_ONE_SHOT, secondClock);
        if (!c.sleeps) {
            EXPECT_FALSE(dsp.sleeping());
            dsp.log().clear();
            dsp.process(uint32_t(kBlock - c.secondFrames));  // the rest of the block
            requests = requestsOf(dsp, {HM_PIN_STATUS, HM_SLEEP});
            ASSERT_EQ(requests.size(), 2u);
        }
        EXPECT_EQ(requests[requests.size() - 2].opcode, HM_SLEEP);
        EXPECT_EQ(requests.back().opcode, HM_SLEEP);
        EXPECT_TRUE(dsp.sleeping());
    }
}

// Blocks cut into calls at other points than their starts: the report comes
// at the same block start, and every position of the buffers holds the new
// values when the module sleeps (none keeps one of the old text).
TEST_F(TextToVolts, SettlesAtTheSameClockHoweverTheBlocksAreCut) {
    startAtNineTenths();
    changeTextLater("5,", 10);
    const uint32_t nextBlock = dsp.clock() + kBlock;
    const uint32_t cuts[] = {11, 30, 70, 71, 100};
    dsp.process(3 * kBlock, cuts);
    const auto statuses = requestsOf(dsp, {HM_PIN_STATUS});  // streaming at the change, then one-shot
    ASSERT_EQ(statuses.size(), 2u * kOutputs);
    expectAllOutputs({statuses.begin() + kOutputs, statuses.end()}, PS_ONE_SHOT, nextBlock);
    EXPECT_TRUE(dsp.sleeping());
    expectSamples(1, 0.5f);
}

// A block size below 1 (a host breaking its contract) gives a count already
// at or below 0: the call after the fill settles at once, and the count is not
// run down past the int range.
TEST_F(TextToVolts, ACountAtOrBelowZeroSettlesAndIsNotRunDownFurther) {
    startAtNineTenths();
    dsp.dispatch(DM_SET_BLOCK_SIZE, 0, INT32_MIN);
    dsp.clearErrors();  // the host's own record of the broken contract
    changeText("5,");
    dsp.process(kBlock);
    dsp.log().clear();
    dsp.process(kBlock);
    const auto requests = requestsOf(dsp, {HM_PIN_STATUS, HM_SLEEP});
    ASSERT_EQ(requests.size(), 34u);
    expectAllOutputs({requests.begin(), requests.begin() + kOutputs}, PS_ONE_SHOT, dsp.clock() - kBlock);
    EXPECT_TRUE(dsp.sleeping());
    EXPECT_TRUE(dsp.errors().empty());
}

TEST_F(TextToVolts, WritesOnlyThePositionsOfTheCall) {
    startAtNineTenths();
    markBuffers();
    changeTextLater("5,", 3);
    dsp.process(5);  // asleep for 3 samples, then woken by the change: one call (offset 3, 2 frames)

    const auto calls = processCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 3);
    EXPECT_EQ(calls[0].value, 2);
    for (int k = 1; k <= kOutputs; ++k) {
        expectSamples(k, kUntouched, 0, 3);
        expectSamples(k, k == 1 ? 0.5f : 0.9f, 3, 5);
        expectSamples(k, kUntouched, 5, kBlock);
    }
}

TEST_F(TextToVolts, NullTextReadsAsEmpty) {
    startAtNineTenths();
    clearTextPointer();
    dsp.sendStatus(kInput, PS_ONE_SHOT);
    dsp.process(kBlock);
    expectSamples(1, 0.0f);
    for (int k = 2; k <= kOutputs; ++k) expectSamples(k, 0.9f);
    EXPECT_TRUE(dsp.errors().empty());
}

TEST_F(TextToVolts, NoDspCallAllocates) {
    const std::string texts[] = {everyField("-123.456e-7"), "", "7", "5,,1", std::string(1 << 20, ' ') + "1e400,",
                                 std::string(100000, ',')};
    for (const std::string& text : texts) {
        changeText(text);
        dsp.process(kBlock);
        dsp.process(kBlock / 2);
        dsp.process(kBlock);
    }
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
}

}  // namespace
