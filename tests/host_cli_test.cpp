// The scenario language and the tqhost verbs, run in-process on the fixture pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "host/tool/cli.h"
#include "host/tool/verbs.h"
#include "host/scenario/script.h"
#include "host_test_support.h"
#include "test_files.h"

namespace tqhost {
namespace {

// Runs the scenario interpreter and the command-line tool inside the test process and compares
// their exit codes and printed text. Script cases feed a string to runScript as if it were a file
// called t.run, and tool cases hand runTool the words of a command line; both write into string
// streams standing for standard output and standard error. The case tables hold fragments to be
// found in that text, so a case fixes only the words it names. The --record tests also let the
// tool rewrite a scenario on disk and then play the result again.
struct ScriptCase {
    const char* name;
    const char* script;
    int exitCode;
    const char* expectedOut;  // found in standard output ("" for none)
    const char* expectedErr;  // found in standard error ("" for none)
};

// GoogleTest prints a parameter through this when a case fails; without it the struct would be
// shown as raw bytes, mostly pointers.
void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

class HostScript : public ::testing::TestWithParam<ScriptCase> {};

// Plays one scenario from memory. The exit code separates three outcomes: kExitOk,
// kExitExpectationFailed when the scenario ran but an expectation or the module failed, and
// kExitUsage when a line could not be carried out and the run stopped there.
TEST_P(HostScript, RunsAndReports) {
    const ScriptCase& c = GetParam();
    const Library library(testing::fixturePack());
    std::istringstream script(c.script);
    std::ostringstream out, err;
    // The name given here is what messages put before the line number, as in "t.run:3:". No such
    // file has to exist, because the text comes from the stream.
    EXPECT_EQ(runScript(library, script, "t.run", out, err), c.exitCode) << out.str() << err.str();
    // An empty expected text is found at position 0 of whatever was printed, so "" passes without
    // checking that the stream stayed empty.
    EXPECT_NE(out.str().find(c.expectedOut), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(c.expectedErr), std::string::npos) << err.str();
}

// With IN 2, "AUDIO IN" 3 and the offset of 1 switched on, the output is 3 × 2 + 1 = 7, and "hello
// world" gives LENGTH 11. An expect on an audio pin without an index covers the whole last block,
// while [63] picks its last sample. The second block checks that the silent choice gives 0, and
// two blocks of 64 leave the clock at 128.
constexpr const char* kEngineScenario = R"(# the engine, with every datatype and a delayed event
dsp fx_Engine
blocksize 64
open
set IN 2
set "AUDIO IN" 3
set OFFSET 1
set "USE OFFSET" yes
set TEXT "hello world"
set DELAY 10
status IN one-shot
process 64
expect "AUDIO OUT" 7
expect "AUDIO OUT"[63] 7
expect LENGTH 11
expect EVENTS 11
expect-status LENGTH one-shot
expect-status EVENTS one-shot
expect-allocations 0
expect-sleeping no
set CHOICE silent
status CHOICE one-shot
process 64
expect "AUDIO OUT" 0
print LENGTH
clock
)";

// Sanitizer builds count no heap calls, so their host skips expect-allocations.
#ifdef TQ_SANITIZE
#define kEngineExpectations "8"
#else
// One for each expect line of the scenario, those for status, allocations and sleeping included. A
// line added to or taken from the scenario changes both numbers, unless it is expect-allocations,
// which only this one counts.
#define kEngineExpectations "9"
#endif

// Line numbers in the expected errors count blank and comment lines too. Both clocks wrap at 32
// bits, but differently: the sample clock is unsigned, so 4294967295 plus 3 frames reads 2, and
// the millisecond clock is signed, so 2147483647 plus 2 reads −2147483647. A ramp spans the next
// process and not one block: 0 to 3 over 4 frames in blocks of 3 plays 0 1 2 and then 3, so sample
// 0 of the last block is 3. Samples the shorter last block did not reach keep the earlier block's
// values.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, HostScript,
    ::testing::Values(
        ScriptCase{"engine", kEngineScenario, kExitOk,
                   "\"LENGTH\" = 11\nclock 128\nt.run: " kEngineExpectations " expectations, 0 failed", ""},
        ScriptCase{"panel_deferred",
                   "gui fx_Panel\necho deferred\ninitialise\nexpect INITIALISED 1\nset A 2.5\nexpect B 5\n"
                   "set TEXT \"a b\"\nexpect UPPER \"A B\"\nset \"TICKS LEFT\" 2\nexpect-ticking yes\ntick 5\n"
                   "expect-ticking no\nexpect 2 0\n",
                   kExitOk, "6 expectations, 0 failed", ""},
        // A held echo reports the panel's writes at deliver only; with
        // FEEDBACK on, each report of B flips A, whose report doubles it into B.
        ScriptCase{"panel_held",
                   "gui fx_Panel\necho held per-pin\ninitialise\nset FEEDBACK yes\nset A 2\nexpect B 4\n"
                   "deliver\nexpect A -1\nexpect B 4\ndeliver\nexpect B -2\n",
                   kExitOk, "4 expectations, 0 failed", ""},
        ScriptCase{"deliver_needs_a_held_echo", "gui fx_Panel\necho deferred\ndeliver\n", kExitUsage, "",
                   "t.run:3: only a held echo (echo held) holds reports to deliver"},
        ScriptCase{"echo_choices_belong_to_later_echoes", "echo immediate per-pin\n", kExitUsage, "",
                   "t.run:1: usage: echo none|immediate|deferred|held [per-write|per-pin] [changes|every-write]"},
        // The clock starts at 0; tick … every moves it before each tick sent.
        ScriptCase{"clock_time_wait_and_spaced_ticks",
                   "time\ntime 1000\nwait 250\ntime\ngui fx_Panel\ninitialise\nset \"TICKS LEFT\" 2\n"
                   "tick 5 every 100\ntime\ntime 2147483647\nwait 2\ntime\n",
                   kExitOk, "time 0\ntime 1250\ntime 1450\ntime -2147483647\n", ""},
        // time takes every reading it prints, those past the wrap too.
        ScriptCase{"time_past_the_wrap", "time -2147483648\ntime\nwait 1\ntime\ntime 2147483648\n", kExitUsage,
                   "time -2147483648\ntime -2147483647\n",
                   "t.run:5: \"2147483648\" is out of range (clock reading: -2147483648 to 2147483647)"},
        ScriptCase{"negative_wait", "wait -5\n", kExitUsage, "",
                   "t.run:1: \"-5\" is out of range (milliseconds: 0 to 2147483647)"},
        ScriptCase{"tick_every_needs_a_spacing", "gui fx_Panel\ntick 3 every\n", kExitUsage, "",
                   "t.run:2: usage: tick [N [every MS]]"},
        ScriptCase{"failed_expect_goes_on", "dsp 0\nopen\nprocess 1\nexpect LENGTH 4\nexpect LENGTH 3\n",
                   kExitExpectationFailed, "2 expectations, 1 failed", "t.run:4: \"LENGTH\": expected 4, got 3"},
        ScriptCase{"failed_audio_expect", "dsp 0\nblocksize 4\nopen\nset \"AUDIO IN\"[2] 1\nset IN 1\nprocess 4\n"
                   "expect \"AUDIO OUT\" 0\n",
                   kExitExpectationFailed, "",
                   "t.run:7: \"AUDIO OUT\": expected 0 in all 4 samples of the last block, sample 2 is 1"},
        ScriptCase{"failed_status", "dsp 0\nopen\nexpect-status LENGTH one-shot\nstatus IN streaming\nprocess 0\n"
                   "expect-status LENGTH streaming\n",
                   kExitExpectationFailed, "",
                   "t.run:3: \"LENGTH\": expected status one-shot, the module reported none\n"
                   "t.run:6: \"LENGTH\": expected status streaming, got one-shot (reported at clock 0)"},
        ScriptCase{"module_fault_fails", "dsp 0\nopen\nset DELAY -1\nstatus IN one-shot\nprocess 8\n",
                   kExitExpectationFailed, "", "t.run:5: module fault (DSP): more than 100000 events at clock 0"},
        // Named halves live side by side, each with its own inputs, pending
        // ramp and faults; use NAME makes one current again.
        ScriptCase{"named_halves_side_by_side",
                   "dsp 0 a\nblocksize 4\nopen\nset IN 2\nset \"AUDIO IN\" ramp 0 3\ndsp 0 b\nblocksize 4\nopen\n"
                   "set IN 3\nset \"AUDIO IN\" 1\nprocess 4\nexpect \"AUDIO OUT\" 3\nuse a\nprocess 4\n"
                   "expect \"AUDIO OUT\"[3] 6\nuse b\nexpect \"AUDIO OUT\" 3\n",
                   kExitOk, "3 expectations, 0 failed", ""},
        ScriptCase{"named_half_fault", "dsp 0\nopen\ndsp 0 b\nopen\nset DELAY -1\nstatus IN one-shot\nprocess 8\n",
                   kExitExpectationFailed, "", "t.run:7: module fault (DSP \"b\"): more than 100000 events at clock 0"},
        // Each named half is compared with its own lines played again on
        // fresh halves; what it refuses to compare.
        ScriptCase{"same_alone_each_half",
                   "gui fx_Panel a\ninitialise\nset A 2\ngui fx_Panel b\ninitialise\nset A 3\nuse a\n"
                   "expect-same-alone a B\nexpect-same-alone b B\nexpect-same-alone b A\n",
                   kExitOk, "3 expectations, 0 failed", ""},
        ScriptCase{"same_alone_names_a_half", "dsp 0 a\nopen\nexpect-same-alone b \"AUDIO OUT\"\n", kExitUsage, "",
                   "t.run:3: expect-same-alone takes the NAME of a half made with \"dsp MODULE NAME\" or \"gui "
                   "MODULE NAME\""},
        ScriptCase{"same_alone_of_a_dsp_audio_pin", "dsp 0 a\nopen\nprocess 1\nexpect-same-alone a LENGTH\n",
                   kExitUsage, "",
                   "t.run:4: expect-same-alone takes an audio pin of a DSP half or a pin of a GUI half, without [N]"},
        ScriptCase{"same_alone_without_repeat_blocks",
                   "dsp 0 a\nopen\nrepeat 2\nprocess 1\nend\nexpect-same-alone a \"AUDIO OUT\"\n", kExitUsage, "",
                   "t.run:6: expect-same-alone cannot leave out the lines of a repeat block; write them out"},
        ScriptCase{"same_alone_usage", "gui fx_Panel a\nexpect-same-alone a\n", kExitUsage, "",
                   "t.run:2: usage: expect-same-alone NAME PIN"},
        // The lines of a repeat block are played again too.
        ScriptCase{"same_unsplit_after_a_repeat_block",
                   "dsp 0\nblocksize 4\nopen\nset IN 1\nstatus IN streaming\nrepeat 2\nset \"AUDIO IN\" ramp 0 3\n"
                   "process 4 split 1\nend\nexpect-same-unsplit \"AUDIO OUT\"\n",
                   kExitOk, "1 expectation, 0 failed", ""},
        ScriptCase{"use_of_no_half", "dsp 0 a\nuse b\n", kExitUsage, "",
                   "t.run:2: use dsp, use gui, or use the NAME of a half made with \"dsp MODULE NAME\" or \"gui MODULE "
                   "NAME\""},
        ScriptCase{"one_name_one_half", "dsp 0 a\ngui 1 a\n", kExitUsage, "", "t.run:2: \"a\" already names a DSP half"},
        ScriptCase{"kind_is_no_name", "gui 1 dsp\n", kExitUsage, "",
                   "t.run:1: \"dsp\" names no half; use dsp and use gui say which kind"},
        // B has no default: unset until written; A starts at its default.
        ScriptCase{"expect_unset", "gui fx_Panel\nexpect B unset\nexpect A unset\nset B 2\nexpect B unset\n",
                   kExitExpectationFailed, "3 expectations, 2 failed",
                   "t.run:3: \"A\": expected unset (nothing wrote it yet), got 1\n"
                   "t.run:5: \"B\": expected unset (nothing wrote it yet), got 2"},
        ScriptCase{"clock_set_before_open", "dsp 0\nclock 4294967295\nopen\nprocess 3\nclock\n", kExitOk,
                   "clock 2\n", ""},
        ScriptCase{"clock_set_after_open", "dsp 0\nopen\nclock 5\n", kExitUsage, "",
                   "t.run:3: clock N sets the clock before open"},
        ScriptCase{"clock_out_of_range", "dsp 0\nclock 4294967296\n", kExitUsage, "",
                   "t.run:2: \"4294967296\" is out of range (sample clock: 0 to 4294967295)"},
        ScriptCase{"unknown_command_stops", "dsp 0\nfrobnicate 3\nprint IN\n", kExitUsage, "",
                   "t.run:2: unknown command \"frobnicate\""},
        ScriptCase{"unknown_pin", "dsp 0\nset NOPE 1\n", kExitUsage, "", "t.run:2: no pin named \"NOPE\""},
        ScriptCase{"bad_value", "dsp 0\nset CHOICE loud\n", kExitUsage, "",
                   "t.run:2: \"loud\" is not a value for \"CHOICE\" (DT_LIST)"},
        ScriptCase{"gui_pin_on_dsp_half", "dsp 0\nset \"GUI FLOAT\" 1\n", kExitUsage, "",
                   "t.run:2: set: \"GUI FLOAT\" is a GUI pin, not a DSP pin"},
        ScriptCase{"wrong_argument_count", "dsp 0\nprocess\n", kExitUsage, "", "t.run:2: usage: process FRAMES"},
        ScriptCase{"no_half_yet", "\n# nothing yet\nprocess 64\n", kExitUsage, "", "t.run:3: no DSP half"},
        ScriptCase{"unknown_module", "dsp fx_Nothing\n", kExitUsage, "", "t.run:1: no module \"fx_Nothing\""},
        ScriptCase{"escapes_as_print_writes_them",
                   "gui fx_Panel\nset TEXT \"a\\tb\\r\\x01\\\\\"\nprint TEXT\nexpect TEXT \"a\\tb\\r\\x01\\\\\"\n", kExitOk,
                   "\"TEXT\" = \"a\\tb\\r\\x01\\\\\"\n", ""},
        ScriptCase{"bad_hex_escape", "gui fx_Panel\nset TEXT \"\\x1\"\n", kExitUsage, "",
                   "t.run:2: \\x needs two hex digits"},
        ScriptCase{"unterminated_quote", "dsp 0\nset TEXT \"abc\n", kExitUsage, "", "t.run:2: quoted text does not end"},
        // Told 4 frames, the module gets calls of 8.
        ScriptCase{"blocks_larger_than_announced", "dsp 0\nblocksize 4 calls 8\nopen\nprocess 8\nlog\n", kExitOk,
                   "-> process offset=0 frames=8\n", ""},
        ScriptCase{"blocksize_calls_needs_its_word", "dsp 0\nblocksize 4 over 8\n", kExitUsage, "",
                   "t.run:2: usage: blocksize FRAMES [calls FRAMES]"},
        // A block cut where the scenario says, beside where events fall.
        ScriptCase{"process_split", "dsp 0\nblocksize 8\nopen\nprocess 8 split 3\nlog\n", kExitOk,
                   "-> process offset=0 frames=3\n", ""},
        ScriptCase{"process_split_needs_its_word", "dsp 0\nopen\nprocess 8 at 3\n", kExitUsage, "",
                   "t.run:3: usage: process FRAMES [split OFFSET...]"},
        ScriptCase{"process_splits_rise", "dsp 0\nopen\nprocess 8 split 5 3\n", kExitUsage, "",
                   "t.run:3: process of 8 frames split at 3: the offsets must rise and lie within 1 .. 8 - 1"},
        ScriptCase{"process_before_open", "dsp 0\nprocess 64\n", kExitUsage, "", "t.run:2: process before DM_OPEN"},
        // Signals into "AUDIO IN", read back from "AUDIO OUT" = "AUDIO IN" x IN.
        ScriptCase{"ramp_over_the_next_process",
                   "dsp 0\nblocksize 3\nopen\nset IN 1\nset \"AUDIO IN\" ramp 0 3\nprocess 4\nexpect \"AUDIO OUT\"[0] 3\n"
                   "process 2\nexpect \"AUDIO OUT\" 3\n",
                   kExitOk, "2 expectations, 0 failed", ""},
        ScriptCase{"ramp_values_across_blocks",
                   "dsp 0\nblocksize 2\nopen\nset IN 1\nset \"AUDIO IN\" ramp 1 -1\nprocess 3\nexpect \"AUDIO OUT\"[0] -1\n"
                   "expect \"AUDIO OUT\"[1] 0   # left from the first block: 1 0, then -1\n"
                   "print \"AUDIO OUT\"\n",
                   kExitOk, "\"AUDIO OUT\" = [-1]\n", ""},
        ScriptCase{"impulse_then_silence",
                   "dsp 0\nblocksize 4\nopen\nset IN 1\nprocess 4\nset \"AUDIO IN\" impulse\nprocess 4\n"
                   "expect \"AUDIO OUT\"[0] 1\nexpect \"AUDIO OUT\"[1] 0\nprocess 4\nexpect \"AUDIO OUT\" 0\n",
                   kExitOk, "3 expectations, 0 failed", ""},
        ScriptCase{"sine_quarter_period_per_sample",
                   "dsp 0\nblocksize 4\nopen\nset IN 1\nset \"AUDIO IN\" sine 11025 2\nprocess 4\n"
                   "expect \"AUDIO OUT\"[0] 0\nexpect \"AUDIO OUT\"[1] 2\nexpect \"AUDIO OUT\"[3] -2\n"
                   "set \"AUDIO IN\" sine 11025 1 1.5707963267948966\nprocess 4\nexpect \"AUDIO OUT\"[0] 1\n"
                   "set \"AUDIO IN\" 0.25\nprocess 4\nexpect \"AUDIO OUT\" 0.25\n",
                   kExitOk, "5 expectations, 0 failed", ""},
        ScriptCase{"signal_on_an_output", "dsp 0\nset \"AUDIO OUT\" impulse\n", kExitUsage, "",
                   "t.run:2: \"impulse\" is not a value for \"AUDIO OUT\""},
        ScriptCase{"signal_usage", "dsp 0\nset \"AUDIO IN\" sine\n", kExitUsage, "",
                   "t.run:2: usage: set PIN sine FREQ [AMP [PHASE]]"},
        ScriptCase{"load_missing_file", "dsp 0\nload \"AUDIO IN\" nothing_here.csv\n", kExitUsage, "",
                   "t.run:2: cannot open nothing_here.csv"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// Sanitizer builds count no heap calls, so their host skips expect-heap-kept.
#ifdef TQ_SANITIZE
#define kHeapKeptExpectations "0 expectations"
#else
// The two expect-heap-kept lines, one after the DSP cycles and one after the GUI cycles.
#define kHeapKeptExpectations "2 expectations"
#endif

// A repeat block plays its lines at its end, as often as it says; a failure
// inside names the line and the repetition. Cycles of the fixture's halves
// keep no heap after the first.
INSTANTIATE_TEST_SUITE_P(
    Repeats, HostScript,
    ::testing::Values(
        ScriptCase{"lines_played_n_times", "dsp 0\nblocksize 4\nopen\nrepeat 3\nprocess 4\nclock\nend\nclock\n",
                   kExitOk, "clock 4\nclock 8\nclock 12\nclock 12\n", ""},
        ScriptCase{"failure_names_its_repetition", "dsp 0\nopen\nrepeat 2\nprocess 1\nexpect LENGTH 4\nend\n",
                   kExitExpectationFailed, "2 expectations, 2 failed",
                   "t.run:5: repetition 1 of 2: \"LENGTH\": expected 4, got 3\n"
                   "t.run:5: repetition 2 of 2: \"LENGTH\": expected 4, got 3\n"},
        ScriptCase{"error_inside_stops_there", "repeat 2\ndsp 0\nprocess x\nend\n", kExitUsage, "",
                   "t.run:3: repetition 1 of 2: \"x\" is not a number (frame count)"},
        ScriptCase{"cycles_keep_no_heap",
                   "repeat 20\ndsp fx_Engine\nblocksize 64\nopen\nprocess 64\nclose\nend\nexpect-heap-kept 0\n"
                   "repeat 20\ngui fx_Panel\ninitialise\nclose\nend\nexpect-heap-kept 0\n",
                   kExitOk, kHeapKeptExpectations ", 0 failed", ""}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// Noise follows its seed's sequence whatever the block size; a CSV file plays
// its numbers in order and then silence.
TEST(HostScriptSignals, NoiseAndFilesDoNotDependOnTheBlockSize) {
    const Library library(testing::fixturePack());
    // Written to the folder that also holds the scenario name used below, so the load line can
    // name the file without a folder.
    const std::string csv = testing::binaryFile("host_cli_test_signal.csv");
    // Commas, line ends and an empty line all separate numbers here, so this is the sequence 0.5,
    // 1, −2. The unnamed stream closes at the end of the statement, which puts the text on disk
    // before a scenario loads it.
    std::ofstream(csv) << "0.5, 1\n\n-2\n";
    // Plays six samples of a signal and returns what the scenario printed, the closing summary
    // line included. With IN at 1 and no offset the output equals the input, so the printed
    // numbers are the signal itself. Print shows the last block only: all six samples for a block
    // size of 6, but the last two for a block size of 4, since 6 = 4 + 2.
    auto played = [&](int blockSize, const std::string& signal) {
        std::istringstream script("dsp 0\nblocksize " + std::to_string(blockSize) + "\nopen\nset IN 1\n" + signal +
                                  "\nprocess 6\nprint \"AUDIO OUT\"\n");
        std::ostringstream out, err;
        EXPECT_EQ(runScript(library, script, testing::binaryFile("t.run"), out, err), kExitOk) << err.str();
        return out.str();
    };
    const std::string noise = played(6, "set \"AUDIO IN\" noise 7");
    // The C++ standard fixes the numbers this generator gives for a seed, so the test can work out
    // the expected noise by itself on each platform.
    std::mt19937 sequence(7);
    std::vector<float> expected;
    // The shift keeps the upper 24 of 32 bits, which a float holds exactly. Scaling by 2 /
    // 16777216 and subtracting 1 maps 0 to −1, 8388608 to 0 and the largest value, 16777215, to
    // just under 1. The host's noise has to use the same steps, or these samples no longer match.
    for (int i = 0; i < 6; ++i) expected.push_back(static_cast<float>(sequence() >> 8) * (2.0f / 16777216.0f) - 1.0f);
    for (int i = 0; i < 6; ++i) {
        // One fresh scenario for each sample, so the noise starts again from its seed each time.
        // The block size of 6 keeps all six samples in the last block, where an index can reach
        // them. std::to_string writes six decimals, an error of at most 0.0000005, well within the
        // 1e-5 by which expect lets numbers differ.
        std::istringstream one("dsp 0\nblocksize 6\nopen\nset IN 1\nset \"AUDIO IN\" noise 7\nprocess 6\nexpect \"AUDIO OUT\"[" +
                               std::to_string(i) + "] " + std::to_string(expected[i]) + "\n");
        std::ostringstream out, err;
        EXPECT_EQ(runScript(library, one, "t.run", out, err), kExitOk) << err.str();
    }
    EXPECT_NE(played(4, "set \"AUDIO IN\" noise 8"), noise);
    // Six frames outlast the three numbers of the file, so three zeros follow. The whole output is
    // compared, and its summary line starts with the scenario name that was passed in, folder
    // included.
    EXPECT_EQ(played(6, "load \"AUDIO IN\" host_cli_test_signal.csv"), "\"AUDIO OUT\" = [0.5 1 -2 0 0 0]\n" +
                                                                          testing::binaryFile("t.run") +
                                                                          ": 0 expectations, 0 failed\n");
}

// The log clear stands between making the half and opening it, so what is logged while the half is
// made must be gone, and what open causes must be there.
TEST(HostScriptLog, PrintsRequestsWithOpcodeNames) {
    const Library library(testing::fixturePack());
    std::istringstream script("dsp 0\nlog clear\nopen\nlog\n");
    std::ostringstream out, err;
    ASSERT_EQ(runScript(library, script, "t.run", out, err), kExitOk) << err.str();
    const std::string log = out.str();
    // Each text is looked up by itself, so neither the order of the entries nor the rest of a line
    // matters. The 13 is the number of DSP pins of fx_Engine, one fewer than its 14 pins in total.
    for (const char* line : {"[clock 0] -> DM_OPEN index=0", "<- HM_PIN_COUNT index=0 value=0 ptr=0x0 float=0 => 13",
                             "<- HM_PIN_BUFFER index=2", "<- HM_PROCESS_FUNCTION_CHANGED"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("DM_PIN_PROPERTIES"), std::string::npos) << "log clear kept earlier entries";
}

// One command line and its outcome. The words in args leave out the program's own name, so the
// verb comes first, and an empty list stands for the tool called with nothing. As in ScriptCase,
// the two texts are fragments, and "" checks nothing.
struct ToolCase {
    std::vector<std::string> args;
    int exitCode;
    const char* expectedOut;
    const char* expectedErr;
};

// Goes through the verbs with good and bad input. A request for help or the version prints to
// standard output and succeeds, while a wrong call prints its usage to standard error and returns
// kExitUsage.
TEST(HostTool, VerbsAndExitCodes) {
    const std::string pack = testing::fixturePack();
    const std::string scenario = testing::binaryFile("host_cli_test_scenario.run");
    // No line sets TEXT, so LENGTH 3 is the length of the pin's default, "abc". The file must be
    // complete before the cases run, which the unnamed stream ensures by closing at the end of the
    // statement.
    std::ofstream(scenario) << "dsp fx_Engine\nopen\nprocess 16\nexpect LENGTH 3\n";
    const std::string empty = testing::binaryFile("host_cli_test_empty.run");
    // A scenario without a single command counts as an error and not as a pass, so that an empty
    // file cannot look like a successful test.
    std::ofstream(empty) << "# only a comment\n\n";
    // A pack that crashes while it is loaded. The verbs given it below must report that and
    // return, because a crash that got through would end this whole test program.
    const std::string crashing = testing::binaryFile("tq_validate_fixture_crashing.sem");
    // The run of three scenarios has a missing file in the middle: the third is still played, the
    // summary counts 2 passed and 1 stopped, and the error decides the exit code. Modules can be
    // named by id, by name or by index, so "fx_Engine", "Engine" and "0" lead to the same one. The
    // table cases include the padding between columns, so a change of width shows up here.
    const ToolCase cases[] = {
        {{"list", pack}, kExitOk, "INDEX  ID         NAME    FLAGS1  FLAGS2  SDK   HALVES  ABOUT\n"
                                  "0      fx_Engine  Engine  11      22      4321  no GUI  \"Host fixture\\nDSP side\"\n"
                                  "1      fx_Panel   Panel   11      22      4321  ok      ", ""},
        {{"list", pack, "--json"}, kExitOk,
         "{\"fileVersion\":null,\"modules\":[{\"index\":0,\"id\":\"fx_Engine\",\"name\":\"Engine\",\"about\":\"Host fixture\\nDSP side\",\"flags1\":11,"
         "\"flags2\":22,\"sdkVersion\":4321,\"dspProblem\":null,"
         "\"guiProblem\":\"makeModule returned null for the GUI half of fx_Engine\"},", ""},
        {{"pins", pack, "fx_Engine"}, kExitOk, "fx_Engine (index 0): 14 pins, 13 DSP pins", ""},
        {{"pins", pack, "1"}, kExitOk, "\"MODE\"         DR_IN      DT_LIST     0x400 (IO_UI_COMMUNICATION)  \"1\"      \"off=0,on=1\"  -", ""},
        {{"pins", pack, "Panel"}, kExitOk, "fx_Panel (index 1): 9 pins, 0 DSP pins", ""},
        {{"pins", pack, "--json", "Engine"}, kExitOk,
         "{\"index\":13,\"name\":\"DUAL TEXT\",\"direction\":\"DR_IN\",\"datatype\":\"DT_STRING\",\"flags\":\"0x8400\","
         "\"flagNames\":[\"IO_UI_COMMUNICATION\",\"IO_UI_DUAL\"],\"default\":null,\"list\":null,\"dspIndex\":12}]}\n", ""},
        // The flags as the table shows them, the same hex as in JSON.
        {{"pins", pack, "0"}, kExitOk, "\"DUAL TEXT\"    DR_IN      DT_STRING   0x8400 (IO_UI_COMMUNICATION|IO_UI_DUAL)", ""},
        {{"run", pack, scenario}, kExitOk, "host_cli_test_scenario.run: 1 expectation, 0 failed\n", ""},
        {{"run", pack, scenario, scenario + ".missing", scenario}, kExitUsage,
         "3 scenarios: 2 passed, 0 failed, 1 stopped by an error", "cannot open scenario"},
        {{"run", pack, empty}, kExitUsage, "", "host_cli_test_empty.run: no commands"},
        {{"run", pack, executableDirectory()}, kExitUsage, "", "is a directory, not a scenario"},
        {{"--help"}, kExitOk, "usage: tqhost list LIB", ""},
        {{"help", "pins"}, kExitOk, "usage: tqhost pins LIB MODULE [--json]", ""},
        {{"list", "--help"}, kExitOk, "usage: tqhost list LIB [--json]", ""},
        {{"run", pack, "--help"}, kExitOk, "usage: tqhost run [--record] LIB SCENARIO...", ""},
        {{"help", "run"}, kExitOk, "expect PIN VALUE              numbers agree within 1e-5", ""},
        // Both usages are made from tables of forms, each form padded to one column.
        {{"help", "run"}, kExitOk, "\n  set PIN sine FREQ [AMP [PHASE]]   audio input: AMP (1) x sin(", ""},
        {{"help"}, kExitOk,
         "usage: tqhost list LIB [--json]           list the modules of a pack\n"
         "       tqhost pins LIB MODULE [--json]    show the pin table",
         ""},
        {{"validate", "--help"}, kExitOk, "usage: tqhost validate LIB [options]", ""},
        {{"--version"}, kExitOk, "tqhost 1.0", ""},
        {{"pins", "--version"}, kExitOk, "tqhost 1.0", ""},
        {{}, kExitUsage, "", "usage: tqhost list LIB"},
        {{"list"}, kExitUsage, "", "tqhost list: give one pack\nusage: tqhost list LIB"},
        {{"list", pack, "--frobnicate"}, kExitUsage, "", "tqhost list: unknown option --frobnicate"},
        {{"frobnicate", pack}, kExitUsage, "", "tqhost: unknown verb \"frobnicate\"\nusage:"},
        {{"help", "frobnicate"}, kExitUsage, "", "tqhost: no verb \"frobnicate\""},
        {{"help", "help"}, kExitOk, "usage: tqhost help [VERB]", ""},
        {{"help", "run", "pins"}, kExitUsage, "", "tqhost help: give at most one verb\nusage: tqhost help"},
        {{"pins", pack, "fx_Nothing"}, kExitUsage, "", "tqhost: no module \"fx_Nothing\""},
        {{"run", pack, scenario + ".missing"}, kExitUsage, "", "cannot open scenario"},
        {{"list", testing::binaryFile("tq_host_fixture_incomplete.sem")}, kExitUsage, "", "does not export makeModule"},
        {{"list", testing::binaryFile("absent.sem")}, kExitUsage, "", "tqhost: cannot load"},
        {{"list", crashing}, kExitUsage, "", "the pack crashed while being loaded ("},
        {{"pins", crashing, "0"}, kExitUsage, "", "the pack crashed while being loaded ("},
        {{"run", crashing, scenario}, kExitUsage, "", "the pack crashed while being loaded ("},
    };
    for (const ToolCase& c : cases) {
        std::ostringstream out, err;
        // The label for failure messages. One case has no words at all, so args[0] may be read
        // only after this check.
        const std::string call = c.args.empty() ? "(no arguments)" : c.args[0];
        EXPECT_EQ(runTool(c.args, out, err), c.exitCode) << call << "\n" << out.str() << err.str();
        EXPECT_NE(out.str().find(c.expectedOut), std::string::npos) << call << "\n" << out.str();
        EXPECT_NE(err.str().find(c.expectedErr), std::string::npos) << call << "\n" << err.str();
    }
}

// One parser reads every verb's options: --opt value and --opt=value alike,
// anywhere among the words; its refusals name the option. The outputs named
// are in a scratch folder, so that a refusal that fails writes nothing
// where the test happens to run.
TEST(HostTool, OptionsReadAlikeInEveryVerb) {
    const std::string pack = testing::fixturePack();
    // Has to outlive the loop below, since the cases hold paths inside it.
    const ScratchFolder folder("options_read_alike");
    // The first two cases are the same call, spelled with = and with separate words in another
    // order, and must give the same result. The refusals cover a missing value, an option given
    // twice, an unknown option, a flag with a value it does not know, and numbers that are
    // malformed, not whole or out of range. For --out both spellings of an empty value are
    // refused, as a missing value is.
    const ToolCase cases[] = {
        {{"validate", pack, "--module=fx_Panel", "--include=^catalogue-row$", "--seed=7"}, kExitOk,
         "seed 7, 1 module", ""},
        {{"validate", "--seed", "7", pack, "--include", "^catalogue-row$", "--module", "fx_Panel"}, kExitOk,
         "seed 7, 1 module", ""},
        {{"pins", "--json=true", pack, "1"}, kExitOk, "{\"index\":1,\"id\":\"fx_Panel\"", ""},
        {{"doc", pack, "--out"}, kExitUsage, "", "tqhost doc: --out needs a value\nusage: tqhost doc"},
        {{"doc", pack, "--out=" + folder.file("a"), "--out", folder.file("b")}, kExitUsage, "",
         "tqhost doc: --out is given more than once"},
        {{"list", pack, "-x"}, kExitUsage, "", "tqhost list: unknown option -x"},
        {{"list", pack, "--json=x"}, kExitUsage, "", "tqhost list: --json is a flag: give it alone or as --json=yes|no, not \"x\""},
        {{"list", pack, "--json=no"}, kExitOk, "INDEX  ID ", ""},
        {{"list", pack, "--json="}, kExitUsage, "", "tqhost list: --json is a flag: give it alone or as --json=yes|no, not \"\""},
        // An empty value is none: the render would go on without the output it names.
        {{"render", pack, "fx_Engine", "--seconds", "1", "--out=", "--control-out", folder.file("control.csv")}, kExitUsage, "",
         "tqhost render: --out needs a value"},
        {{"render", pack, "fx_Engine", "--seconds", "1", "--control-out", folder.file("control.csv"), "--out", ""}, kExitUsage, "",
         "tqhost render: --out needs a value"},
        {{"validate", "--list", "--junit", folder.file("control.csv") + ".xml"}, kExitUsage, "",
         "tqhost validate: --junit writes the results of a run; --list runs no check"},
        {{"run", pack, "/no/such.run"}, kExitUsage, "", "tqhost: cannot open scenario /no/such.run"},
        {{"list", pack, "--json", "--frobnicate=1"}, kExitUsage, "", "tqhost list: unknown option --frobnicate=1"},
        {{"render", pack, "fx_Engine", "--seconds=abc", "--out=" + folder.file("x.wav")}, kExitUsage, "",
         "tqhost: \"abc\" is not a number (--seconds)"},
        {{"sweep", pack, "fx_Engine", "--pin", "IN", "--from", "-1", "--to", "1", "--steps=2.5", "--out", folder.file("s.csv")},
         kExitUsage, "", "tqhost: \"2.5\" is not a whole number (--steps)"},
        {{"validate", pack, "--timeout-ms", "99999999999999999999"}, kExitUsage, "",
         "\"99999999999999999999\" is out of range (--timeout-ms: 1 to 86400000)"},
    };
    // Each case here has at least a verb, so args[0] can serve as the label without a check.
    for (const ToolCase& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runTool(c.args, out, err), c.exitCode) << c.args[0] << "\n" << out.str() << err.str();
        EXPECT_NE(out.str().find(c.expectedOut), std::string::npos) << c.args[0] << "\n" << out.str();
        EXPECT_NE(err.str().find(c.expectedErr), std::string::npos) << c.args[0] << "\n" << err.str();
    }
}

// Every verb answers --help (and -h) with its usage and --version with the
// tool's, wherever they stand and whatever else is given.
TEST(HostTool, EveryVerbTakesHelpAndVersion) {
    // Walks the tool's own table of verbs, so a new verb is tested as soon as it is in the table,
    // and its usage must then begin with "usage: tqhost " and its name.
    for (const Verb* each : allVerbs()) {
        const std::string verb = each->name;
        for (const char* option : {"--help", "-h"}) {
            std::ostringstream out, err;
            // The stray word and --json do not suit each verb. The call must still succeed, which
            // shows that the request for help is answered before the other arguments are judged.
            EXPECT_EQ(runTool({verb, "word", option, "--json"}, out, err), kExitOk) << verb << " " << option;
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the output begins with the text. The same form is used for the other prefix
            // checks below.
            EXPECT_EQ(out.str().rfind(std::string("usage: tqhost ") + verb, 0), 0u) << verb << "\n" << out.str();
            EXPECT_EQ(err.str(), "");
        }
        std::ostringstream out, err;
        EXPECT_EQ(runTool({verb, "--version", "word"}, out, err), kExitOk) << verb;
        // The space after the number is part of the check: a version such as 1.01 would not pass.
        EXPECT_EQ(out.str().rfind("tqhost 1.0 ", 0), 0u) << verb << "\n" << out.str();
    }
}

// --record writes what the module did into every expect line and keeps the
// rest of the file as it was; the recorded file then passes.
TEST(HostTool, RecordFillsInExpectLines) {
    // Records over a scenario whose expected values are placeholders or wrong, compares the whole
    // file with the text it should have become, and plays that file once more without --record.
    const std::string pack = testing::fixturePack();
    const std::string scenario = testing::binaryFile("host_cli_test_record.run");
    // The expect lines carry a question mark, wrong numbers, an unquoted word and "maybe", which
    // is no valid answer for expect-sleeping. Recording must accept them all, since it replaces
    // the old value instead of comparing it.
    std::ofstream(scenario) << "dsp fx_Engine   # the engine\nblocksize 4\nopen\nset TEXT \"a \\\"b\\\"\"\n"
                               "set \"AUDIO IN\" 2\nset IN 3\nstatus IN one-shot\nprocess 4\n"
                               "expect LENGTH ?   # length of the text\nexpect \"AUDIO OUT\" 0\n"
                               "expect \"AUDIO OUT\"[2] 0\nexpect TEXT x\nexpect-status LENGTH none\n"
                               "expect-sleeping maybe\n";
    std::ostringstream out, err;
    // The later checks read the rewritten file, so they make sense only if the recording
    // succeeded; hence an assertion that ends the test.
    ASSERT_EQ(runTool({"run", "--record", pack, scenario}, out, err), kExitOk) << err.str();
    // The six are LENGTH, the whole of "AUDIO OUT", its sample 2, TEXT, the status and the
    // sleeping line.
    EXPECT_NE(out.str().find("host_cli_test_record.run: recorded 6 expectations"), std::string::npos) << out.str();
    std::ifstream recorded(scenario);
    const std::string text((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    // TEXT holds a, a space, a quote, b and a quote, which makes LENGTH 5, and the audio is 2 × 3
    // = 6. The recorded text is quoted and its inner quotes are escaped, so that the scenario
    // reader gets the same five characters back. The comments at the ends of lines stay where they
    // were.
    EXPECT_EQ(text, "dsp fx_Engine   # the engine\nblocksize 4\nopen\nset TEXT \"a \\\"b\\\"\"\n"
                    "set \"AUDIO IN\" 2\nset IN 3\nstatus IN one-shot\nprocess 4\n"
                    "expect LENGTH 5   # length of the text\nexpect \"AUDIO OUT\" 6\n"
                    "expect \"AUDIO OUT\"[2] 6\nexpect TEXT \"a \\\"b\\\"\"\nexpect-status LENGTH one-shot\n"
                    "expect-sleeping no\n");
    // Fresh streams, so that the summary found below is the one of the second run and not left
    // over from the recording.
    std::ostringstream again, againErr;
    EXPECT_EQ(runTool({"run", pack, scenario}, again, againErr), kExitOk) << againErr.str();
    EXPECT_NE(again.str().find("6 expectations, 0 failed"), std::string::npos) << again.str();
}

// --record rewrites only the recorded values: a file's CRLF line ends and a
// byte-order mark at its start stay as they were.
TEST(HostTool, RecordKeepsLineEndsAndByteOrderMark) {
    const std::string pack = testing::fixturePack();
    const std::string scenario = testing::binaryFile("host_cli_test_record_ends.run");
    // In the mixed case each line keeps its own ending, so the tool may not choose one ending for
    // the whole file. The byte-order mark stands in a literal of its own because a hex escape
    // takes in as many hex digits as follow, and the d of dsp is one. That case sets no TEXT, so
    // the pin's default "abc" is recorded.
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"crlf", "dsp fx_Engine\r\nset TEXT abc\r\nexpect TEXT ?\r\nexpect-sleeping ?\r\n",
         "dsp fx_Engine\r\nset TEXT abc\r\nexpect TEXT \"abc\"\r\nexpect-sleeping no\r\n"},
        {"mixed", "dsp fx_Engine\nset TEXT ab\r\nexpect TEXT ?\r\nexpect-sleeping ?\n",
         "dsp fx_Engine\nset TEXT ab\r\nexpect TEXT \"ab\"\r\nexpect-sleeping no\n"},
        {"byte_order_mark", "\xEF\xBB\xBF" "dsp fx_Engine\nexpect TEXT ?\n",
         "\xEF\xBB\xBF" "dsp fx_Engine\nexpect TEXT \"abc\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the file is emptied first. Binary mode keeps the bytes as
        // written; in text mode Windows would turn each \n into \r\n and spoil the cases.
        std::ofstream(scenario, std::ios::binary | std::ios::trunc) << c.before;
        std::ostringstream out, err;
        ASSERT_EQ(runTool({"run", "--record", pack, scenario}, out, err), kExitOk) << err.str();
        // Read in binary too, or Windows would turn \r\n into \n and hide a changed line end.
        std::ifstream recorded(scenario, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>()), c.after);
        // The recorded file must also be readable as it is, with its carriage returns or
        // byte-order mark in place.
        std::ostringstream again, againErr;
        EXPECT_EQ(runTool({"run", pack, scenario}, again, againErr), kExitOk) << againErr.str();
    }
}

// A file that is no library at all: the system's reason, with the file named
// where the system's message has a placeholder for it.
TEST(HostTool, LoadErrorNamesTheFile) {
    const std::string notALibrary = testing::binaryFile("host_cli_test_not_a_library.sem");
    std::ofstream(notALibrary) << "this is text, not a library\n";
    std::ostringstream out, err;
    EXPECT_EQ(runTool({"list", notALibrary}, out, err), kExitUsage);
    // The message must start with the tool's name and the full path, followed by the system's
    // reason, whose wording differs between platforms and is not compared.
    EXPECT_EQ(err.str().rfind("tqhost: cannot load " + notALibrary + ": ", 0), 0u) << err.str();
    // Windows words some load errors with %1 where the file name belongs; the raw placeholder must
    // not reach the user.
    EXPECT_EQ(err.str().find("%1"), std::string::npos) << err.str();
}

// A file cut short is no pack: one line on standard error, nothing else.
TEST(HostTool, TruncatedPackIsOneLineError) {
    std::ifstream whole(testing::fixturePack(), std::ios::binary);
    // The size decides how much is read: the first 4096 bytes of the pack. Were the pack shorter,
    // the rest of the buffer would stay zero.
    std::string bytes(4096, '\0');
    whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string truncated = testing::binaryFile("host_cli_test_truncated.sem");
    // Binary here and for the reading above, so that the copy matches the start of the pack byte
    // for byte.
    std::ofstream(truncated, std::ios::binary) << bytes;
    // Two verbs that both have to load the pack, and both must refuse it in the same short form.
    for (const char* verb : {"list", "validate"}) {
        std::ostringstream out, err;
        EXPECT_EQ(runTool({verb, truncated}, out, err), kExitUsage) << verb;
        // Nothing may be printed before the load has succeeded, not even the heading of a table.
        EXPECT_EQ(out.str(), "") << verb;
        const std::string message = err.str();
        EXPECT_EQ(message.rfind("tqhost: ", 0), 0u) << verb << ": " << message;
        // Exactly one line end means one line that is properly finished. It also rules out the
        // usage text, which other refusals add after their message.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << verb << ": " << message;
    }
}

}  // namespace
}  // namespace tqhost
