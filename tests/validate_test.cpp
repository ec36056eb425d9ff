// tqhost validate: the faulty pack's faults are each caught and reported while
// the tool goes on, and our own pack passes every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "host/platform/platform.h"
#include "host/tool/cli.h"
#include "host/scenario/script.h"
#include "host/tool/validate_printer.h"
#include "host_test_support.h"
#include "pack.h"
#include "test_files.h"

namespace tqhost {
namespace {

std::string faultyPack() { return testing::binaryFile("tq_validate_fixture.sem"); }

struct ValidateCase {
    const char* name;
    std::vector<std::string> options;  // after "validate PACK"
    int exitCode;
    std::vector<std::string> expectedOut;  // each found in standard output
    std::string expectedErr;               // found in standard error
    std::string absentOut = "";            // never in standard output, when given
};

void PrintTo(const ValidateCase& c, std::ostream* out) { *out << c.name; }

// The reason of every check the text output of a run under --verbose reports failed (or
// with another `result`) on `module`, by check name (with " #N" under --repeat).
std::map<std::string, std::string> failedChecks(const std::string& out, const std::string& module,
                                                const std::string& result = "failed") {
    std::string prefix = result + " ";
    prefix.resize(8, ' ');
    prefix += module;
    // After the module's column: the check, under --repeat its seed, the seconds and the reason.
    const std::regex columns(R"(^ +(\S+(?: #\d+)?) +(?:seed \d+ +)?\d+\.\d{3} s(?:  (.*))?$)");
    std::map<std::string, std::string> failed;
    std::istringstream lines(out);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string rest = line.substr(prefix.size());
        if (std::regex_match(rest, match, columns)) failed[match[1]] = match[2];
        else ADD_FAILURE() << "not a report line: " << line;
    }
    return failed;
}

class Validate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(Validate, ReportsAndSurvives) {
    const ValidateCase& c = GetParam();
    std::vector<std::string> args = {"validate", faultyPack()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), c.exitCode) << out.str() << err.str();
    for (const std::string& part : c.expectedOut) EXPECT_NE(out.str().find(part), std::string::npos) << part << "\n" << out.str();
    EXPECT_NE(err.str().find(c.expectedErr), std::string::npos) << err.str();
    if (!c.absentOut.empty()) {
        EXPECT_EQ(out.str().find(c.absentOut), std::string::npos) << out.str();
    }
}

// Sanitizer builds count no heap calls: there the allocation check is skipped.
#ifdef TQ_SANITIZE
const ValidateCase kAllocationCase{
    "allocation_in_process", {"--verbose", "--module", "fx_Allocate", "--include", "^dsp-process-no-allocation$"}, kExitOk,
    {"skipped fx_Allocate  dsp-process-no-allocation", "cannot count heap calls"}, ""};
#else
const ValidateCase kAllocationCase{
    "allocation_in_process", {"--verbose", "--module", "fx_Allocate", "--include", "^dsp-process-no-allocation$"},
    kExitExpectationFailed,
    {"failed  fx_Allocate  dsp-process-no-allocation", "1 heap allocation in a process call of 1 frame at 44100 Hz"},
    ""};
#endif

