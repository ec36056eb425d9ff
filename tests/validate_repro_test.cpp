// tqhost validate --repro: each failure of a drive the scenario language
// plays becomes a short scenario that fails the same way on the faulty pack
// and passes on its healthy twin (same ids and pins, no faults); other
// failures are reported with their seed alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "host/engine/library.h"
#include "host/platform/processor_state.h"
#include "host/scenario/script.h"
#include "host/scenario/tokens.h"
#include "host/scenario/writer.h"
#include "host/tool/cli.h"
#include "host/validate/repro.h"
#include "host_test_support.h"
#include "test_files.h"

namespace tqhost {
namespace {

using scenario::Step;
using scenario::Word;

std::string faultyPack() { return testing::binaryFile("tq_validate_fixture.sem"); }
std::string healthyTwin() { return testing::binaryFile("tq_validate_fixture_healthy.sem"); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The steps of a written scenario as the tokenizer reads them back (comments left out).
std::vector<Step> readBack(const std::string& text) {
    std::vector<Step> steps;
    for (const std::string& line : linesOf(text)) {
        const std::vector<scenario::Token> tokens = scenario::tokenize(line);
        if (tokens.empty()) continue;
        Step step{tokens[0].text, {}};
        for (size_t i = 1; i < tokens.size(); ++i) step.args.push_back({tokens[i].text, tokens[i].quoted});
        steps.push_back(step);
    }
    return steps;
}

struct ReproCase {
    const char* name;
    const char* module;
    const char* check;
    std::string validateReason;  // in the report and in the scenario's opening comment
    std::string runReason;       // in what `tqhost run` says of the scenario on the faulty pack
    std::vector<std::string> options = {};
    // What `tqhost run` says of the scenario on the healthy twin: a module
    // fault is no expectation, so a scenario that ends in one counts none.
    std::string healthySummary = "1 expectation, 0 failed";
};

void PrintTo(const ReproCase& c, std::ostream* out) { *out << c.name; }

class Repro : public ::testing::TestWithParam<ReproCase> {};

constexpr const char* kSeed = "77";

TEST_P(Repro, ScenarioFailsOnTheFaultAndPassesWithout) {
    const ReproCase& c = GetParam();
    const ScratchFolder folder(std::string("repro_") + c.name);
    std::vector<std::string> args = {"validate", faultyPack(), "--verbose", "--module", c.module, "--include",
                                     std::string("^") + c.check + "$", "--seed", kSeed, "--repro",
                                     folder.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    ASSERT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
    const std::string file = folder.file(reproFileName(c.module, c.check, 1));
    const size_t reason = out.str().find(c.validateReason);
    EXPECT_NE(reason, std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" [scenario " + file + "]\n", reason), std::string::npos) << out.str();
    const std::string text = fileText(file);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 3u) << text;
    EXPECT_NE(lines[0].find(std::string("# ") + c.module + " failed " + c.check + " with the seed " + kSeed),
              std::string::npos)
        << text;
    EXPECT_TRUE(lines[1].starts_with("# reason: ")) << text;
    EXPECT_NE(lines[1].find(c.validateReason), std::string::npos) << text;

    // Every line reads back as a command of the language.
    const std::vector<std::string> commands = scenario::commandNames();
    for (const Step& step : readBack(text))
        EXPECT_NE(std::find(commands.begin(), commands.end(), step.command), commands.end()) << step.command;

    std::ostringstream faultyOut, faultyErr;
    EXPECT_EQ(runTool({"run", faultyPack(), file}, faultyOut, faultyErr), kExitExpectationFailed) << faultyErr.str();
    EXPECT_NE(faultyErr.str().find(c.runReason), std::string::npos) << faultyErr.str();
    std::ostringstream healthyOut, healthyErr;
    EXPECT_EQ(runTool({"run", healthyTwin(), file}, healthyOut, healthyErr), kExitOk) << healthyErr.str();
    EXPECT_NE(healthyOut.str().find(c.healthySummary), std::string::npos) << healthyOut.str();
}

INSTANTIATE_TEST_SUITE_P(
    FaultyPack, Repro,
    ::testing::Values(
        ReproCase{"nan", "fx_NaN", "dsp-process-finite-audio",
                  "\"OUT\" sample 0 is nan at 44100 Hz, block size 1, clock 0, from finite inputs",
                  ":9: \"OUT\" sample 0 is nan in the last block of 1 sample, expected finite"},
        // The one random gain that makes it fail is what the scenario keeps.
        ReproCase{"rare_nan", "fx_RareNaN", "dsp-process-finite-audio", "\"OUT\" sample 0 is nan at 44100 Hz",
                  ":10: \"OUT\" sample 0 is nan in the last block of 1 sample, expected finite"},
        ReproCase{"infinite", "fx_Infinite", "dsp-process-finite-audio", "\"OUT\" sample 0 is inf at 44100 Hz",
                  "\"OUT\" sample 0 is inf in the last block"},
        ReproCase{"nan_at_8k", "fx_NaNAt8k", "dsp-process-finite-audio", "\"OUT\" sample 0 is nan at 8000 Hz",
                  "\"OUT\" sample 0 is nan in the last block"},
        ReproCase{"nan_at_a_fraction", "fx_NaNAtFraction", "dsp-process-finite-audio",
                  "\"OUT\" sample 0 is nan at 44100.5 Hz", "\"OUT\" sample 0 is nan in the last block"},
        ReproCase{"flush_to_zero_left_on", "fx_FlushLeftOn", "processor-state-kept",
                  "left the processor state changed: MXCSR 0x1F80 became 0x9F80 (flush-to-zero set)",
                  ":9: the processor state changed since the scenario began: MXCSR 0x1F80 became 0x9F80 "
                  "(flush-to-zero set)"},
        ReproCase{"x87_precision_left", "fx_X87Left", "processor-state-kept",
                  "left the processor state changed: the x87 control word 0x37F became 0x7F",
                  "the processor state changed since the scenario began: the x87 control word 0x37F became 0x7F"},
        // Not asleep after 16 idle blocks: not shrunk, since fewer frames would ask less of the module.
        ReproCase{"insomniac", "fx_Insomniac", "dsp-sleeps-when-idle",
                  "the module neither asked to sleep nor scheduled an event",
                  ":10: expected the module to be asleep, it is awake"},
        // Every check in the tool itself: the same scenario.
        ReproCase{"nan_in_process", "fx_NaN", "dsp-process-finite-audio", "\"OUT\" sample 0 is nan at 44100 Hz",
                  "\"OUT\" sample 0 is nan in the last block", {"--isolate", "none"}},
        // The 81st open of the pack faults: the least repetitions that fail on a pack loaded anew.
        ReproCase{"pool_of_80", "fx_PoolOf80", "dsp-lifecycle",
                  "round 81: HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)",
                  ":6: repetition 81 of 81: module fault (DSP): HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)",
                  {}, "0 expectations, 0 failed"},
        // A fault at the first open: one cycle, written as its lines.
        ReproCase{"open_fault_cycle", "fx_OpenFault", "dsp-lifecycle",
                  "round 1: HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)",
                  ":5: module fault (DSP): HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)", {},
                  "0 expectations, 0 failed"},
        ReproCase{"late_call", "fx_LateCallFault", "dsp-scheduled-calls-delivered",
                  "after a scheduled call was delivered: HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)",
                  ":9: module fault (DSP): HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)", {},
                  "0 expectations, 0 failed"},
        ReproCase{"second_call", "fx_SecondCallFault", "dsp-scheduled-calls-delivered",
                  "after a scheduled call was delivered: HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)",
                  ":9: module fault (DSP): HM_PIN_BUFFER: DSP pin 99 does not exist (3 DSP pins)", {},
                  "0 expectations, 0 failed"},
        // A protocol fault ends the scenario at the line where the host reports it.
        ReproCase{"bad_status", "fx_BadStatus", "dsp-process-protocol",
                  "HM_PIN_STATUS with the unknown status 7 on DSP pin 1 at 44100 Hz",
                  ":9: module fault (DSP): HM_PIN_STATUS with the unknown status 7 on DSP pin 1", {},
                  "0 expectations, 0 failed"},
        ReproCase{"past_stamp", "fx_PastStamp", "dsp-process-protocol",
                  "HM_PIN_STATUS stamped 4294967295, before the clock 0, on DSP pin 1 at 192000 Hz",
                  ":9: module fault (DSP): HM_PIN_STATUS stamped 4294967295, before the clock 0, on DSP pin 1", {},
                  "0 expectations, 0 failed"},
        ReproCase{"open_fault", "fx_OpenFault", "dsp-process-protocol", "HM_PIN_BUFFER: DSP pin 99 does not exist",
                  ":7: module fault (DSP): HM_PIN_BUFFER: DSP pin 99 does not exist", {}, "0 expectations, 0 failed"},
        // The module is told 64 frames and called with more.
        ReproCase{"oversized", "fx_Oversized", "dsp-process-oversized-call",
                  "with calls of 1024 frames after DM_SET_BLOCK_SIZE 64: \"OUT\" sample 64 is nan at 44100 Hz",
                  ":9: \"OUT\" sample 64 is nan in the last block of 65 samples, expected finite"},
        // The scenario compares its cut calls with itself played again uncut.
        ReproCase{"per_call_smoothing", "fx_PerCallSmoothing", "dsp-block-split-invariant",
                  "with blocks of 16 frames at 44100 Hz cut into calls at random points, pin 1 \"OUT\" at clock ",
                  ":11: \"OUT\" sample 1 of the last block is 0.75 (0x3F400000), played again without the splits 0.5 "
                  "(0x3F000000)"},
        // The scenario sets the processor state the check drove the module in
        // (the NaN's sign is written on Linux only).
        ReproCase{"denormal_divisor", "fx_DenormalDivisor", "unusual-host-states",
                  "with flush-to-zero and denormals-are-zero set, the DSP half: \"OUT\" gave ",
                  "nan in the last block of 1 sample, expected finite"},
        // The GUI drive's faults show at the line that makes them: the change,
        // under the echo that reports the module's own write, at a late clock.
        ReproCase{"bad_gui_write", "fx_BadGuiWrite", "gui-random-changes",
                  "after a change of pin 3 \"LEVEL\" with no echo, ticks sent: GH_SET_PIN_VALUE: no GUI pin 99",
                  ":6: module fault (GUI): GH_SET_PIN_VALUE: no GUI pin 99", {}, "0 expectations, 0 failed"},
        ReproCase{"echo_fault", "fx_EchoFault", "gui-random-changes",
                  "with immediate echo, ticks sent: GH_SET_PIN_VALUE: no GUI pin 99",
                  ":7: module fault (GUI): GH_SET_PIN_VALUE: no GUI pin 99", {}, "0 expectations, 0 failed"},
        ReproCase{"late_clock", "fx_LateClock", "gui-random-changes", "GH_SET_PIN_VALUE: no GUI pin 99",
                  ":7: module fault (GUI): GH_SET_PIN_VALUE: no GUI pin 99", {}, "0 expectations, 0 failed"},
        ReproCase{"ticks_left_on", "fx_TicksLeftOn", "gui-ticks-consistent",
                  "the GUI half was closed with ticks still on with no echo, ticks sent",
                  ":7: expected ticks off at GM_CLOSE, the module left them on"},
        // The instance that computes with the other's gain, expected to give
        // the sample the same drive alone gave.
        ReproCase{"thread_gain", "fx_ThreadGain", "instances-independent",
                  "the DSP half driven in turn with a second instance differs from the same drive alone from clock 128 on",
                  ":20: \"OUT\": expected 0.82542896 in all 1 samples of the last block, sample 0 is 0"},
        // The GUI half made while another lives writes at its start, where alone it writes nothing.
        ReproCase{"second_panel", "fx_SecondPanel", "instances-independent",
                  "the GUI half driven in turn with a second instance differs from the same drive alone from step 0 on",
                  ":8: \"LEVEL\": expected unset (nothing wrote it yet), got 0.5"},
        // The panel counts the changes of every instance in one static, so
        // the drive alone gives no value to expect: its half is compared with
        // its lines played again on a fresh half.
        ReproCase{"static_panel", "fx_StaticPanel", "instances-independent",
                  "the GUI half driven in turn with a second instance differs from the same drive alone from step 1 on",
                  ":7: \"LEVEL\" is 1, played again alone 0"},
        ReproCase{"tick_fault", "fx_TickFault", "gui-ticks-consistent",
                  "GH_SET_TICKS with index 2 (1 starts ticks, 0 stops them) with no echo, ticks sent",
                  ":8: expected ticks off, but the module sent GH_SET_TICKS with index 2 (1 starts ticks, 0 stops them)"}
#ifndef TQ_SANITIZE  // sanitizer builds count no heap or system calls
        ,
        ReproCase{"allocation", "fx_Allocate", "dsp-process-no-allocation",
                  "1 heap allocation in a process call of 1 frame at 44100 Hz",
                  "expected 0 heap allocations in DSP calls since DM_OPEN (DM_OPEN and DM_CLOSE not counted), got 1: "
                  "1 in process calls"},
        ReproCase{"system_call", "fx_SystemCall", "dsp-no-system-calls",
                  "fflush called in a process call of 1 frame at 44100 Hz, block size 1, clock 0",
                  ":9: expected 0 system calls in DSP calls since DM_OPEN (DM_OPEN and DM_CLOSE not counted), got 1, "
                  "the first fflush"},
        // Two cycles: what the second keeps is the leak.
        ReproCase{"dsp_leak", "fx_DspLeak", "heap-over-cycles",
                  "the DSP half keeps heap memory every cycle of create, start, close and delete",
                  ":9: expected at most 64 heap bytes kept by the repeat block's 1 repetition after the first, got 65"},
        ReproCase{"gui_leak", "fx_GuiLeak", "heap-over-cycles",
                  "the GUI half keeps heap memory every cycle of create, start, close and delete",
                  ":8: expected at most 64 heap bytes kept by the repeat block's 1 repetition after the first, got 4"}
#endif
        ),
    [](const ::testing::TestParamInfo<ReproCase>& info) { return std::string(info.param.name); });

// The drive of the NaN fixture fails at its first process call: its scenario
// is the half at the grid's first place, one call of one frame, the expectation.
TEST(ReproShrinking, NaNFixtureComesOutAsAHandfulOfLines) {
    const ScratchFolder folder("repro_shrinking");
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"validate", faultyPack(), "--verbose", "--module", "fx_NaN", "--include", "^dsp-process-finite-audio$",
                       "--repro", folder.path().string()},
                      out, err),
              kExitExpectationFailed)
        << out.str() << err.str();
    const std::string text = fileText(folder.file("fx_NaN.dsp-process-finite-audio.run"));
    EXPECT_LE(linesOf(text).size(), 12u) << text;
    const std::vector<Step> expected = {
        {"dsp", {{"fx_NaN", true}}}, {"samplerate", {{"44100"}}}, {"blocksize", {{"1"}}}, {"open", {}},
        {"process", {{"1"}}},        {"expect-finite", {{"OUT", true}}}};
    EXPECT_EQ(readBack(text), expected) << text;
}

