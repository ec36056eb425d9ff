// The DSP driver against the fixture engine: bound members, the clock and
// event delivery, sleep, statuses and the heap counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <utility>

#include "host/engine/dsp_instance.h"
#include "host/engine/poison.h"
#include "host_test_support.h"

namespace tqhost {
namespace {

class HostDsp : public ::testing::Test {
protected:
    int pin(const char* name) const { return dsp.pinIndex(name); }
    std::vector<std::pair<int32_t, int32_t>> processCalls() const {
        std::vector<std::pair<int32_t, int32_t>> calls;
        for (const LogEntry& entry : dsp.log().select(LogEntry::Kind::Process)) calls.emplace_back(entry.index, entry.value);
        return calls;
    }

    Library library{testing::fixturePack()};
    DspInstance dsp{library, testing::kEngine};
};

TEST_F(HostDsp, AnswersPinCountWithTheNumberOfDspPins) {
    dsp.open();
    const auto counts = dsp.log().requests(HM_PIN_COUNT);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].result, 13);
    EXPECT_EQ(dsp.dspPinCount(), 13);
}

// A long run keeps only the latest entries of its log, so that memory does
// not grow with its length; the kept ones are whole (results filled in).
TEST_F(HostDsp, LogKeepsTheLatestEntriesOfALongRun) {
    dsp.setBlockSize(1);
    dsp.open();
    dsp.sendStatus(pin("AUDIO IN"), PS_STREAMING);
    const uint32_t frames = 5 * RequestLog::kKeptEntries;
    dsp.process(frames);
    const std::vector<LogEntry>& kept = dsp.log().entries();
    EXPECT_GE(kept.size(), RequestLog::kKeptEntries);
    EXPECT_LE(kept.size(), 2 * RequestLog::kKeptEntries);
    EXPECT_GT(dsp.log().dropped(), 0u);
    const std::vector<LogEntry> calls = dsp.log().select(LogEntry::Kind::Process);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().clock, frames - 1);
    std::ostringstream printed;
    dsp.log().print(printed);
    EXPECT_EQ(printed.str().rfind("(" + std::to_string(dsp.log().dropped()) +
                                      " earlier entries are not kept; the log holds the last " +
                                      std::to_string(kept.size()) + ")\n[clock ",
                                  0),
              0u)
        << printed.str().substr(0, 200);
    dsp.log().clear();
    EXPECT_EQ(dsp.log().dropped(), 0u);
}

TEST_F(HostDsp, DefaultsReachTheMembersBeforeOpen) {
    EXPECT_FLOAT_EQ(dsp.value(pin("IN")), 0.5f);
    EXPECT_EQ(dsp.text(pin("TEXT")), "abc");
    dsp.open();
    dsp.process(16);
    EXPECT_FLOAT_EQ(dsp.value(pin("LENGTH")), 3.0f);  // strlen of the default text, read through the member
}

// The host writes input members only; output members hold its poison until
// the module sets them, and announcing one still poisoned is a module fault.
// With OFFSET -1 the engine forgets to set LENGTH and EVENTS in DM_OPEN.
TEST_F(HostDsp, OutputsHoldPoisonUntilTheModuleSetsThem) {
    EXPECT_TRUE(std::isnan(dsp.value(pin("LENGTH"))));
    EXPECT_EQ(dsp.value(pin("EVENTS")), static_cast<int32_t>(poison::kWord));
    for (const int offset : {0, -1}) {
        DspInstance engine(library, testing::kEngine);
        engine.setValue(engine.pinIndex("OFFSET"), offset);
        engine.open();
        engine.sendStatus(engine.pinIndex("IN"), PS_ONE_SHOT);  // reports LENGTH, before any process call
        engine.process(0);
        if (offset == 0) {
            EXPECT_EQ(engine.value(engine.pinIndex("LENGTH")), 0.0);
            EXPECT_TRUE(engine.errors().empty()) << engine.errors().front();
            continue;
        }
        ASSERT_EQ(engine.errors().size(), 1u);
        EXPECT_NE(engine.errors()[0].find("HM_PIN_STATUS for \"LENGTH\", whose member the module never set"),
                  std::string::npos)
            << engine.errors()[0];
        engine.process(16);  // now the process call sets LENGTH
        engine.sendStatus(engine.pinIndex("IN"), PS_ONE_SHOT);
        engine.process(0);
        EXPECT_EQ(engine.errors().size(), 1u);
        EXPECT_EQ(engine.value(engine.pinIndex("LENGTH")), 3.0);
    }
}