INSTANTIATE_TEST_SUITE_P(
    FaultyPack, Validate,
    ::testing::Values(
        ValidateCase{"well_behaved_module_passes", {"--verbose", "--module", "fx_Good", "--quick"}, kExitOk,
                     {"passed  fx_Good  dsp-process-protocol", "passed  fx_Good  gui-random-changes",
                      "passed  fx_Good  module-unload", " 0 failed"},
                     ""},
        // It sleeps only from its third idle call on: the idle drive's 16 blocks see it.
        ValidateCase{"late_sleeper_passes", {"--verbose", "--module", "fx_LateSleeper", "--strict"}, kExitOk,
                     {"passed  fx_LateSleeper  dsp-sleeps-when-idle", " 0 failed"}, "", "warning"},
        ValidateCase{"crash_at_unload_fails_module_unload",
                     {"--verbose", "--module", "fx_UnloadCrash", "--include", "^(module-halves|module-unload)$"},
                     kExitExpectationFailed,
                     {"passed  fx_UnloadCrash  module-halves", "failed  fx_UnloadCrash  module-unload",
                      "the child process ended (", ") after module-halves, while the pack was unloaded",
                      "2 checks: 1 passed, 1 failed"},
                     ""},
        ValidateCase{"crash_at_unload_in_json",
                     {"--module", "fx_UnloadCrash", "--include", "^(module-halves|module-unload)$", "--json"},
                     kExitExpectationFailed,
                     {"{\"module\":\"fx_UnloadCrash\",\"check\":\"module-unload\",\"result\":\"failed\",",
                      "{\"total\":2,\"passed\":1,\"failed\":1,"},
                     ""},
        // module-unload unloads the pack in a child of its own, also when every check runs in the tool.
        ValidateCase{"unload_is_judged_in_process_too",
                     {"--verbose", "--module", "fx_UnloadCrash", "--isolate", "none", "--include", "^module-unload$"},
                     kExitExpectationFailed,
                     {"failed  fx_UnloadCrash  module-unload", ") after module-halves, while the pack was unloaded"},
                     ""},
        // Without module-unload, the last check before the pack's unload takes the blame.
        ValidateCase{"bad_end_of_the_child_fails_its_last_check",
                     {"--verbose", "--module", "fx_UnloadExit", "--include", "^(module-halves|dsp-lifecycle)$"},
                     kExitExpectationFailed,
                     {"passed  fx_UnloadExit  module-halves", "failed  fx_UnloadExit  dsp-lifecycle",
                      "the child process ended (exit status 3) after the check, while the pack was unloaded"},
                     ""},
        // The quick grid keeps 768 kHz, the highest rate, where fx_PastStamp's fault is.
        ValidateCase{"quick_grid_keeps_the_highest_rate",
                     {"--verbose", "--module", "fx_PastStamp", "--quick", "--include", "^dsp-process-protocol$"},
                     kExitExpectationFailed, {"failed  fx_PastStamp  dsp-process-protocol", "at 768000 Hz"}, ""},
        ValidateCase{"quick_grid_keeps_the_lowest_rate",
                     {"--verbose", "--module", "fx_NaNAt8k", "--quick", "--include", "^dsp-process-finite-audio$"},
                     kExitExpectationFailed, {"failed  fx_NaNAt8k  dsp-process-finite-audio", "is nan at 8000 Hz"}, ""},
        // Over budget is a warning, which fails the run only under --strict; in
        // JSON its result is "warning" and the totals count it apart.
        ValidateCase{"slow_module_warns",
                     {"--verbose", "--module", "fx_Slow", "--quick", "--include", "^dsp-real-time-budget$"}, kExitOk,
                     {"warning fx_Slow  dsp-real-time-budget  ", " over the real-time budget, the most at ",
                      "1 check: 0 passed, 0 failed, 0 skipped, 1 warning in "},
                     ""},
        // A pass shows the heaviest rate and block size with its figures.
        ValidateCase{"budget_figures_of_a_pass",
                     {"--verbose", "--module", "fx_Good", "--quick", "--include", "^dsp-real-time-budget$", "--strict"}, kExitOk,
                     {"passed  fx_Good  dsp-real-time-budget  ", "  the heaviest at ", " Hz, block size ", ": median ",
                      " µs a block, worst ", " µs, budget "},
                     ""},
        ValidateCase{"slow_module_fails_a_strict_run",
                     {"--verbose", "--module", "fx_Slow", "--quick", "--include", "^(catalogue-row|dsp-real-time-budget)$",
                      "--strict", "--only-failed"},
                     kExitExpectationFailed, {"warning fx_Slow  dsp-real-time-budget  "}, "", "passed  fx_Slow"},
        ValidateCase{"slow_module_warns_in_json",
                     {"--module", "fx_Slow", "--quick", "--include", "^dsp-real-time-budget$", "--json"}, kExitOk,
                     {"\"check\":\"dsp-real-time-budget\",\"result\":\"warning\",",
                      "{\"total\":1,\"passed\":0,\"failed\":0,\"skipped\":0,\"warnings\":1,"},
                     ""},
        ValidateCase{"crash_fails_one_check_and_the_next_runs",
                     {"--verbose", "--module", "fx_Crash", "--include", "^(dsp-process-protocol|gui-random-changes)$"},
                     kExitExpectationFailed,
                     {"failed  fx_Crash  dsp-process-protocol", "the child process ended (", ") inside the check",
                      "passed  fx_Crash  gui-random-changes", "2 checks: 1 passed, 1 failed, 0 skipped"},
                     ""},
        ValidateCase{"each_check_in_its_own_child",
                     {"--verbose", "--module", "fx_Crash", "--isolate", "test", "--include",
                      "^(dsp-process-protocol|dsp-process-finite-audio|catalogue-row)$"},
                     kExitExpectationFailed,
                     {"passed  fx_Crash  catalogue-row", "failed  fx_Crash  dsp-process-finite-audio",
                      "failed  fx_Crash  dsp-process-protocol", "3 checks: 1 passed, 2 failed"},
                     ""},
        ValidateCase{"hang_is_killed_after_the_time_out",
                     {"--verbose", "--module", "fx_Hang", "--include", "^dsp-process-protocol$", "--timeout-ms", "3000"},
                     kExitExpectationFailed,
                     {"failed  fx_Hang  dsp-process-protocol", "the check did not end: killed after 3000 ms"}, ""},
        kAllocationCase,
        ValidateCase{"nan_output",
                     {"--verbose", "--module", "fx_NaN", "--include", "^dsp-process-finite-audio$"},
                     kExitExpectationFailed,
                     {"failed  fx_NaN  dsp-process-finite-audio",
                      "\"OUT\" sample 0 is nan at 44100 Hz, block size 1, clock 0, from finite inputs"},
                     ""},
        ValidateCase{"in_process_for_a_debugger",
                     {"--verbose", "--module", "fx_NaN", "--isolate", "none", "--include", "^dsp-process-finite-audio$"},
                     kExitExpectationFailed, {"failed  fx_NaN  dsp-process-finite-audio", "\"OUT\" sample 0 is nan"}, ""},
        ValidateCase{"unknown_isolation", {"--isolate", "thread"}, kExitUsage, {}, "--isolate takes module, test or none"},
        ValidateCase{"baseline_with_list", {"--list", "--baseline", "known.json"}, kExitUsage, {},
                     "--baseline judges the results of a run; --list runs no check"},
        // By default a module is one line with its counts, and each check that
        // did not simply pass one more, with its reason.
        ValidateCase{"default_report_spells_out_the_failure",
                     {"--module", "fx_NaN", "--include", "^(catalogue-row|dsp-process-finite-audio)$"},
                     kExitExpectationFailed,
                     {": seed ", ", 1 module, 2 checks each\nfx_NaN  1 passed, 1 failed in ",
                      " s\n  failed   dsp-process-finite-audio  \"OUT\" sample 0 is nan at 44100 Hz, block size 1, clock 0, "
                      "from finite inputs\n2 checks: 1 passed, 1 failed, 0 skipped in "},
                     "", "catalogue-row"},
        ValidateCase{"default_report_under_repeat",
                     {"--module", "fx_NaN", "--include", "^dsp-process-finite-audio$", "--repeat", "2", "--seed", "1"},
                     kExitExpectationFailed,
                     {"\nfx_NaN  0 passed, 2 failed in ",
                      "\n  failed   dsp-process-finite-audio #1  seed 1           \"OUT\" sample 0 is nan at ",
                      "\n  failed   dsp-process-finite-audio #2  seed 2654435770  \"OUT\" sample 0 is nan at "},
                     ""},
        ValidateCase{"only_failed_hides_clean_modules",
                     {"--module", "fx_Good", "--module", "fx_NaN", "--include", "^catalogue-row$", "--only-failed"},
                     kExitOk, {"2 checks: 2 passed, 0 failed, 0 skipped in "}, "", "fx_"},
        ValidateCase{"only_failed_hides_the_rest",
                     {"--verbose", "--module", "fx_NaN", "--include", "^(catalogue-row|dsp-process-finite-audio)$", "--only-failed"},
                     kExitExpectationFailed, {"failed  fx_NaN  dsp-process-finite-audio", "2 checks: 1 passed, 1 failed"},
                     "", "passed  fx_NaN"},
        ValidateCase{"json_and_seed",
                     {"--module", "fx_Good", "--include", "^catalogue-row$", "--json", "--seed", "5"}, kExitOk,
                     {"\"seed\":5", "{\"module\":\"fx_Good\",\"check\":\"catalogue-row\",\"result\":\"passed\",\"seconds\":",
                      "{\"total\":1,\"passed\":1,\"failed\":0,\"skipped\":0,"},
                     ""},
        // Each repetition shows its seed: the first the run's, the next ones 0x9E3779B9 apart.
        ValidateCase{"repeat_and_module_by_index",
                     {"--verbose", "--module", "0", "--include", "^catalogue-row$", "--repeat", "2", "--seed", "1"}, kExitOk,
                     {"seed 1, 1 module, 1 check each, 2 times, each with the seed shown\n",
                      "passed  fx_Good  catalogue-row #1  seed 1           ",
                      "passed  fx_Good  catalogue-row #2  seed 2654435770  ", "2 checks: 2 passed", "(seed 1)"},
                     ""},
        ValidateCase{"repeat_in_json",
                     {"--module", "0", "--include", "^catalogue-row$", "--repeat", "2", "--seed", "4294967295", "--json"},
                     kExitOk,
                     {"\"check\":\"catalogue-row\",\"repetition\":1,\"seed\":4294967295,\"result\":\"passed\"",
                      "\"check\":\"catalogue-row\",\"repetition\":2,\"seed\":2654435768,\"result\":\"passed\""},
                     ""},
        ValidateCase{"one_module_one_check",
                     {"--module", "fx_Good", "--include", "^catalogue-row$", "--seed", "3"}, kExitOk,
                     {": seed 3, 1 module, 1 check each\n", "\n1 check: 1 passed, 0 failed, 0 skipped in "}, ""},
        ValidateCase{"list_of_checks", {"--list"}, kExitOk,
                     {"module-halves ", "dsp-process-no-allocation ", "gui-ticks-consistent ", "instances-independent ",
                      "instances-at-once ", "processor-state-kept ", "unusual-host-states ", "dsp-no-system-calls ", "dsp-real-time-budget ", "heap-over-cycles ",
                      "dsp-scheduled-calls-delivered ", "module-unload "},
                     ""},
        ValidateCase{"list_of_checks_in_json", {"--list", "--json"}, kExitOk,
                     {"[{\"name\":\"module-halves\",\"proves\":\"makeModule creates", "},{\"name\":\"module-unload\",\"proves\":\""},
                     ""},
        ValidateCase{"bad_repeat", {"--repeat", "0"}, kExitUsage, {}, "\"0\" is out of range (--repeat: 1 to 1000)"},
        ValidateCase{"bad_jobs", {"--jobs", "0"}, kExitUsage, {}, "\"0\" is out of range (--jobs: 1 to 1024)"},
        ValidateCase{"junit_file_that_cannot_be_written",
                     {"--module", "fx_Good", "--junit", "no-such-folder/results.xml"}, kExitUsage, {},
                     "cannot write no-such-folder/results.xml: "},
        ValidateCase{"unknown_option", {"--frobnicate"}, kExitUsage, {}, "unknown option --frobnicate"},
        ValidateCase{"unknown_module", {"--module", "fx_Nothing"}, kExitUsage, {}, "no module \"fx_Nothing\""},
        ValidateCase{"no_check_selected", {"--include", "^nothing$"}, kExitUsage, {}, "no check matches"}),
    [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

// Faults that more than one check sees: a fault at DM_OPEN fails every
// check that opens the DSP half, and the record fx_AnyKind makes for kind 0
// cannot be closed, so a sanitizer build reports it leaked when the process ends.
ValidateCase breaks(const char* name, const char* module, const char* check, const char* reason) {
    return {name, {"--verbose", "--module", module, "--include", std::string("^") + check + "$"}, kExitExpectationFailed,
            {std::string("failed  ") + module + "  " + check + "  ", reason}, ""};
}

INSTANTIATE_TEST_SUITE_P(
    CheckCanFail, Validate,
    ::testing::Values(breaks("dsp_lifecycle", "fx_OpenFault", "dsp-lifecycle",
                             "round 1: HM_PIN_BUFFER: DSP pin 99 does not exist"),
                      breaks("make_module_kinds", "fx_AnyKind", "make-module-kinds",
                             "kind 0) returned a record; only kinds 1 (DSP) and 2 (GUI) make an instance")),
    [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

// Each check and each promise of the battery has a module of the faulty
// pack that breaks it where only that check looks: the whole battery on that
// module fails that check and passes or skips every other.
struct CaughtCase {
    const char* module;
    const char* check;   // the one check that must fail
    const char* reason;  // found in its reason
    std::vector<std::string> options = {};  // after "validate PACK --module MODULE"
    const char* result = "failed";  // or "warning", which fails the run under --strict
};

void PrintTo(const CaughtCase& c, std::ostream* out) { *out << c.module; }

std::string caughtCaseName(const ::testing::TestParamInfo<CaughtCase>& info) {
    std::string name = info.param.module;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

class CaughtOnlyByItsCheck : public ::testing::TestWithParam<CaughtCase> {};

TEST_P(CaughtOnlyByItsCheck, EveryOtherCheckPasses) {
    const CaughtCase& c = GetParam();
    std::vector<std::string> args = {"validate", faultyPack(), "--verbose", "--module", c.module};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
    const std::map<std::string, std::string> failed = failedChecks(out.str(), c.module, c.result);
    std::vector<std::string> names;
    for (const char* result : {"failed", "warning"})
        for (const auto& [name, reason] : failedChecks(out.str(), c.module, result)) names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{c.check}) << out.str();
    const auto caught = failed.find(c.check);
    ASSERT_NE(caught, failed.end()) << out.str();
    EXPECT_NE(caught->second.find(c.reason), std::string::npos) << caught->second;
}

INSTANTIATE_TEST_SUITE_P(
    FaultyPack, CaughtOnlyByItsCheck,
    ::testing::Values(
        CaughtCase{"fx Spaced", "catalogue-row", "the id \"fx Spaced\" holds a space"},
        CaughtCase{"fx_BadDefault", "pin-table-well-formed",
                   "pin 2 \"GAIN\" (DT_REAL) has the default \"one\", which is not a number"},
        CaughtCase{"fx_SharedMember", "pin-table-stable",
                   "pin 2 \"GAIN\" is bound to the same member address in two instances"},
        CaughtCase{"fx_NoGui", "module-halves", "the GUI half: makeModule returned null"},
        CaughtCase{"fx_BadStatus", "dsp-process-protocol",
                   "HM_PIN_STATUS with the unknown status 7 on DSP pin 1 at 44100 Hz"},
        CaughtCase{"fx_Insomniac", "dsp-sleeps-when-idle", "the module neither asked to sleep nor scheduled an event"},
        CaughtCase{"fx_BadGuiWrite", "gui-random-changes", "GH_SET_PIN_VALUE: no GUI pin 99"},
        CaughtCase{"fx_TicksLeftOn", "gui-ticks-consistent", "the GUI half was closed with ticks still on"},
        CaughtCase{"fx_Infinite", "dsp-process-finite-audio",
                   "\"OUT\" sample 0 is inf at 44100 Hz, block size 1, clock 0, from finite inputs"},
        CaughtCase{"fx_Oversized", "dsp-process-oversized-call",
                   "with calls of 1024 frames after DM_SET_BLOCK_SIZE 64: \"OUT\" sample "},
        CaughtCase{"fx_PastStamp", "dsp-process-protocol",
                   "HM_PIN_STATUS stamped 4294967295, before the clock 0, on DSP pin 1 at 192000 Hz"},
        // Each check in a child of its own: only the hundred rounds of
        // dsp-lifecycle open the module 81 times.
        CaughtCase{"fx_PoolOf80", "dsp-lifecycle", "round 81: HM_PIN_BUFFER: DSP pin 99 does not exist",
                   {"--isolate", "test"}},
        CaughtCase{"fx_EchoFault", "gui-random-changes",
                   "with immediate echo, ticks sent: GH_SET_PIN_VALUE: no GUI pin 99"},
        CaughtCase{"fx_TickFault", "gui-ticks-consistent",
                   "GH_SET_TICKS with index 2 (1 starts ticks, 0 stops them) with no echo, ticks sent"},
        CaughtCase{"fx_UnloadExit", "module-unload",
                   "the child process ended (exit status 3) after module-halves, while the pack was unloaded"},
        CaughtCase{"fx_StaticPanel", "instances-independent",
                   "the GUI half driven in turn with a second instance differs from the same drive alone"},
        CaughtCase{"fx_SharedScratch", "instances-at-once",
                   "the DSP half processing on its own thread beside 3 other instances and the GUI halves differs"},
        CaughtCase{"fx_FlushLeftOn", "processor-state-kept", "MXCSR 0x1F80 became 0x9F80 (flush-to-zero set)"},
        CaughtCase{"fx_DenormalDivisor", "unusual-host-states",
                   "with flush-to-zero and denormals-are-zero set, the DSP half: \"OUT\" gave "},
        CaughtCase{"fx_NaNAt8k", "dsp-process-finite-audio", "\"OUT\" sample 0 is nan at 8000 Hz, block size 1"},
        CaughtCase{"fx_NaNAtFraction", "dsp-process-finite-audio",
                   "\"OUT\" sample 0 is nan at 44100.5 Hz, block size 1"},
        // What breaks the drives' own settings: only the first instance
        // compared, one seed for both instances, a GUI drive's clock started
        // at 0, an x87 control word not compared, a scheduled-call drive that
        // stops at the first delivery, an exception on an audio thread of
        // instances-at-once not thrown again once the threads have ended.
        CaughtCase{"fx_SecondPanel", "instances-independent",
                   "the GUI half driven in turn with a second instance differs from the same drive alone from step 0 on"},
        CaughtCase{"fx_ThreadGain", "instances-independent",
                   "the DSP half driven in turn with a second instance differs from the same drive alone from clock "},
        CaughtCase{"fx_LateClock", "gui-random-changes", "GH_SET_PIN_VALUE: no GUI pin 99"},
        CaughtCase{"fx_X87Left", "processor-state-kept",
                   "left the processor state changed: the x87 control word 0x"},
        CaughtCase{"fx_SecondCallFault", "dsp-scheduled-calls-delivered",
                   "at clock 357248, after a scheduled call was delivered: HM_PIN_BUFFER: DSP pin 99 does not exist"},
        // Linux: "the host gave up: ..."; in the Windows build the exception
        // cannot unwind out of the pack's DLL and ends the child there.
        CaughtCase{"fx_ThrowsAtCloseElsewhere", "instances-at-once",
                   "DM_CLOSE on a thread that made no more DSP halves than it closed"},
        // Slow in every call, it ends each check of the whole battery within
        // the default time-out (10 s), also in a sanitizer build on two busy
        // cores: none of them is a time-out.
        CaughtCase{"fx_Slow", "dsp-real-time-budget",
                   "over the real-time budget, the most at 768000 Hz, block size 1: median ",
                   {"--strict"}, "warning"},
        CaughtCase{"fx_LateCallFault", "dsp-scheduled-calls-delivered",
                   "at clock 352832, after a scheduled call was delivered: HM_PIN_BUFFER: DSP pin 99 does not exist"},
        CaughtCase{"fx_PerCallSmoothing", "dsp-block-split-invariant",
                   "with blocks of 16 frames at 44100 Hz cut into calls at random points, pin 1 \"OUT\" at clock "}),
    caughtCaseName);

#ifndef TQ_SANITIZE
// Sanitizer builds watch no heap or system calls (and report the leaks at
// exit): there dsp-no-system-calls and heap-over-cycles are skipped.
INSTANTIATE_TEST_SUITE_P(
    WatchedBuild, CaughtOnlyByItsCheck,
    ::testing::Values(
        CaughtCase{"fx_SystemCall", "dsp-no-system-calls",
                   "fflush called in a process call of 1 frame at 44100 Hz, block size 1, clock 0"},
        CaughtCase{"fx_DspLeak", "heap-over-cycles",
                   "the DSP half keeps heap memory every cycle of create, start, close and delete: "},
        CaughtCase{"fx_GuiLeak", "heap-over-cycles",
                   "the GUI half keeps heap memory every cycle of create, start, close and delete: "}),
    caughtCaseName);
#endif

#ifdef _WIN32
// Only the 32-bit Windows ABI lets a host call with the stack aligned to 4
// bytes, so only there does unusual-host-states misalign it.
INSTANTIATE_TEST_SUITE_P(WindowsAbi, CaughtOnlyByItsCheck,
                         ::testing::Values(CaughtCase{"fx_AlignedStack", "unusual-host-states",
                                                      "the child process ended (exception 0xC0000005"}),
                         caughtCaseName);
#endif

// The reasons of the checks a run of dsp-process-finite-audio on fx_RareNaN
// failed: where its rare NaN was found shows which inputs a seed drew.
std::map<std::string, std::string> rareNaNFailures(std::vector<std::string> options) {
    std::vector<std::string> args = {"validate", faultyPack(), "--verbose", "--module", "fx_RareNaN", "--include",
                                     "^dsp-process-finite-audio$", "--only-failed"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
    return failedChecks(out.str(), "fx_RareNaN");
}

// The same seed finds the same rare input again; another seed other inputs.
// The filters are matched in time that no pattern makes explode: a nested
// repetition once kept the tool busy for hours. The tool runs as a child,
// so that a hang fails the case at its time-out.
TEST(ValidateFilters, NoPatternHangsTheMatch) {
    const struct {
        const char* pattern;
        int exitCode;
        const char* expected;  // in standard error, or in standard output for a run
    } cases[] = {
        {"([a-z-]*)*X", kExitUsage, "no check matches the --include and --exclude patterns"},
        {"(?=([a-z-]*)*X)", kExitUsage, "no check matches the --include and --exclude patterns"},
        {"^(c|[a-z-]*)*ue-row$", kExitOk, "1 check: 1 passed"},
        {"(a)\\1", kExitUsage, "--include: \"(a)\\\\1\" holds a back-reference, which the filters do not take"},
    };
    for (const auto& c : cases) {
        const ChildRun run =
            runChild({toolExecutable(), "validate", faultyPack(), "--module", "fx_Good", "--include", c.pattern}, 10000, "");
        EXPECT_TRUE(run.exited && run.exitCode == c.exitCode) << c.pattern << ": " << run.ending << "\n" << run.err;
        EXPECT_NE((c.exitCode == kExitOk ? run.out : run.err).find(c.expected), std::string::npos)
            << c.pattern << ": " << run.out << run.err;
    }
}

TEST(ValidateSeed, TheSameSeedGivesTheSameRun) {
    const std::string first = rareNaNFailures({"--seed", "11"})["dsp-process-finite-audio"];
    EXPECT_NE(first.find("\"OUT\" sample 0 is nan at "), std::string::npos) << first;
    EXPECT_EQ(rareNaNFailures({"--seed", "11"})["dsp-process-finite-audio"], first);
    EXPECT_NE(rareNaNFailures({"--seed", "12"})["dsp-process-finite-audio"], first);
}

// Under --repeat every repetition draws inputs of its own: each finds the rare NaN elsewhere.
TEST(ValidateSeed, EachRepetitionHasASeedOfItsOwn) {
    const std::map<std::string, std::string> failed = rareNaNFailures({"--seed", "11", "--repeat", "3"});
    std::set<std::string> places;
    for (const char* repetition : {" #1", " #2", " #3"}) {
        const auto found = failed.find(std::string("dsp-process-finite-audio") + repetition);
        ASSERT_NE(found, failed.end()) << repetition;
        EXPECT_NE(found->second.find(" is nan at "), std::string::npos) << found->second;
        places.insert(found->second);
    }
    EXPECT_EQ(places.size(), 3u);
}

// The seed shown for a repetition replays it alone: the same rare input is found again.
TEST(ValidateSeed, TheSeedShownForARepetitionReplaysIt) {
    std::vector<std::string> args = {"validate", faultyPack(), "--module", "fx_RareNaN", "--include",
                                     "^dsp-process-finite-audio$", "--seed", "11", "--repeat", "3", "--json"};
    std::ostringstream out, err;
    ASSERT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
    std::istringstream lines(out.str());
    int repetitions = 0;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json report = nlohmann::json::parse(line);
        if (!report.contains("repetition")) continue;
        ++repetitions;
        const std::string seed = std::to_string(report["seed"].get<uint32_t>());
        EXPECT_EQ(rareNaNFailures({"--seed", seed})["dsp-process-finite-audio"], report["message"].get<std::string>())
            << "repetition " << report["repetition"] << ", seed " << seed;
    }
    EXPECT_EQ(repetitions, 3);
}

// Every report line has its columns where the others have them: the check
// names start, and the seconds end, at one place, whatever the names' lengths.
TEST(ValidateReport, ColumnsAlign) {
    std::ostringstream out, err;
    runTool({"validate", faultyPack(), "--verbose", "--module", "fx_Good", "--module", "fx_UnloadCrash", "--include",
             "^(catalogue-row|module-halves|dsp-process-finite-audio)$", "--repeat", "2", "--seed", "9"},
            out, err);
    const std::regex check("catalogue-row|module-halves|dsp-process-finite-audio");
    std::set<size_t> checkStarts, secondsEnds;
    int reports = 0;
    std::smatch match;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("passed ", 0) != 0 && line.rfind("failed ", 0) != 0 && line.rfind("skipped ", 0) != 0) continue;
        ++reports;
        ASSERT_TRUE(std::regex_search(line, match, check)) << line;
        checkStarts.insert(static_cast<size_t>(match.position(0)));
        secondsEnds.insert(line.find(" s", line.find("seed ")) + 2);
    }
    EXPECT_EQ(reports, 2 * 3 * 2) << out.str();
    EXPECT_EQ(checkStarts.size(), 1u) << out.str();
    EXPECT_EQ(secondsEnds.size(), 1u) << out.str();
}

std::string validateFixture(std::vector<std::string> options) {
    std::vector<std::string> args = {"validate", faultyPack(), "--seed", "7"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
    return out.str();
}

// Modules validated at once, a crashing one among them, are reported as one
// after the other are: in catalogue order, with the same results.
TEST(ValidateJobs, ParallelModulesKeepTheCatalogueOrder) {
    const std::vector<std::string> options = {"--verbose", "--include",
                                              "^(catalogue-row|dsp-process-protocol|module-unload)$", "--timeout-ms", "3000"};
    auto withJobs = [&](const char* jobs) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--jobs", jobs});
        // Times, and the process ids in a sanitizer's report, differ from run to run.
        return std::regex_replace(validateFixture(args), std::regex(R"([0-9.]+ s\b|==[0-9]+==)"), "");
    };
    const std::string serial = withJobs("1");
    EXPECT_TRUE(std::regex_search(serial, std::regex("failed +fx_Crash +dsp-process-protocol"))) << serial;
    EXPECT_EQ(withJobs("8"), serial);
}

// --junit writes a test case per module and check, a failure or a skipping with its reason.
TEST(ValidateJUnit, OneTestCasePerModuleAndCheck) {
    const std::string file = testing::binaryFile("validate_test_results.xml");
    validateFixture({"--module", "fx_NaN", "--module", "fx_NoGui", "--include",
                     "^(catalogue-row|dsp-process-finite-audio|gui-lifecycle)$", "--junit", file});
    std::ifstream in(file, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites ",
             "tests=\"6\" failures=\"1\" errors=\"0\" skipped=\"1\"",
             "<testsuite name=\"fx_NaN\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"0\"",
             "<property name=\"seed\" value=\"7\"/>",
             "<testcase classname=\"fx_NaN\" name=\"catalogue-row\" time=\"",
             "<testcase classname=\"fx_NaN\" name=\"dsp-process-finite-audio\" time=\"",
             "<failure message=\"&quot;OUT&quot; sample 0 is nan at 44100 Hz",
             "<testcase classname=\"fx_NoGui\" name=\"gui-lifecycle\" time=\"",
             "<skipped message=\"the half cannot be created (see module-halves): ",
             "</testsuite>\n</testsuites>\n"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
    EXPECT_EQ(xml.find("<failure", xml.find("fx_NoGui")), std::string::npos) << xml;
}

// A warning is a passing test case that shows its figures.
TEST(ValidateJUnit, AWarningPassesWithItsFigures) {
    const std::string file = testing::binaryFile("validate_test_warning.xml");
    std::ostringstream out, err;
    EXPECT_EQ(runTool({"validate", faultyPack(), "--module", "fx_Slow", "--quick", "--include",
                       "^dsp-real-time-budget$", "--junit", file},
                      out, err),
              kExitOk)
        << out.str() << err.str();
    std::ifstream in(file, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\"",
                             "<testcase classname=\"fx_Slow\" name=\"dsp-real-time-budget\" time=\"",
                             "\">\n      <system-out>warning: ", " over the real-time budget, the most at ",
                             "</system-out>\n    </testcase>\n"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

// The checks that did not simply pass, as (module, outcome, check, reason),
// and each module's counts, read from the default report or, `verbose`,
// from the line per check.
struct NotPassed {
    std::set<std::tuple<std::string, std::string, std::string, std::string>> checks;
    std::map<std::string, std::map<std::string, int>> counts;  // by module and outcome
    std::string totals;                                          // the last line, without its seconds
};

// A reason without the process ids a sanitizer's report of a crashed child
// holds ("==801=="), which differ from run to run.
std::string withoutProcessIds(const std::string& reason) {
    return std::regex_replace(reason, std::regex("==[0-9]+=="), "==PID==");
}

NotPassed notPassed(const std::string& out, bool verbose) {
    const std::regex perCheck(R"(^(passed|failed|warning|known|stale|skipped) +(\S+) +(\S+) +\d+\.\d{3} s(?:  (.*))?$)");
    const std::regex moduleLine(R"(^(\S+) +(\d+) passed((?:, \d+ (?:failed|warning|known|stale|skipped))*) in \d+\.\d{3} s$)");
    const std::regex moduleCount(R"(, (\d+) (\w+))");
    const std::regex checkLine(R"(^  (failed|warning|known|stale|skipped) +(\S+) +(.*)$)");
    NotPassed seen;
    std::string module;
    std::istringstream lines(out);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("tqhost validate ", 0) == 0) continue;
        if (std::regex_search(line, std::regex(R"(^\d+ checks?: )"))) {
            seen.totals = std::regex_replace(line, std::regex(R"( in \d+\.\d{3} s)"), "");
        } else if (verbose && std::regex_match(line, match, perCheck)) {
            seen.counts[match[2]]["passed"] += 0;  // as the module's line, which always has it
            ++seen.counts[match[2]][match[1]];
            if (match[1] != "passed") seen.checks.insert({match[2], match[1], match[3], withoutProcessIds(match[4])});
        } else if (!verbose && std::regex_match(line, match, moduleLine)) {
            module = match[1];
            seen.counts[module]["passed"] = std::stoi(match[2]);
            const std::string rest = match[3];
            for (std::sregex_iterator count(rest.begin(), rest.end(), moduleCount), end; count != end; ++count)
                seen.counts[module][(*count)[2]] = std::stoi((*count)[1]);
        } else if (!verbose && !module.empty() && std::regex_match(line, match, checkLine)) {
            seen.checks.insert({module, match[1], match[2], withoutProcessIds(match[3])});
        } else {
            ADD_FAILURE() << "not a report line: " << line;
        }
    }
    return seen;
}

// The default report names every check the line per check shows failed,
// warned, known, stale or skipped, with the same reason, and each module's
// counts are those of its checks.
TEST(ValidateReport, TheDefaultReportSpellsOutWhatIsNotAPass) {
    const ScratchFolder folder("validate_default_report");
    const std::string baseline = folder.file("known.json");
    std::ofstream(baseline) << R"([{"module": "fx_NaN", "check": "dsp-process-finite-audio", "reason": "fixed in 2.1"},
                                 {"module": "fx_Good", "check": "catalogue-row", "reason": "fixed in 2.0"}])";
    auto report = [&](bool verbose) {
        std::vector<std::string> args = {"validate", faultyPack(), "--seed", "7", "--quick", "--baseline", baseline,
                                         "--exclude", "^dsp-real-time-budget$", "--jobs", "2"};
        for (const char* module : {"fx_Good", "fx_NaN", "fx_NoGui", "fx_UnloadCrash", "fx_Infinite"})
            args.insert(args.end(), {"--module", module});
        if (verbose) args.push_back("--verbose");
        std::ostringstream out, err;
        EXPECT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
        return notPassed(out.str(), verbose);
    };
    const NotPassed byModule = report(false), byCheck = report(true);
    EXPECT_EQ(byModule.checks, byCheck.checks);
    EXPECT_EQ(byModule.counts, byCheck.counts);
    EXPECT_EQ(byModule.totals, byCheck.totals);
    EXPECT_EQ(byModule.counts.size(), 5u);
    for (const char* outcome : {"failed", "known", "stale", "skipped"}) {
        EXPECT_TRUE(std::any_of(byModule.checks.begin(), byModule.checks.end(),
                                [&](const auto& check) { return std::get<1>(check) == outcome; }))
            << outcome;
    }
}

// The printer writes a module once its last check is in (the next module
// may take long), and a failure's scenario file on a line of its own.
Report checked(std::string module, std::string check, Outcome outcome, double seconds, std::string message = "",
               std::string replay = "") {
    Report report;
    report.module = std::move(module);
    report.item.check = std::move(check);
    report.outcome = outcome;
    report.seconds = seconds;
    report.message = std::move(message);
    report.replay = std::move(replay);
    return report;
}

TEST(ValidateReport, AModuleIsWrittenWhenItsChecksAreDone) {
    std::ostringstream out;
    Printer printer(PrintOptions{}, out);
    printer.start("pack.sem", 3, {"fx_A", "fx_Long"}, {"check-one", "check-two"});
    printer.add(checked("fx_A", "check-one", Outcome::Passed, 0.25));
    EXPECT_EQ(out.str().find("fx_A"), std::string::npos) << out.str();
    printer.add(checked("fx_A", "check-two", Outcome::Failed, 0.5, "it broke", "scenario repro/fx_A.check-two.run"));
    EXPECT_NE(out.str().find("\nfx_A     1 passed, 1 failed in 0.750 s\n"
                             "  failed   check-two  it broke\n"
                             "                      scenario repro/fx_A.check-two.run\n"),
              std::string::npos)
        << out.str();
    printer.add(checked("fx_Long", "check-one", Outcome::Passed, 0.0));
    printer.add(checked("fx_Long", "check-two", Outcome::Passed, 0.0));
    EXPECT_EQ(printer.finish(1.0), kExitExpectationFailed);
    EXPECT_NE(out.str().find("\nfx_Long  2 passed in 0.000 s\n4 checks: 3 passed, 1 failed"), std::string::npos)
        << out.str();
}

struct BaselineCase {
    const char* name;
    const char* baseline;              // the file's text
    std::vector<std::string> options;  // after "validate PACK --seed 7 --baseline FILE"
    int exitCode;
    std::vector<std::string> expectedOut;  // each in standard output
    std::string error = "";                // all of standard error after "tqhost: " and the file's name
};

void PrintTo(const BaselineCase& c, std::ostream* out) { *out << c.name; }

class ValidateBaseline : public ::testing::TestWithParam<BaselineCase> {};

TEST_P(ValidateBaseline, JudgesTheRun) {
    const BaselineCase& c = GetParam();
    const ScratchFolder folder(std::string("validate_baseline_") + c.name);
    const std::string file = folder.file("known.json");
    std::ofstream(file, std::ios::binary) << c.baseline;
    std::vector<std::string> args = {"validate", faultyPack(), "--seed", "7", "--baseline", file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), c.exitCode) << out.str() << err.str();
    for (const std::string& part : c.expectedOut) EXPECT_NE(out.str().find(part), std::string::npos) << part << "\n" << out.str();
    if (!c.error.empty()) {
        EXPECT_EQ(err.str(), "tqhost: " + file + c.error + "\n");
        EXPECT_EQ(out.str(), "");
    }
}