// Counts come out as the least that still fail: the cycles of a pool, on a
// pack loaded anew even when the validator's own process had used up the pool
// before the check (its second repetition in the tool's process fails at
// round 1); the frames up to a late call's clock (8 s at 44100 Hz, and 0.1 s
// more for the second call); the two cycles of a leak. The short value the
// check gives a pin stays, whatever it is.
TEST(ReproShrinking, CountsComeOutAsTheLeastThatFail) {
    struct CountCase {
        const char* module;
        const char* check;
        std::vector<std::string> options;
        int repetition;
        std::vector<Step> steps;  // a set's value as "*"
    };
    const Step open{"open", {}}, end{"end", {}};
    auto lateCall = [&](const char* module, const char* frames) {
        return std::vector<Step>{{"dsp", {{module, true}}}, {"samplerate", {{"44100"}}}, {"blocksize", {{"64"}}},
                                 {"set", {{"GAIN", true}, {"*"}}}, open, {"process", {{frames}}}};
    };
    std::vector<CountCase> cases = {
        {"fx_PoolOf80", "dsp-lifecycle", {"--isolate", "none", "--repeat", "2"}, 2,
         {{"repeat", {{"81"}}}, {"dsp", {{"fx_PoolOf80", true}}}, open, end}},
        {"fx_LateCallFault", "dsp-scheduled-calls-delivered", {}, 1, lateCall("fx_LateCallFault", "352801")},
        {"fx_SecondCallFault", "dsp-scheduled-calls-delivered", {}, 1, lateCall("fx_SecondCallFault", "357211")},
    };
#ifndef TQ_SANITIZE  // sanitizer builds count no heap
    cases.push_back({"fx_DspLeak", "heap-over-cycles", {}, 1,
                     {{"repeat", {{"2"}}}, {"dsp", {{"fx_DspLeak", true}}}, {"blocksize", {{"64"}}}, open, end,
                      {"expect-heap-kept", {{"64"}}}}});
#endif
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.module);
        const ScratchFolder folder(std::string("repro_counts_") + c.module);
        std::vector<std::string> args = {"validate", faultyPack(), "--module", c.module, "--include",
                                         std::string("^") + c.check + "$", "--repro", folder.path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::ostringstream out, err;
        ASSERT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
        const std::string text = fileText(folder.file(reproFileName(c.module, c.check, c.repetition)));
        std::vector<Step> steps = readBack(text);
        for (Step& step : steps)
            if (step.command == "set") step.args[1] = {"*"};
        EXPECT_EQ(steps, c.steps) << text;
    }
}

