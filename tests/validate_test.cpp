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

#include "host/tool/cli.h"
#include "host/base/exit_code.h"
#include "host_test_support.h"
#include "pack.h"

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

// The reason of every check the text output of a run reports failed on
// `module`, by check name (with " #N" under --repeat).
std::map<std::string, std::string> failedChecks(const std::string& out, const std::string& module) {
    const std::string prefix = "failed  " + module;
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
    "allocation_in_process", {"--module", "fx_Allocate", "--include", "^dsp-process-no-allocation$"}, kExitOk,
    {"skipped fx_Allocate  dsp-process-no-allocation", "cannot count heap calls"}, ""};
#else
const ValidateCase kAllocationCase{
    "allocation_in_process", {"--module", "fx_Allocate", "--include", "^dsp-process-no-allocation$"},
    kExitExpectationFailed,
    {"failed  fx_Allocate  dsp-process-no-allocation", "1 heap allocation in a process call of 1 frame at 44100 Hz"},
    ""};
#endif

INSTANTIATE_TEST_SUITE_P(
    FaultyPack, Validate,
    ::testing::Values(
        ValidateCase{"well_behaved_module_passes", {"--module", "fx_Good", "--quick"}, kExitOk,
                     {"passed  fx_Good  dsp-process-protocol", "passed  fx_Good  gui-random-changes",
                      "passed  fx_Good  module-unload", " 0 failed"},
                     ""},
        ValidateCase{"crash_at_unload_fails_module_unload",
                     {"--module", "fx_UnloadCrash", "--include", "^(module-halves|module-unload)$"},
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
                     {"--module", "fx_UnloadCrash", "--isolate", "none", "--include", "^module-unload$"},
                     kExitExpectationFailed,
                     {"failed  fx_UnloadCrash  module-unload", ") after module-halves, while the pack was unloaded"},
                     ""},
        // Without module-unload, the last check before the pack's unload takes the blame.
        ValidateCase{"bad_end_of_the_child_fails_its_last_check",
                     {"--module", "fx_UnloadExit", "--include", "^(module-halves|dsp-lifecycle)$"},
                     kExitExpectationFailed,
                     {"passed  fx_UnloadExit  module-halves", "failed  fx_UnloadExit  dsp-lifecycle",
                      "the child process ended (exit status 3) after the check, while the pack was unloaded"},
                     ""},
        // The quick grid keeps 192 kHz, where fx_PastStamp's fault is.
        ValidateCase{"quick_grid_keeps_the_highest_rate",
                     {"--module", "fx_PastStamp", "--quick", "--include", "^dsp-process-protocol$"},
                     kExitExpectationFailed, {"failed  fx_PastStamp  dsp-process-protocol", "at 192000 Hz"}, ""},
        ValidateCase{"crash_fails_one_check_and_the_next_runs",
                     {"--module", "fx_Crash", "--include", "^(dsp-process-protocol|gui-random-changes)$"},
                     kExitExpectationFailed,
                     {"failed  fx_Crash  dsp-process-protocol", "the child process ended (", ") inside the check",
                      "passed  fx_Crash  gui-random-changes", "2 checks: 1 passed, 1 failed, 0 skipped"},
                     ""},
        ValidateCase{"each_check_in_its_own_child",
                     {"--module", "fx_Crash", "--isolate", "test", "--include",
                      "^(dsp-process-protocol|dsp-process-finite-audio|catalogue-row)$"},
                     kExitExpectationFailed,
                     {"passed  fx_Crash  catalogue-row", "failed  fx_Crash  dsp-process-finite-audio",
                      "failed  fx_Crash  dsp-process-protocol", "3 checks: 1 passed, 2 failed"},
                     ""},
        ValidateCase{"hang_is_killed_after_the_time_out",
                     {"--module", "fx_Hang", "--include", "^dsp-process-protocol$", "--timeout-ms", "3000"},
                     kExitExpectationFailed,
                     {"failed  fx_Hang  dsp-process-protocol", "the check did not end: killed after 3000 ms"}, ""},
        kAllocationCase,
        ValidateCase{"nan_output",
                     {"--module", "fx_NaN", "--include", "^dsp-process-finite-audio$"},
                     kExitExpectationFailed,
                     {"failed  fx_NaN  dsp-process-finite-audio",
                      "\"OUT\" sample 0 is nan at 44100 Hz, block size 1, clock 0, from finite inputs"},
                     ""},
        ValidateCase{"in_process_for_a_debugger",
                     {"--module", "fx_NaN", "--isolate", "none", "--include", "^dsp-process-finite-audio$"},
                     kExitExpectationFailed, {"failed  fx_NaN  dsp-process-finite-audio", "\"OUT\" sample 0 is nan"}, ""},
        ValidateCase{"unknown_isolation", {"--isolate", "thread"}, kExitUsage, {}, "--isolate takes module, test or none"},
        ValidateCase{"only_failed_hides_the_rest",
                     {"--module", "fx_NaN", "--include", "^(catalogue-row|dsp-process-finite-audio)$", "--only-failed"},
                     kExitExpectationFailed, {"failed  fx_NaN  dsp-process-finite-audio", "2 checks: 1 passed, 1 failed"},
                     "", "passed  fx_NaN"},
        ValidateCase{"json_and_seed",
                     {"--module", "fx_Good", "--include", "^catalogue-row$", "--json", "--seed", "5"}, kExitOk,
                     {"\"seed\":5", "{\"module\":\"fx_Good\",\"check\":\"catalogue-row\",\"result\":\"passed\",\"seconds\":",
                      "{\"total\":1,\"passed\":1,\"failed\":0,\"skipped\":0,"},
                     ""},
        // Each repetition shows its seed: the first the run's, the next ones 0x9E3779B9 apart.
        ValidateCase{"repeat_and_module_by_index",
                     {"--module", "0", "--include", "^catalogue-row$", "--repeat", "2", "--seed", "1"}, kExitOk,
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
                      "instances-at-once ", "processor-state-kept ", "unusual-host-states ",
                      "dsp-scheduled-calls-delivered ", "module-unload "},
                     ""},
        ValidateCase{"list_of_checks_in_json", {"--list", "--json"}, kExitOk,
                     {"[{\"name\":\"module-halves\",\"proves\":\"makeModule creates", "},{\"name\":\"module-unload\",\"proves\":\""},
                     ""},
        ValidateCase{"bad_repeat", {"--repeat", "0"}, kExitUsage, {}, "\"0\" is out of range (--repeat: 1 to 1000)"},
        ValidateCase{"bad_jobs", {"--jobs", "0"}, kExitUsage, {}, "\"0\" is out of range (--jobs: 1 to 1024)"},
        ValidateCase{"junit_file_that_cannot_be_written",
                     {"--module", "fx_Good", "--junit", "no-such-folder/results.xml"}, kExitUsage, {},
                     "cannot write the JUnit file \"no-such-folder/results.xml\""},
        ValidateCase{"unknown_option", {"--frobnicate"}, kExitUsage, {}, "unknown option --frobnicate"},
        ValidateCase{"unknown_module", {"--module", "fx_Nothing"}, kExitUsage, {}, "no module \"fx_Nothing\""},
        ValidateCase{"no_check_selected", {"--include", "^nothing$"}, kExitUsage, {}, "no check matches"}),
    [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

// Faults that more than one check sees: a fault at DM_OPEN fails every
// check that opens the DSP half, and the record fx_AnyKind makes for kind 0
// cannot be closed, so a sanitizer build reports it leaked when the process ends.
ValidateCase breaks(const char* name, const char* module, const char* check, const char* reason) {
    return {name, {"--module", module, "--include", std::string("^") + check + "$"}, kExitExpectationFailed,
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
    std::vector<std::string> args = {"validate", faultyPack(), "--module", c.module};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
    const std::map<std::string, std::string> failed = failedChecks(out.str(), c.module);
    std::vector<std::string> names;
    for (const auto& [name, reason] : failed) names.push_back(name);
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
        // dsp-lifecycle open the module 57 times.
        CaughtCase{"fx_PoolOf56", "dsp-lifecycle", "round 57: HM_PIN_BUFFER: DSP pin 99 does not exist",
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
        CaughtCase{"fx_LateCallFault", "dsp-scheduled-calls-delivered",
                   "at clock 44160, after a scheduled call was delivered: HM_PIN_BUFFER: DSP pin 99 does not exist"}),
    caughtCaseName);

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
    std::vector<std::string> args = {"validate", faultyPack(), "--module", "fx_RareNaN", "--include",
                                     "^dsp-process-finite-audio$", "--only-failed"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), kExitExpectationFailed) << out.str() << err.str();
    return failedChecks(out.str(), "fx_RareNaN");
}

// The same seed finds the same rare input again; another seed other inputs.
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
    runTool({"validate", faultyPack(), "--module", "fx_Good", "--module", "fx_UnloadCrash", "--include",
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
    const std::vector<std::string> options = {"--include", "^(catalogue-row|dsp-process-protocol|module-unload)$",
                                              "--timeout-ms", "3000"};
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
    EXPECT_EQ(runTool({"validate", pack().path(), "--module", "tq_Choke3", "--include", "^dsp-scheduled-calls-delivered$"},
                      out, err),
              kExitOk)
        << out.str() << err.str();
    EXPECT_NE(out.str().find("passed  tq_Choke3  dsp-scheduled-calls-delivered"), std::string::npos) << out.str();
}

// Every module of our pack passes the whole battery.
TEST(ValidateOurPack, EveryModulePassesEveryCheck) {
    std::ostringstream out, err;
    EXPECT_EQ(runTool({"validate", pack().path()}, out, err), kExitOk) << out.str() << err.str();
    EXPECT_NE(out.str().find(", 16 modules, "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" 0 failed"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tqhost
