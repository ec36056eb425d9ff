// The tool refuses input it cannot honour with one line naming the token,
// and never shows the host's poison as a value: numbers of scenarios, option
// values and CSV files; cells and outputs nobody wrote; echoed tokens.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "host/base/text.h"
#include "host/scenario/script.h"
#include "host/tool/cli.h"
#include "host/tool/sweep.h"
#include "host/tool/verbs.h"
#include "host_test_support.h"

namespace tqhost {
namespace {

// One row of the tables below, handed to RefusesOrShows: the script text goes to runScript, and
// the exit code and the text it produced are compared with the row. In "dsp 0\nset 1.5 2\n", for
// example, the set line is the second, so the expected message starts with "t.run:2:". Adding or
// removing a script line before the refused one changes that number.
struct LineCase {
    // Becomes the last part of the test's name through the lambda at the end of each table, so it
    // may hold only letters, digits and underscores and must be unique within its table;
    // googletest rejects other names.
    const char* name;
    // A std::string rather than a char pointer, so that a row can hold a NUL byte in the middle of
    // a line; such a row has to pass the length itself, as a plain literal would end at the NUL.
    std::string script;
    // Also selects the stream that is searched: kExitOk means standard output, and the other codes
    // used here, kExitUsage and kExitExpectationFailed, mean standard error.
    int exitCode;
    std::string expected;  // found in standard error, or in standard output when the run passes
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LineCase. Failures then show the short row name instead of a dump of the object's bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// Holds no state of its own. Each table below instantiates it under its own prefix, giving names
// such as Numbers/StrictScenario.RefusesOrShows/pin_index_fraction, which can be used to filter a
// run down to one row.
class StrictScenario : public ::testing::TestWithParam<LineCase> {};

TEST_P(StrictScenario, RefusesOrShows) {
    const LineCase& c = GetParam();
    // Loaded anew for each row, so nothing a script does to its library object is carried into the
    // next row.
    const Library library(testing::fixturePack());
    std::istringstream script(c.script);
    // Kept apart so that a refusal printed on the wrong stream is noticed: the message is searched
    // for in one of them only.
    std::ostringstream out, err;
    // EXPECT rather than ASSERT, so a wrong exit code still lets the text check below run. Both
    // streams are printed on failure because a row that passed unexpectedly has its clue in
    // standard output.
    EXPECT_EQ(runScript(library, script, "t.run", out, err), c.exitCode) << out.str() << err.str();
    // Both branches give a temporary string, and binding it to a const reference keeps it alive to
    // the end of the test body.
    const std::string& seen = c.exitCode == kExitOk ? out.str() : err.str();
    // A substring search, not equality: rows may leave off the tail of a long message, as the one
    // ending in "unknown command" does, and passing rows may print other lines around the expected
    // ones.
    EXPECT_NE(seen.find(c.expected), std::string::npos) << "expected: " << c.expected << "\nseen: " << seen;
}

// Numbers of the scenario language: indexes and counts that do not fit,
// values a pin cannot hold, NaN and infinity where they mean nothing.
INSTANTIATE_TEST_SUITE_P(
    Numbers, StrictScenario,
    ::testing::Values(
        LineCase{"pin_index_past_2_32", "dsp 0\nset 4294967296 2\n", kExitUsage,
                 "t.run:2: \"4294967296\" is out of range (pin index: 0 to 13)\n"},
        LineCase{"pin_index_fraction", "dsp 0\nset 1.5 2\n", kExitUsage,
                 "t.run:2: \"1.5\" is not a whole number (pin index)\n"},
        LineCase{"sample_index_past_any_block", "dsp 0\nblocksize 4\nopen\nprocess 4\nexpect \"AUDIO OUT\"[99999999999] 0\n",
                 kExitUsage, "t.run:5: \"99999999999\" is out of range (sample index: 0 to 1048575)\n"},
        LineCase{"set_sample_past_the_block_before_its_value", "dsp 0\nblocksize 4\nset \"AUDIO IN\"[4] x\n", kExitUsage,
                 "t.run:3: sample 4 is past the block size 4\n"},
        LineCase{"integer_pin_too_large", "dsp 0\nset OFFSET 1e12\n", kExitUsage,
                 "t.run:2: \"1e12\" is out of range (\"OFFSET\", DT_INTEGER: -2147483648 to 2147483647)\n"},
        LineCase{"integer_pin_fraction", "dsp 0\nset OFFSET 2.7\n", kExitUsage,
                 "t.run:2: \"2.7\" is not a whole number (\"OFFSET\", DT_INTEGER)\n"},
        LineCase{"integer_pin_nan", "dsp 0\nset OFFSET nan\n", kExitUsage,
                 "t.run:2: \"nan\" is not a whole number (\"OFFSET\", DT_INTEGER)\n"},
        LineCase{"list_pin_past_int16", "dsp 0\nset CHOICE 40000\n", kExitUsage,
                 "t.run:2: \"40000\" is out of range (\"CHOICE\", DT_LIST: -32768 to 32767)\n"},
        LineCase{"boolean_pin_two", "dsp 0\nset \"USE OFFSET\" 2\n", kExitUsage,
                 "t.run:2: \"2\" is out of range (\"USE OFFSET\", DT_BOOLEAN: 0 to 1)\n"},
        LineCase{"gui_integer_pin_too_large", "gui fx_Panel\nset \"TICKS LEFT\" -3e9\n", kExitUsage,
                 "t.run:2: \"-3e9\" is out of range (\"TICKS LEFT\", DT_INTEGER: -2147483648 to 2147483647)\n"},
        LineCase{"float_pin_past_the_float_range", "dsp 0\nset IN 1e39\n", kExitUsage,
                 "t.run:2: \"1e39\" is out of range (\"IN\", DT_REAL: -3.4028235e+38 to 3.4028235e+38)\n"},
        LineCase{"float_pin_takes_nan_and_infinity",
                 "dsp 0\nset IN nan\nprint IN\nset IN -inf\nprint IN\nset OFFSET +1e3\nprint OFFSET\n", kExitOk,
                 "\"IN\" = nan\n\"IN\" = -inf\n\"OFFSET\" = 1000\n"},
        LineCase{"sample_rate_nan", "dsp 0\nsamplerate nan\n", kExitUsage,
                 "t.run:2: \"nan\" is not a finite number (sample rate)\n"},
        LineCase{"sample_rate_zero", "dsp 0\nsamplerate 0\n", kExitUsage,
                 "t.run:2: \"0\" is out of range (sample rate: 1 to 10000000)\n"},
        LineCase{"block_size_fraction", "dsp 0\nblocksize 2.5\n", kExitUsage,
                 "t.run:2: \"2.5\" is not a whole number (block size)\n"},
        LineCase{"frame_count_negative", "dsp 0\nopen\nprocess -1\n", kExitUsage,
                 "t.run:3: \"-1\" is out of range (frame count: 0 to 4294967295)\n"},
        LineCase{"sine_frequency_nan", "dsp 0\nset \"AUDIO IN\" sine nan\n", kExitUsage,
                 "t.run:2: \"nan\" is not a finite number (sine frequency)\n"},
        LineCase{"sine_amplitude_infinite", "dsp 0\nset \"AUDIO IN\" sine 440 inf\n", kExitUsage,
                 "t.run:2: \"inf\" is not a finite number (sine amplitude)\n"},
        LineCase{"ramp_end_past_the_float_range", "dsp 0\nset \"AUDIO IN\" ramp 0 -1e39\n", kExitUsage,
                 "t.run:2: \"-1e39\" is out of range (ramp end: -3.4028235e+38 to 3.4028235e+38)\n"},
        LineCase{"noise_seed_negative", "dsp 0\nset \"AUDIO IN\" noise -1\n", kExitUsage,
                 "t.run:2: \"-1\" is out of range (noise seed: 0 to 4294967295)\n"},
        LineCase{"status_fraction", "dsp 0\nstatus IN 1.5\n", kExitUsage,
                 "t.run:2: \"1.5\" is not a whole number (status)\n"},
        LineCase{"tick_count_negative", "gui fx_Panel\ntick -1\n", kExitUsage,
                 "t.run:2: \"-1\" is out of range (tick count: 0 to 100000000)\n"},
        LineCase{"wait_fraction", "wait 1.5\n", kExitUsage, "t.run:1: \"1.5\" is not a whole number (milliseconds)\n"},
        LineCase{"initialise_index_too_large", "gui fx_Panel\ninitialise 99999999999\n", kExitUsage,
                 "t.run:2: \"99999999999\" is out of range (initialise index: -2147483648 to 2147483647)\n"},
        LineCase{"expect_allocations_negative", "dsp 0\nexpect-allocations -1\n", kExitUsage,
                 "t.run:2: \"-1\" is out of range (allocation count: 0 to 4294967295)\n"},
        LineCase{"expect_system_calls_fraction", "dsp 0\nexpect-system-calls 0.5\n", kExitUsage,
                 "t.run:2: \"0.5\" is not a whole number (system call count)\n"},
        LineCase{"expect_finite_not_an_audio_pin", "dsp 0\nexpect-finite 0\n", kExitUsage,
                 "t.run:2: expect-finite takes an audio pin, without [N]\n"},
        LineCase{"dispatch_float_not_a_number", "dsp 0\ndispatch DM_HOOK_8 0 0 x\n", kExitUsage,
                 "t.run:2: \"x\" is not a number (dispatch float)\n"},
        LineCase{"dispatch_index_too_large", "dsp 0\ndispatch DM_HOOK_8 4294967296\n", kExitUsage,
                 "t.run:2: \"4294967296\" is out of range (dispatch index: -2147483648 to 2147483647)\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A cell or output member nobody wrote holds poison: shown as unset, never as a number.
INSTANTIATE_TEST_SUITE_P(
    Unset, StrictScenario,
    ::testing::Values(
        LineCase{"dsp_outputs_before_the_module_writes_them", "dsp 0\nprint LENGTH\nprint EVENTS\nprint \"AUDIO OUT\"[0]\n",
                 kExitOk, "\"LENGTH\" = unset\n\"EVENTS\" = unset\n\"AUDIO OUT\"[0] = 0\n"},
        LineCase{"gui_cell_until_written", "gui fx_Panel\nprint INITIALISED\ninitialise\nprint INITIALISED\nprint B\n",
                 kExitOk, "\"INITIALISED\" = unset\n\"INITIALISED\" = 1\n\"B\" = unset\n"},
        LineCase{"expect_on_an_unset_cell_fails", "gui fx_Panel\nexpect INITIALISED 1515870810\n", kExitExpectationFailed,
                 "t.run:2: \"INITIALISED\": expected 1515870810, it is unset (no default, and nothing wrote it yet)\n"},
        LineCase{"expect_on_an_unset_dsp_output_fails", "dsp 0\nexpect LENGTH nan\n", kExitExpectationFailed,
                 "t.run:2: \"LENGTH\": expected nan, it is unset (no default, and nothing wrote it yet)\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Messages escape what they echo, cut long tokens, and name a NUL.
INSTANTIATE_TEST_SUITE_P(
    Echo, StrictScenario,
    ::testing::Values(
        LineCase{"control_and_stray_bytes_escaped", "frob\x01\xFF\xC3\xA9\n", kExitUsage,
                 "t.run:1: unknown command \"frob\\x01\\xFF\xC3\xA9\"\n"},
        LineCase{"long_token_cut_at_80", "dsp 0\nset OFFSET " + std::string(100, '7') + "x\n", kExitUsage,
                 "t.run:2: \"" + std::string(80, '7') + "\"\u2026 is not a value for \"OFFSET\" (DT_INTEGER)\n"},
        LineCase{"nul_in_a_line", std::string("dsp 0\nset\0IN 1\n", 16), kExitUsage,
                 "t.run:2: the line holds a NUL byte (column 4)\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Every word of a line is used or refused: a text pin takes one word or one
// quoted text, and only a pin may carry text right after its closing quote
// (its sample index). A byte-order mark before the first line is no word.
INSTANTIATE_TEST_SUITE_P(
    Words, StrictScenario,
    ::testing::Values(
        LineCase{"text_pin_two_words", "dsp 0\nset TEXT hello world\n", kExitUsage,
                 "t.run:2: usage: set PIN VALUE (a text of several words goes in quotes)\n"},
        LineCase{"gui_text_pin_two_words", "gui fx_Panel\nset TEXT hello world\n", kExitUsage,
                 "t.run:2: usage: set PIN VALUE"},
        LineCase{"gui_number_pin_two_values", "gui fx_Panel\nset A 1 2\n", kExitUsage, "t.run:2: usage: set PIN VALUE\n"},
        LineCase{"text_after_a_quoted_value", "dsp 0\nset TEXT \"abc\"def\n", kExitUsage,
                 "t.run:2: \"def\" follows the closing quote of \"abc\" without a blank\n"},
        LineCase{"text_after_a_quoted_expectation", "dsp 0\nexpect TEXT \"\"x\n", kExitUsage,
                 "t.run:2: \"x\" follows the closing quote of \"\" without a blank\n"},
        LineCase{"text_after_a_quoted_module", "dsp \"fx_Engine\"x\n", kExitUsage,
                 "t.run:1: \"x\" follows the closing quote of \"fx_Engine\" without a blank\n"},
        LineCase{"sample_index_after_a_quoted_pin", "dsp 0\nblocksize 2\nopen\nset \"AUDIO IN\"[1] 3\nprint \"AUDIO IN\"[1]\n",
                 kExitOk, "\"AUDIO IN\"[1] = 3\n"},
        LineCase{"byte_order_mark_before_the_first_line", "\xEF\xBB\xBF" "dsp 0\r\nprint TEXT\r\n", kExitOk,
                 "\"TEXT\" = \"abc\"\n"},
        LineCase{"byte_order_mark_only_at_the_start", "dsp 0\n\xEF\xBB\xBF" "print TEXT\n", kExitUsage,
                 "t.run:2: unknown command"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A repeat block: a count of at least 1, an end for each repeat, no block
// inside another; what the block kept is judged only after one.
INSTANTIATE_TEST_SUITE_P(
    Repeat, StrictScenario,
    ::testing::Values(
        LineCase{"repeat_zero_times", "repeat 0\nend\n", kExitUsage,
                 "t.run:1: \"0\" is out of range (repetition count: 1 to 1000000)\n"},
        LineCase{"repeat_without_end", "dsp 0\nrepeat 2\nopen\n", kExitUsage, "t.run:2: repeat without end\n"},
        LineCase{"end_without_repeat", "dsp 0\nend\n", kExitUsage, "t.run:2: end without repeat\n"},
        LineCase{"repeat_inside_repeat", "repeat 2\nrepeat 2\nend\nend\n", kExitUsage,
                 "t.run:2: a repeat block inside a repeat block\n"},
        LineCase{"heap_kept_without_a_block", "dsp 0\nexpect-heap-kept 0\n", kExitUsage,
                 "t.run:2: expect-heap-kept follows a repeat block"},
        LineCase{"heap_kept_fraction", "repeat 1\nend\nexpect-heap-kept 0.5\n", kExitUsage,
                 "t.run:3: \"0.5\" is not a whole number (byte count)\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// run --record refuses to record poison as a golden value, naming the pin.
TEST(StrictRecord, RefusesAnUnsetPin) {
    const Library library(testing::fixturePack());
    // The script never runs initialise, and the gui_cell_until_written row shows that INITIALISED
    // stays unset until then, so the question mark has no value to take.
    std::istringstream script("gui fx_Panel\nexpect INITIALISED ?\n");
    std::ostringstream out, err;
    // Receives the script lines from recordScript; the test judges only the exit code and the
    // message.
    std::vector<std::string> lines;
    EXPECT_EQ(recordScript(library, script, "t.run", out, err, lines), kExitUsage);
    // Compared as a whole, so a second line on standard error would fail the test too, unlike in
    // the table-driven cases.
    EXPECT_EQ(err.str(), "t.run:2: cannot record \"INITIALISED\": it is unset (no default, and nothing wrote it yet)\n");
}

// An expectation in a repeat block has one line for many repetitions: nothing to record it in.
TEST(StrictRecord, RefusesAnExpectationInARepeatBlock) {
    const Library library(testing::fixturePack());
    // The module is opened and processed first, so the refusal comes from the place of the
    // question mark. The expectation is the fifth line, and the run stops in the first repetition,
    // hence "t.run:5: repetition 1 of 2" in the message.
    std::istringstream script("dsp 0\nopen\nrepeat 2\nprocess 1\nexpect LENGTH ?\nend\n");
    std::ostringstream out, err;
    std::vector<std::string> lines;
    EXPECT_EQ(recordScript(library, script, "t.run", out, err, lines), kExitUsage);
    EXPECT_EQ(err.str(), "t.run:5: repetition 1 of 2: cannot record an expectation inside a repeat block: one line, "
                         "many repetitions\n");
}

// CSV files of `load`: every field read by the same parse, a directory refused.
TEST(StrictCsv, RefusesBadFieldsAndDirectories) {
    const Library library(testing::fixturePack());
    // One path serves all the cases: each write below replaces the previous content, so the cases
    // must run one after another.
    const std::string csv = testing::binaryFile("host_strict_input_test.csv");
    struct CsvCase {
        std::string content;
        std::string expected;  // after "FILE:"
    } cases[] = {
        {"1,x\n", "1: \"x\" is not a number (sample)"},
        {"1\n\n1e39\n", "3: \"1e39\" is out of range (sample: -3.4028235e+38 to 3.4028235e+38)"},
        {std::string("1\n2\0,3\n", 7), "2: the line holds a NUL byte (column 2)"},
    };
    auto loaded = [&](const std::string& file, std::ostringstream& out, std::ostringstream& err) {
        // quotedText makes the path one quoted word of the script, so blanks in the directory name
        // cannot split it into several words.
        std::istringstream script("dsp 0\nblocksize 3\nopen\nset IN 1\nload \"AUDIO IN\" " + quotedText(file) +
                                  "\nprocess 3\nprint \"AUDIO OUT\"\n");
        return runScript(library, script, "t.run", out, err);
    };
    for (const CsvCase& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the script loads it. Binary mode keeps the bytes as written, without
        // line-end translation on Windows.
        std::ofstream(csv, std::ios::binary) << c.content;
        // Declared inside the loop, since the exact comparison below would fail if the previous
        // case's message were still in the stream.
        std::ostringstream out, err;
        EXPECT_EQ(loaded(csv, out, err), kExitUsage);
        // Two positions are chained: the script line holding the load command, then the line
        // inside the CSV file, as in "t.run:5: FILE:3:" for the field 1e39.
        EXPECT_EQ(err.str(), "t.run:5: " + csv + ":" + c.expected + "\n");
    }
    // The accepting case: samples split by a comma and by a line end, a blank after the comma, a
    // leading plus sign, and nan and -inf, which are legal as samples. The three values fill the
    // block of 3 frames exactly.
    std::ofstream(csv, std::ios::binary) << "nan, -inf\n+2\n";
    std::ostringstream out, err;
    EXPECT_EQ(loaded(csv, out, err), kExitOk) << err.str();
    // With IN set to 1 the fixture module's output repeats its input, so the printed block shows
    // the three parsed samples in file order.
    EXPECT_NE(out.str().find("\"AUDIO OUT\" = [nan -inf 2]"), std::string::npos) << out.str();
    std::ostringstream dirOut, dirErr;
    // The directory of the test program serves as a path that is sure to exist and to be a
    // directory. The message carries no line number inside the file, since no line was read.
    EXPECT_EQ(loaded(executableDirectory(), dirOut, dirErr), kExitUsage);
    EXPECT_EQ(dirErr.str(), "t.run:5: " + executableDirectory() + " is a directory, not a CSV file\n");
}

// Option values go through the same parse, with the option as what they are for.
TEST(StrictOptions, RefuseWithTheSameMessages) {
    const std::string pack = testing::fixturePack();
    const std::string csv = testing::binaryFile("host_strict_input_test_sweep.csv");
    const std::string wav = testing::binaryFile("host_strict_input_test_render.wav");
    // Each row breaks one rule and keeps its other options valid, so the expected message is the
    // only one. The row with --to 1e12 expects "1e+12": the option passes as a finite number
    // first, and the pin's range check then echoes the number reformatted, not the token as typed.
    struct OptionCase {
        // Starts with the verb; the program's own name is not part of the list given to runTool.
        std::vector<std::string> args;
        std::string expected;  // the whole standard error
    } cases[] = {
        {{"render", pack, "0", "--seconds", "nan", "--out", wav}, "tqhost: \"nan\" is not a finite number (--seconds)\n"},
        {{"render", pack, "0", "--seconds", "1", "--samplerate", "44100.5", "--out", wav},
         "tqhost: \"44100.5\" is not a whole number (--samplerate)\n"},
        {{"render", pack, "0", "--seconds", "1", "--blocksize", "0", "--out", wav},
         "tqhost: \"0\" is out of range (--blocksize: 1 to 65536)\n"},
        {{"render", pack, "0", "--seconds", "0.01", "--set", "OFFSET=2.5", "--out", wav},
         "tqhost: \"2.5\" is not a whole number (\"OFFSET\", DT_INTEGER)\n"},
        {{"render", pack, "0", "--seconds", "0.01", "--set", "99=1", "--out", wav},
         "tqhost: \"99\" is out of range (pin index: 0 to 13)\n"},
        {{"sweep", pack, "0", "--pin", "IN", "--from", "-inf", "--to", "1", "--steps", "3", "--out", csv},
         "tqhost: \"-inf\" is not a finite number (--from)\n"},
        {{"sweep", pack, "0", "--pin", "OFFSET", "--from", "0", "--to", "1e12", "--steps", "3", "--out", csv},
         "tqhost: \"1e+12\" is out of range (\"OFFSET\", DT_INTEGER: -2147483648 to 2147483647)\n"},
        {{"sweep", pack, "0", "--pin", "IN", "--from", "0", "--to", "1", "--steps", "3", "--set", "OFFSET=1", "--set",
          "OFFSET=2", "--out", csv},
         "tqhost: --set \"OFFSET=2\": \"OFFSET\" is already set by --set \"OFFSET=1\"\n"},
        {{"validate", pack, "--seed", "4294967296"}, "tqhost: \"4294967296\" is out of range (--seed: 0 to 4294967295)\n"},
        {{"validate", pack, "--timeout-ms", "1e3x"}, "tqhost: \"1e3x\" is not a number (--timeout-ms)\n"},
    };
    for (const OptionCase& c : cases) {
        std::ostringstream out, err;
        // The failure text reads args[3], so a row needs at least four words; the two validate
        // rows have exactly four.
        EXPECT_EQ(runTool(c.args, out, err), kExitUsage) << c.args[0] << " " << c.args[3];
        // Option errors start with "tqhost: " where script errors give a script name and line; the
        // rest of the wording is the same.
        EXPECT_EQ(err.str(), c.expected);
    }
}

// A sweep records an output nobody wrote as no value: an empty CSV field, no point.
TEST(StrictSweep, UnsetOutputIsAnEmptyFieldAndNoPoint) {
    const Library library(testing::fixturePack());
    // Sweeps pin A from 0 to 1 in 2 steps. The step count is the number of points with both ends
    // included, so the result has a row for 0 and a row for 1.
    const SweepResult result = runSweep(library, {"fx_Panel", "A", 0, 1, 2, {}});
    // The two commas in a row are the empty WIDE COUNT field: "1,2,0,,0,1,1" reads A 1, B 2, TICKS
    // LEFT 0, nothing, FEEDBACK 0, INITIALISED 1, MODE 1. INITIALISED has a value here, unlike in
    // a script that has not run initialise.
    EXPECT_EQ(sweepCsv(result), "A,B,TICKS LEFT,WIDE COUNT,FEEDBACK,INITIALISED,MODE\n0,0,0,,0,1,1\n1,2,0,,0,1,1\n");
    const Plot plot = sweepPlot(result);
    // ASSERT, because the lines below index the third series. Six is the seven CSV columns less
    // the swept pin A, which is the plot's horizontal axis and not a series.
    ASSERT_EQ(plot.series.size(), 6u);
    EXPECT_EQ(plot.series[2].name, "WIDE COUNT");
    // In the plot a missing value is NaN, which has to be tested with isnan because NaN compares
    // unequal even to itself.
    for (double value : plot.series[2].values) EXPECT_TRUE(std::isnan(value));
    // Searches for the leading digits of 1515870810, the number the expect_on_an_unset_cell_fails
    // row tries against an unset cell, so that neither a label nor an axis limit shows it.
    EXPECT_EQ(svgPlot(plot).find("1515870"), std::string::npos);
}

// An integer pin is swept through whole numbers, from and to values it can hold.
TEST(StrictSweep, IntegerPinStepsThroughWholeNumbers) {
    const Library library(testing::fixturePack());
    // Seven points from -1 to 2 are 0.5 apart: -1, -0.5, 0, 0.5, 1, 1.5, 2. Halves round away from
    // zero, so -0.5 becomes -1, 0.5 becomes 1 and 1.5 becomes 2. Repeated inputs are kept, so the
    // number of points stays as asked.
    EXPECT_EQ(runSweep(library, {"fx_Engine", "OFFSET", -1, 2, 7, {}}).inputs,
              (std::vector<double>{-1, -1, 0, 1, 1, 2, 2}));
    // Two checks in one: the inner catch compares the message, and the outer macro checks that a
    // HostError was thrown at all. If runSweep returned normally the inner catch would be skipped,
    // and only the macro would report it.
    EXPECT_THROW(
        {
            try {
                // Only the points in between are rounded. A start of 0.5 is refused rather than
                // turned into 1, because the ends are values the user asked for by name.
                runSweep(library, {"fx_Engine", "OFFSET", 0.5, 2, 3, {}});
            } catch (const HostError& refused) {
                // The exception text has neither the "tqhost: " prefix nor a script position,
                // since runSweep is called directly here and not through runTool.
                EXPECT_STREQ(refused.what(), "\"0.5\" is not a whole number (\"OFFSET\", DT_INTEGER)");
                // Passes the same exception on to EXPECT_THROW; without it the macro would see no
                // exception and fail.
                throw;
            }
        },
        HostError);
}

}  // namespace
}  // namespace tqhost