// A GUI fault comes out as the half, its start and the one step that shows
// it: the clock and the echo only where the fault needs them, a close kept
// before the expectation of what it left, a value already plain left so.
TEST(ReproShrinking, GuiFaultsComeOutAsTheFewStepsThatShowThem) {
    const struct {
        const char* module;
        const char* check;
        const char* seed;
        std::vector<Step> expected;
    } cases[] = {
        {"fx_EchoFault", "gui-random-changes", "77",
         {{"echo", {{"immediate"}}}, {"gui", {{"fx_EchoFault", true}}}, {"initialise", {}},
          {"set", {{"LEVEL", true}, {"0"}}}}},
        {"fx_LateClock", "gui-random-changes", "4",
         {{"time", {{"-300000000"}}}, {"gui", {{"fx_LateClock", true}}}, {"initialise", {}},
          {"set", {{"LEVEL", true}, {"0"}}}}},
        {"fx_TicksLeftOn", "gui-ticks-consistent", "77",
         {{"gui", {{"fx_TicksLeftOn", true}}}, {"initialise", {}}, {"close", {}}, {"expect-ticking", {{"no"}}}}},
        {"fx_TickFault", "gui-ticks-consistent", "77",
         {{"gui", {{"fx_TickFault", true}}}, {"initialise", {}}, {"tick", {{"1"}}}, {"close", {}},
          {"expect-ticking", {{"no"}}}}},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder(std::string("repro_gui_shrinking_") + c.module);
        std::ostringstream out, err;
        ASSERT_EQ(runTool({"validate", faultyPack(), "--module", c.module, "--include", std::string("^") + c.check + "$",
                           "--seed", c.seed, "--repro", folder.path().string()},
                          out, err),
                  kExitExpectationFailed)
            << out.str() << err.str();
        const std::string text = fileText(folder.file(reproFileName(c.module, c.check, 1)));
        EXPECT_EQ(readBack(text), c.expected) << text;
    }
}