// A block size below 1 breaks the host's side of the contract: sent on
// purpose it reaches the module, and it is recorded as an error.
TEST_F(HostDsp, ABlockSizeBelowOneIsAHostContractError) {
    for (const int32_t frames : {0, -1, INT32_MIN}) {
        dsp.clearErrors();
        EXPECT_EQ(dsp.dispatch(DM_SET_BLOCK_SIZE, 0, frames), 0);
        ASSERT_EQ(dsp.errors().size(), 1u) << frames;
        EXPECT_NE(dsp.errors()[0].find("host contract broken: DM_SET_BLOCK_SIZE with " + std::to_string(frames)),
                  std::string::npos)
            << dsp.errors()[0];
        EXPECT_EQ(dsp.record()->blockSize, frames);  // the engine stores what it is told
        EXPECT_EQ(dsp.blockSize(), 1024);            // the host keeps its blocks
    }
    dsp.clearErrors();
    dsp.setBlockSize(1);
    EXPECT_TRUE(dsp.errors().empty());
}

TEST_F(HostDsp, BoundMembersCarryEveryDatatype) {
    struct Case {
        double in, audio, offset;
        bool useOffset;
        const char* text;
        float expectedSample, expectedLength;
    };
    const Case cases[] = {
        {2.0, 3.0, 4.0, true, "hello", 10.0f, 5.0f},
        {2.0, 3.0, 4.0, false, "", 6.0f, 0.0f},
        {-0.5, 8.0, -7.0, true, "a longer text", -11.0f, 13.0f},
    };
    dsp.setBlockSize(16);
    dsp.open();
    for (const Case& c : cases) {
        dsp.setValue(pin("IN"), c.in);
        dsp.setValue(pin("AUDIO IN"), c.audio);
        dsp.setValue(pin("OFFSET"), c.offset);
        dsp.setValue(pin("USE OFFSET"), c.useOffset);
        dsp.setText(pin("TEXT"), c.text);
        dsp.process(16);
        const auto block = dsp.lastBlock(pin("AUDIO OUT"));
        ASSERT_EQ(block.size(), 16u);
        for (float sample : block) EXPECT_FLOAT_EQ(sample, c.expectedSample) << c.text;
        EXPECT_FLOAT_EQ(dsp.value(pin("LENGTH")), c.expectedLength);
    }
}

TEST_F(HostDsp, AudioPinWithoutMemberGetsTheHostBuffer) {
    dsp.open();
    const auto buffers = dsp.log().requests(HM_PIN_BUFFER);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].index, 2);  // DSP index of AUDIO OUT
    EXPECT_EQ(buffers[0].result, addressResult(dsp.samples(pin("AUDIO OUT")).data()));
}

struct SplitCase {
    uint32_t startClock;
    int32_t delay;
    uint32_t frames;
    std::vector<std::pair<int32_t, int32_t>> processCalls;  // (bufferOffset, sampleFrames)
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << "start " << c.startClock << ", delay " << c.delay << ", " << c.frames << " frames";
}

class HostDspSplit : public HostDsp, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(HostDspSplit, SplitsBlocksAtEventTimesAndDeliversEachAtItsClock) {
    const SplitCase& c = GetParam();
    dsp.setClock(c.startClock);
    dsp.setBlockSize(64);
    dsp.open();
    dsp.setValue(pin("DELAY"), c.delay);
    dsp.log().clear();
    dsp.sendStatus(pin("IN"), PS_ONE_SHOT);
    dsp.process(c.frames);

