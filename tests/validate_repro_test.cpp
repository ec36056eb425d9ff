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
    // fault has no expectation of its own, every line shows one.
    const char* healthySummary = "1 expectation, 0 failed";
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
                  "the first fflush"}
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