// A long recording of the rare NaN: only the gain that makes it fail stays,
// rounded, and one process call of one frame.
TEST(ReproShrinking, KeepsOnlyWhatStillFails) {
    const Library library(faultyPack());
    const std::vector<Step> recorded = {
        {"dsp", {{"fx_RareNaN", true}}}, {"samplerate", {{"48000"}}}, {"blocksize", {{"64"}}}, {"open", {}},
        {"set", {{"IN", true}, {"noise"}, {"12345"}}}, {"status", {{"IN", true}, {"streaming"}}},
        {"set", {{"GAIN", true}, {"3.25"}}}, {"status", {{"GAIN", true}, {"one-shot"}}}, {"process", {{"64"}}},
        {"process", {{"64"}}}, {"set", {{"GAIN", true}, {"-957.8125"}}}, {"status", {{"GAIN", true}, {"one-shot"}}},
        {"process", {{"64"}}}, {"expect-finite", {{"OUT", true}}}};
    ASSERT_TRUE(failsAtTheEnd(library, recorded));
    const std::vector<Step> expected = {
        {"dsp", {{"fx_RareNaN", true}}}, {"samplerate", {{"48000"}}}, {"blocksize", {{"64"}}}, {"open", {}},
        {"set", {{"GAIN", true}, {"-958"}}}, {"process", {{"1"}}}, {"expect-finite", {{"OUT", true}}}};
    EXPECT_EQ(shrink(library, recorded, 10.0), expected);
    // Steps that fail before their end, or not at all, are not a failure of the expectation.
    EXPECT_FALSE(failsAtTheEnd(library, {recorded.begin(), recorded.begin() + 4}));
    std::vector<Step> healthy = expected;
    healthy[4] = {"set", {{"GAIN", true}, {"1"}}};
    EXPECT_FALSE(failsAtTheEnd(library, healthy));
}