const char* const kNaNKnown =
    R"([{"module": "fx_NaN", "check": "dsp-process-finite-audio", "reason": "divides by zero until 2.1"}])";
const char* const kGoodKnown = R"([{"module": "fx_Good", "check": "catalogue-row", "reason": "thought broken"}])";
const char* const kBothKnown =
    R"([{"module": "fx_NaN", "check": "dsp-process-finite-audio", "reason": "divides by zero until 2.1"},
        {"module": "fx_Good", "check": "catalogue-row", "reason": "thought broken"}])";
const std::vector<std::string> kNaNChecks = {"--module", "fx_NaN", "--include", "^(catalogue-row|dsp-process-finite-audio)$"};

std::vector<std::string> plus(std::vector<std::string> options, std::initializer_list<std::string> more) {
    options.insert(options.end(), more);
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    FaultyPack, ValidateBaseline,
    ::testing::Values(
        BaselineCase{"listed_failure_is_known", kNaNKnown, kNaNChecks, kExitOk,
                     {"fx_NaN  1 passed, 1 known in ",
                      "\n  known    dsp-process-finite-audio  divides by zero until 2.1 (the check: \"OUT\" sample 0 is "
                      "nan at 44100 Hz",
                      "\n2 checks: 1 passed, 0 failed, 0 skipped, 1 known in "}},
        BaselineCase{"known_failure_passes_a_strict_run", kNaNKnown, plus(kNaNChecks, {"--strict"}), kExitOk,
                     {"1 known in "}},
        BaselineCase{"unlisted_failure_still_fails", kNaNKnown, plus(kNaNChecks, {"--module", "fx_Infinite"}),
                     kExitExpectationFailed,
                     {"  known    dsp-process-finite-audio  divides by zero until 2.1 (the check: ",
                      "fx_Infinite  1 passed, 1 failed in ", "  failed   dsp-process-finite-audio  \"OUT\" sample 0 is inf"}},
        BaselineCase{"listed_pass_is_stale", kGoodKnown, {"--module", "fx_Good", "--include", "^catalogue-row$"},
                     kExitOk,
                     {"fx_Good  0 passed, 1 stale in ",
                      "\n  stale    catalogue-row  listed as known (thought broken), but the check passed: take it out "
                      "of the baseline\n",
                      "\n1 check: 0 passed, 0 failed, 0 skipped, 1 stale in "}},
        BaselineCase{"stale_entry_fails_a_strict_run", kGoodKnown,
                     {"--module", "fx_Good", "--include", "^catalogue-row$", "--strict", "--only-failed"},
                     kExitExpectationFailed, {"  stale    catalogue-row  listed as known (thought broken)"}},
        // A warning listed is known too: it fails no strict run.
        BaselineCase{"listed_warning_is_known",
                     R"([{"module": "fx_Slow", "check": "dsp-real-time-budget", "reason": "slow on purpose"}])",
                     {"--module", "fx_Slow", "--quick", "--include", "^dsp-real-time-budget$", "--strict"}, kExitOk,
                     {"  known    dsp-real-time-budget  slow on purpose (the check: ", " over the real-time budget"}},
        BaselineCase{"entry_for_a_module_not_validated", kNaNKnown, {"--module", "fx_Good", "--include", "^catalogue-row$"},
                     kExitOk, {"fx_Good  1 passed in "}},
        BaselineCase{"known_and_stale_in_json", kBothKnown,
                     plus(kNaNChecks, {"--module", "fx_Good", "--json"}), kExitOk,
                     {"{\"module\":\"fx_NaN\",\"check\":\"dsp-process-finite-audio\",\"result\":\"known\",",
                      ",\"message\":\"\\\"OUT\\\" sample 0 is nan at 44100 Hz, block size 1, clock 0, from finite "
                      "inputs\",\"reason\":\"divides by zero until 2.1\"}\n",
                      "{\"module\":\"fx_Good\",\"check\":\"catalogue-row\",\"result\":\"stale\",",
                      ",\"message\":\"\",\"reason\":\"thought broken\"}\n",
                      "{\"total\":4,\"passed\":2,\"failed\":0,\"skipped\":0,\"warnings\":0,\"known\":1,\"stale\":1,"}},
        // A baseline that cannot be honoured: one line, exit code 2, no check run.
        BaselineCase{"not_json", "[{\"module\": ", {}, kExitUsage, {}, " is not JSON"},
        BaselineCase{"not_a_list", R"({"module": "fx_NaN", "check": "catalogue-row", "reason": "x"})", {}, kExitUsage,
                     {}, " is not a JSON list of {\"module\", \"check\", \"reason\"}"},
        BaselineCase{"entry_not_an_object", R"([{"module": "fx_NaN", "check": "catalogue-row", "reason": "x"}, "fx_Good"])",
                     {}, kExitUsage, {}, ": entry 2 is not an object of \"module\", \"check\" and \"reason\""},
        BaselineCase{"missing_reason", R"([{"module": "fx_NaN", "check": "catalogue-row"}])", {}, kExitUsage, {},
                     ": entry 1 has no \"reason\""},
        BaselineCase{"check_not_a_text", R"([{"module": "fx_NaN", "check": 7, "reason": "x"}])", {}, kExitUsage, {},
                     ": entry 1: \"check\" is not a text"},
        BaselineCase{"empty_reason", R"([{"module": "fx_NaN", "check": "catalogue-row", "reason": ""}])", {}, kExitUsage,
                     {}, ": entry 1: \"reason\" is empty"},
        BaselineCase{"unknown_key", R"([{"module": "fx_NaN", "check": "catalogue-row", "reason": "x", "until": "2.1"}])",
                     {}, kExitUsage, {}, ": entry 1 has the unknown key \"until\""},
        BaselineCase{"duplicate_entry",
                     R"([{"module": "fx_NaN", "check": "catalogue-row", "reason": "x"},
                         {"module": "fx_NaN", "check": "catalogue-row", "reason": "y"}])",
                     {}, kExitUsage, {}, ": entry 2 lists \"fx_NaN\" \"catalogue-row\" a second time"},
        BaselineCase{"no_such_module", R"([{"module": "fx_Missing", "check": "catalogue-row", "reason": "x"}])", {},
                     kExitUsage, {}, ": the pack has no module \"fx_Missing\""},
        BaselineCase{"no_such_check", R"([{"module": "fx_NaN", "check": "catalogue-rows", "reason": "x"}])", {},
                     kExitUsage, {}, ": there is no check \"catalogue-rows\" (see tqhost validate --list)"}),
    [](const ::testing::TestParamInfo<BaselineCase>& info) { return std::string(info.param.name); });