    EXPECT_EQ(processCalls(), c.processCalls);
    EXPECT_EQ(dsp.value(pin("EVENTS")), 11.0);  // the delayed event and the one it chained at its own clock
    // Each event reads its own time stamp as the clock, and the chained event
    // comes before any process call at that clock.
    const auto& entries = dsp.log().entries();
    std::vector<uint32_t> eventClocks;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind != LogEntry::Kind::Event) continue;
        eventClocks.push_back(entries[i].event.time_stamp);
        ASSERT_LT(i + 1, entries.size());
        EXPECT_EQ(entries[i + 1].opcode, HM_SAMPLE_CLOCK);
        EXPECT_EQ(static_cast<uint32_t>(entries[i + 1].result), entries[i].event.time_stamp);
    }
    const uint32_t due = c.startClock + static_cast<uint32_t>(c.delay);
    EXPECT_EQ(eventClocks, (std::vector<uint32_t>{c.startClock, due, due}));
    EXPECT_EQ(dsp.clock(), c.startClock + c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    EventTimes, HostDspSplit,
    ::testing::Values(SplitCase{0, 10, 64, {{0, 10}, {10, 54}}},
                      SplitCase{0, 1, 64, {{0, 1}, {1, 63}}},
                      SplitCase{0, 63, 64, {{0, 63}, {63, 1}}},
                      SplitCase{0, 64, 128, {{0, 64}, {0, 64}}},  // due at a block start: no split
                      SplitCase{0, 100, 128, {{0, 64}, {0, 36}, {36, 28}}},
                      SplitCase{0xFFFFFFF0u, 32, 64, {{0, 32}, {32, 32}}}));  // across the clock's wrap

struct GivenSplitCase {
    uint32_t frames;
    std::vector<uint32_t> splits;
    std::vector<std::pair<int32_t, int32_t>> processCalls;  // (bufferOffset, sampleFrames)
};

class HostDspGivenSplits : public HostDsp, public ::testing::WithParamInterface<GivenSplitCase> {};