// A block cut at many points: one cut of the shortest call that still
// differs from the uncut one stays, and the plainest input.
TEST(ReproShrinking, LeavesTheFewestSplits) {
    const Library library(faultyPack());
    const std::vector<Step> recorded = {
        {"dsp", {{"fx_PerCallSmoothing", true}}}, {"samplerate", {{"44100"}}}, {"blocksize", {{"16"}}}, {"open", {}},
        {"set", {{"IN", true}, {"noise"}, {"9"}}}, {"status", {{"IN", true}, {"streaming"}}},
        {"process", {{"16"}, {"split"}, {"3"}, {"7"}, {"11"}}}, {"expect-same-unsplit", {{"OUT", true}}}};
    ASSERT_TRUE(failsAtTheEnd(library, recorded));
    const std::vector<Step> expected = {
        {"dsp", {{"fx_PerCallSmoothing", true}}}, {"samplerate", {{"44100"}}}, {"blocksize", {{"16"}}}, {"open", {}},
        {"set", {{"IN", true}, {"1"}}}, {"status", {{"IN", true}, {"streaming"}}},
        {"process", {{"2"}, {"split"}, {"1"}}}, {"expect-same-unsplit", {{"OUT", true}}}};
    EXPECT_EQ(shrink(library, recorded, 10.0), expected);
    // Uncut, the same steps pass.
    std::vector<Step> uncut = expected;
    uncut[6] = {"process", {{"2"}}};
    EXPECT_FALSE(failsAtTheEnd(library, uncut));
}