TEST(ValidateBaselineFile, AMissingFileIsOneLine) {
    std::ostringstream out, err;
    const std::string missing = testing::binaryFile("no_such_baseline.json");
    EXPECT_EQ(runTool({"validate", faultyPack(), "--baseline", missing}, out, err), kExitUsage);
    EXPECT_EQ(err.str(), "tqhost: cannot open the baseline " + missing + "\n");
    EXPECT_EQ(out.str(), "");
}

// JUnit skips a known failure with the baseline's reason; a stale entry is a
// passed test case that says so.
TEST(ValidateJUnit, AKnownFailureIsSkippedWithItsReason) {
    const ScratchFolder folder("validate_junit_baseline");
    const std::string baseline = folder.file("known.json"), file = folder.file("results.xml");
    std::ofstream(baseline) << kBothKnown;
    std::ostringstream out, err;
    EXPECT_EQ(runTool({"validate", faultyPack(), "--module", "fx_NaN", "--module", "fx_Good", "--include",
                       "^(catalogue-row|dsp-process-finite-audio)$", "--baseline", baseline, "--junit", file},
                      out, err),
              kExitOk)
        << out.str() << err.str();
    const std::string xml = fileText(file);
    for (const char* part :
         {"tests=\"4\" failures=\"0\" errors=\"0\" skipped=\"1\"",
          "<testcase classname=\"fx_NaN\" name=\"dsp-process-finite-audio\" time=\"",
          "\">\n      <skipped message=\"known: divides by zero until 2.1 (the check: &quot;OUT&quot; sample 0 is nan",
          "<testcase classname=\"fx_Good\" name=\"catalogue-row\" time=\"",
          "\">\n      <system-out>stale: listed as known (thought broken), but the check passed"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

TEST(ValidateLoading, PackThatCrashesInItsCatalogueIsAUsageError) {
    std::ostringstream out, err;
    EXPECT_EQ(runTool({"validate", testing::binaryFile("tq_validate_fixture_crashing.sem")}, out, err), kExitUsage);
    EXPECT_NE(err.str().find("the pack crashed while being loaded ("), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

// The drive gives the pulse generator's periods values short enough for the
// calls it schedules to be delivered: the check passes rather than skips.
TEST(ValidateOurPack, TheScheduledCallsOfThePulseGeneratorAreDelivered) {
    std::ostringstream out, err;
    EXPECT_EQ(runTool({"validate", pack().path(), "--verbose", "--module", "tq_Choke3", "--include",
                       "^dsp-scheduled-calls-delivered$"},
                      out, err),
              kExitOk)
        << out.str() << err.str();
    EXPECT_NE(out.str().find("passed  tq_Choke3  dsp-scheduled-calls-delivered"), std::string::npos) << out.str();
}

// Every module of our pack passes the whole battery, without a warning:
// within its real-time budget too (sanitizer builds time instrumented code).
TEST(ValidateOurPack, EveryModulePassesEveryCheck) {
    std::ostringstream out, err;
#ifdef TQ_SANITIZE
    EXPECT_EQ(runTool({"validate", pack().path()}, out, err), kExitOk) << out.str() << err.str();
#else
    EXPECT_EQ(runTool({"validate", pack().path(), "--strict"}, out, err), kExitOk) << out.str() << err.str();
#endif
    EXPECT_NE(out.str().find(", " + std::to_string(pack().modules().size()) + " modules, "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" 0 failed"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tqhost