// The splits cut the host's blocks of 64, as an event's time stamp does.
TEST_P(HostDspGivenSplits, SplitsBlocksAtTheGivenOffsets) {
    const GivenSplitCase& c = GetParam();
    dsp.setBlockSize(64);
    dsp.open();
    dsp.process(0);
    dsp.log().clear();
    dsp.process(c.frames, c.splits);
    EXPECT_EQ(processCalls(), c.processCalls);
    EXPECT_EQ(dsp.clock(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, HostDspGivenSplits,
    ::testing::Values(GivenSplitCase{64, {}, {{0, 64}}},
                      GivenSplitCase{64, {1, 63}, {{0, 1}, {1, 62}, {63, 1}}},
                      GivenSplitCase{128, {64}, {{0, 64}, {0, 64}}},  // at a block start: no split
                      GivenSplitCase{160, {10, 70, 150}, {{0, 10}, {10, 54}, {0, 6}, {6, 58}, {0, 22}, {22, 10}}}));

TEST_F(HostDsp, RefusesSplitsOutsideTheCallOrOutOfOrder) {
    dsp.open();
    for (const std::vector<uint32_t>& splits :
         {std::vector<uint32_t>{0}, std::vector<uint32_t>{64}, std::vector<uint32_t>{20, 10}, std::vector<uint32_t>{5, 5}})
        EXPECT_THROW(dsp.process(64, splits), HostError) << splits.front();
    EXPECT_EQ(dsp.clock(), 0u);
}

TEST_F(HostDsp, StopsAModuleThatQueuesEventsAtOneClockForEver) {
    dsp.setBlockSize(64);
    dsp.open();
    dsp.setValue(pin("DELAY"), -1);
    dsp.sendStatus(pin("IN"), PS_ONE_SHOT);
    dsp.process(64);
    ASSERT_EQ(dsp.errors().size(), 1u);
    EXPECT_NE(dsp.errors()[0].find("100000 events at clock 0"), std::string::npos) << dsp.errors()[0];
    // The status change that began the storm, and the storm's events, each counted by the module.
    EXPECT_EQ(dsp.value(pin("EVENTS")) + 1, DspInstance::kMaxEventsPerClock);
    EXPECT_EQ(processCalls(), (std::vector<std::pair<int32_t, int32_t>>{{0, 64}}));
    EXPECT_EQ(dsp.pendingEvents(), 0u);
}

TEST_F(HostDsp, SleepingModuleGetsNoProcessCallsUntilTheNextEvent) {
    dsp.setBlockSize(32);
    dsp.open();
    dsp.setValue(pin("SLEEP"), 1);
    dsp.process(96);
    EXPECT_EQ(processCalls().size(), 1u);
    EXPECT_TRUE(dsp.sleeping());

    dsp.sendStatus(pin("OFFSET"), PS_ONE_SHOT);
    dsp.process(96);
    EXPECT_EQ(processCalls().size(), 2u);
    EXPECT_TRUE(dsp.sleeping());

    dsp.setValue(pin("SLEEP"), 0);
    dsp.sendStatus(pin("OFFSET"), PS_ONE_SHOT);
    dsp.process(96);
    EXPECT_EQ(processCalls().size(), 5u);
    EXPECT_FALSE(dsp.sleeping());
}

TEST_F(HostDsp, FollowsTheProcessFunctionTheModuleAnnounces) {
    dsp.setBlockSize(8);
    dsp.open();
    dsp.setValue(pin("IN"), 1.0);
    dsp.setValue(pin("AUDIO IN"), 5.0);
    struct Step {
        int choice;
        float sample;
    };
    for (const Step& step : {Step{1, 0.0f}, Step{0, 5.0f}, Step{1, 0.0f}}) {
        dsp.setValue(pin("CHOICE"), step.choice);
        dsp.sendStatus(pin("CHOICE"), PS_ONE_SHOT);
        dsp.process(8);
        EXPECT_FLOAT_EQ(dsp.lastBlock(pin("AUDIO OUT"))[7], step.sample) << "choice " << step.choice;
    }
    EXPECT_EQ(dsp.log().requests(HM_PROCESS_FUNCTION_CHANGED).size(), 4u);  // open + three switches
}

TEST_F(HostDsp, RecordsTheLastReportedStatusOfEachPin) {
    dsp.setBlockSize(64);
    dsp.open();
    dsp.process(128);
    EXPECT_FALSE(dsp.lastStatus(pin("LENGTH")).has_value());
    dsp.sendStatus(pin("IN"), PS_STREAMING);
    dsp.process(64);
    const auto status = dsp.lastStatus(pin("LENGTH"));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->status, PS_ONE_SHOT);
    EXPECT_EQ(status->clock, 128u);
    EXPECT_FALSE(status->at);
    EXPECT_FALSE(dsp.lastStatus(pin("EVENTS")).has_value());
    EXPECT_THROW(dsp.lastStatus(pin("GUI FLOAT")), HostError);
}

TEST_F(HostDsp, AnswersIsConnectedAsConfigured) {
    dsp.open();
    dsp.setConnected(pin("IN"), true);
    dsp.sendStatus(pin("IN"), PS_ONE_SHOT);
    dsp.sendStatus(pin("AUDIO IN"), PS_ONE_SHOT);
    dsp.process(0);
    const auto answers = dsp.log().requests(HM_IS_CONNECTED);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].index, 0);
    EXPECT_EQ(answers[0].result, 1);
    EXPECT_EQ(answers[1].index, 1);
    EXPECT_EQ(answers[1].result, 0);
}