// The module's change is seen by the expectation and goes with the scenario:
// the next scenario, or check, starts from the state before.
TEST(ReproExpectations, ProcessorStateChangeSeenAndPutBack) {
    const Library library(faultyPack());
    const ProcessorState before = readProcessorState();
    std::istringstream script("dsp fx_FlushLeftOn\nopen\nprocess 1\nexpect-processor-state-kept\n");
    std::ostringstream out, err;
    EXPECT_EQ(runScript(library, script, "t.run", out, err), kExitExpectationFailed);
    EXPECT_EQ(err.str(), "t.run:4: the processor state changed since the scenario began: MXCSR 0x1F80 became 0x9F80 "
                         "(flush-to-zero set)\n");
    EXPECT_EQ(readProcessorState(), before);
}

// The state a scenario sets is the one the module must keep, and it goes
// with the scenario as well.
TEST(ReproExpectations, ProcessorStateSetIsTheOneKept) {
    const Library library(faultyPack());
    const ProcessorState before = readProcessorState();
    struct {
        const char* script;
        int exitCode;
        const char* err;
    } cases[] = {
        {"processor-state flush-to-zero denormals-are-zero\ndsp fx_Good\nopen\nprocess 1\nexpect-processor-state-kept\n",
         kExitOk, ""},
        {"processor-state denormals-are-zero\ndsp fx_FlushLeftOn\nopen\nprocess 1\nexpect-processor-state-kept\n",
         kExitExpectationFailed,
         "t.run:5: the processor state changed since processor-state set it: MXCSR 0x1FC0 became 0x9FC0 "
         "(flush-to-zero set)\n"},
        {"processor-state flush-to-zero\nprocessor-state usual\ndsp fx_FlushLeftOn\nopen\nprocess 1\n"
         "expect-processor-state-kept\n",
         kExitExpectationFailed,
         "t.run:6: the processor state changed since the scenario began: MXCSR 0x1F80 became 0x9F80 (flush-to-zero set)\n"},
        {"processor-state usual flush-to-zero\n", kExitUsage,
         "t.run:1: usage: processor-state usual|flush-to-zero|denormals-are-zero...\n"},
    };
    for (const auto& c : cases) {
        std::istringstream script(c.script);
        std::ostringstream out, err;
        EXPECT_EQ(runScript(library, script, "t.run", out, err), c.exitCode) << c.script << err.str();
        EXPECT_EQ(err.str(), c.err) << c.script;
        EXPECT_EQ(readProcessorState(), before) << c.script;
    }
}

// A half that computes with a gain the other set: played again without the
// other's lines, it gives its own gain's output, which the healthy twin gives
// beside the other as well.
TEST(ReproExpectations, SameAloneLeavesOutTheOtherHalf) {
    const char* text =
        "dsp fx_ThreadGain a\nblocksize 4\nopen\nset IN 1\nstatus IN streaming\nset GAIN 0.5\nstatus GAIN one-shot\n"
        "process 4\ndsp fx_ThreadGain b\nblocksize 4\nopen\nset GAIN 0.25\nstatus GAIN one-shot\nprocess 4\n"
        "use a\nprocess 4\nexpect-same-alone a OUT\n";
    const struct {
        std::string pack;
        int exitCode;
        const char* err;
    } cases[] = {
        {faultyPack(), kExitExpectationFailed,
         "t.run:17: \"OUT\" sample 0 of the last block is 0.25 (0x3E800000), played again alone 0.5 (0x3F000000)\n"},
        {healthyTwin(), kExitOk, ""},
    };
    for (const auto& c : cases) {
        const Library library(c.pack);
        std::istringstream script(text);
        std::ostringstream out, err;
        EXPECT_EQ(runScript(library, script, "t.run", out, err), c.exitCode) << c.pack;
        EXPECT_EQ(err.str(), c.err) << c.pack;
    }
}

// A sleeping module writes no samples, so cut and uncut calls leave different
// buffers without a fault of the module: the comparison is refused.
TEST(ReproExpectations, SameUnsplitRefusesASleepingModule) {
    const Library library(healthyTwin());
    std::istringstream script("dsp fx_Good\nblocksize 4\nopen\nset IN 1\nprocess 4 split 1\nexpect-same-unsplit OUT\n");
    std::ostringstream out, err;
    EXPECT_EQ(runScript(library, script, "t.run", out, err), kExitUsage);
    EXPECT_EQ(err.str(), "t.run:6: expect-same-unsplit: the module asked to sleep, so it wrote no samples since; keep "
                         "an input streaming\n");
}

TEST(ReproWriter, WordsReadBackAsWritten) {
    const std::vector<Step> steps = {{"dsp", {{"a module \"x\"", true}}},
                                     {"set", {{"TEXT", true}, {"line\nbreak\ttab \\ back\x01", true}}},
                                     {"set", {{"1", true}, {"-0.5"}}},
                                     {"expect", {{"T", true}, {"", true}}}};
    const std::string text = scenario::writeScenario({"first\nsecond", "reason: \"OUT\""}, steps);
    EXPECT_EQ(linesOf(text)[0], "# first second");
    EXPECT_EQ(readBack(text), steps) << text;
}

// A check that reads the pack's tables says so: it has no drive, and no seed matters.
TEST(ReproWithoutScenario, TableChecksSayTheyDriveNoHalf) {
    const struct {
        const char* module;
        const char* check;
        const char* reason;
    } cases[] = {
        {"fx Spaced", "catalogue-row", "it reads the catalogue row and drives no half"},
        {"fx_AnyKind", "make-module-kinds", "it calls makeModule with kinds that no scenario asks for and drives no half"},
        {"fx_BadDefault", "pin-table-well-formed", "it reads the pin table and drives no half"},
        {"fx_SharedMember", "pin-table-stable",
         "it compares the pin table across queries and instances and drives no half"},
        {"fx_NoGui", "module-halves", "it reads the records makeModule returns and drives no half"},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder("repro_tables");
        std::ostringstream out, err;
        ASSERT_EQ(runTool({"validate", faultyPack(), "--verbose", "--module", c.module, "--include",
                           std::string("^") + c.check + "$", "--repro", folder.path().string()},
                          out, err),
                  kExitExpectationFailed)
            << out.str() << err.str();
        EXPECT_NE(out.str().find(std::string(" [no scenario: ") + c.reason + "; it fails alike with any seed]\n"),
                  std::string::npos)
            << out.str();
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

// What a scenario cannot play is said beside the failure, with the seed that replays it.
TEST(ReproWithoutScenario, GivesTheSeedAlone) {
    const ScratchFolder folder("repro_none");
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"validate", faultyPack(), "--verbose", "--module", "fx_SharedScratch", "--module", "fx_Crash", "--include",
                       "^(instances-at-once|dsp-process-finite-audio)$", "--quick", "--seed", "5", "--repro",
                       folder.path().string()},
                      out, err),
              kExitExpectationFailed)
        << out.str() << err.str();
    EXPECT_NE(out.str().find("the instances share state [no scenario: a scenario cannot play this check's drive; its "
                             "seed 5 replays it (--seed 5)]"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("[no scenario: the process ended inside the check; its seed 5 replays it (--seed 5)]"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace tqhost