TEST_F(HostDsp, LargerBlockSizeMovesBuffersOnlyWhileNoAddressWasHandedOut) {
    dsp.setBlockSize(8192);  // before open: AUDIO OUT's buffer has not been asked for yet
    dsp.open();
    dsp.setValue(pin("IN"), 1.0);
    dsp.setValue(pin("AUDIO IN"), 0.25);
    dsp.process(8192);
    const auto block = dsp.lastBlock(pin("AUDIO OUT"));
    ASSERT_EQ(block.size(), 8192u);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0.25f), 8192);
    EXPECT_THROW(dsp.setBlockSize(16384), HostError);  // AUDIO OUT's address is now the module's
    EXPECT_EQ(dsp.blockSize(), 8192);
}

TEST_F(HostDsp, RefusesCallsOutOfOrder) {
    EXPECT_THROW(dsp.process(64), HostError);  // before DM_OPEN
    dsp.open();
    EXPECT_EQ(dsp.close(), 1);
    EXPECT_TRUE(dsp.isClosed());
    EXPECT_THROW(dsp.process(64), HostError);
    EXPECT_THROW(dsp.setValue(pin("IN"), 1.0), HostError);
}

TEST_F(HostDsp, RefusesEventsInThePast) {
    dsp.open();
    dsp.process(100);
    ModuleEvent past{99, EV_PIN_STATUS, 0, 0, 0, nullptr};
    EXPECT_THROW(dsp.queueEvent(past), HostError);
}

class HostDspHeap : public HostDsp {
protected:
    void SetUp() override {
        if (!library.heapCountingAvailable()) GTEST_SKIP() << "heap counting is compiled out of this build";
    }
};

// The heap calls of a count, without the bytes.
std::pair<uint64_t, uint64_t> calls(const HeapCounts& counts) { return {counts.allocations, counts.frees}; }

TEST_F(HostDspHeap, CountsTheModulesAllocationsInEachKindOfCall) {
    dsp.setBlockSize(64);
    dsp.open();
    EXPECT_EQ(calls(dsp.heapSinceOpen(DspCall::Lifecycle)), calls({1, 0}));  // open keeps one block
    EXPECT_GT(dsp.heapSinceOpen(DspCall::Lifecycle).bytes, 0);
    dsp.setValue(pin("ALLOCATIONS"), 3);  // malloc, new[], malloc, each freed again
    dsp.process(64);
    EXPECT_EQ(calls(dsp.lastCallHeap()), calls({3, 3}));
    EXPECT_EQ(dsp.lastCallHeap().bytes, 0);  // every block given back
    dsp.sendStatus(pin("IN"), PS_ONE_SHOT);
    dsp.process(128);
    EXPECT_EQ(calls(dsp.heapSinceOpen(DspCall::Process)), calls({9, 9}));
    EXPECT_EQ(calls(dsp.heapSinceOpen(DspCall::Event)), calls({3, 3}));
    EXPECT_EQ(calls(dsp.runtimeHeap()), calls({12, 12}));
    dsp.close();
    EXPECT_EQ(dsp.heapSinceOpen(DspCall::Lifecycle).frees, 2u);  // the block kept by open, and the instance
}

TEST_F(HostDspHeap, HostWorkInsideTheCallbackIsNotCounted) {
    // Queueing events, logging and status records make the host allocate
    // inside the module's calls; none of that is the module's.
    dsp.setBlockSize(64);
    dsp.open();
    dsp.setValue(pin("DELAY"), 5);
    for (int i = 0; i < 20; ++i) {
        dsp.sendStatus(pin("IN"), PS_ONE_SHOT);
        dsp.process(64);
    }
    EXPECT_EQ(dsp.log().requests(HM_QUEUE_EVENT).size(), 40u);
    EXPECT_EQ(dsp.runtimeHeap(), HeapCounts{});
}

}  // namespace
}  // namespace tqhost
