// tqhost sweep: one input stepped over a range on a DSP or a GUI half, the
// shaper's curve view, CSV and SVG output.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "host/tool/cli.h"
#include "host/base/exit_code.h"
#include "host/tool/sweep.h"
#include "pack.h"
#include "test_files.h"

namespace tqhost {
namespace {

// The number of steps counts both ends: 4 points from -1 to 2 lie 1 apart. With INPUT 3 and ADD 1
// held, each row is 3 * MULTIPLY + 1, so 2 gives 7.
TEST(HostSweep, ControlPinOfADspHalfStepsByStatusChanges) {
    const SweepResult result = runSweep(pack(), {"tq_DSPFloatScaler", "MULTIPLY", -1, 2, 4, {{"INPUT", "3"}, {"ADD", "1"}}});
    EXPECT_EQ(result.moduleName, "tq_DSPFloatScaler");
    EXPECT_EQ(result.pinName, "MULTIPLY");
    EXPECT_EQ(sweepCsv(result), "MULTIPLY,OUTPUT\n-1,-2\n0,1\n1,4\n2,7\n");
}

TEST(HostSweep, ShaperCurveShowsTheBentValueBesideTheOutput) {
    // The example curve; every input below is a step of the sweep from -7 to 1 by 0.05.
    const SweepResult result = runSweep(
        pack(), {"tq_4Shaping", "INPUT", -7, 1, 161, {{"Y2", "-40"}, {"Y3", "-25"}, {"Y4", "-12"}, {"Y5", "-3"}}, true});
    // The checks below index both outputs, so a wrong count must end the test here.
    ASSERT_EQ(result.outputs.size(), 2u);
    EXPECT_EQ(result.outputs[0].name, "a/10 (bent value)");
    EXPECT_EQ(result.outputs[1].name, "OUTPUT (a/10 - s)");
    struct Point {
        double input, bent, output;
    };
    // Each output is the bent value minus the input. The Y pins, divided by 10, are the bent
    // values at -4.5, -3, -1.5 and 0, joined by straight lines: -5.5 is a third of the way from -6
    // (bent -6) to -4.5 (bent -4), which gives -5.33333, and 0.16667 is left over. Below -6 and
    // just above 0 the input passes unbent, hence the jump from -0.3 to 0.05.
    const Point expected[] = {{-7.0, -7.0, 0.0},   {-6.0, -6.0, 0.0},  {-5.5, -5.33333, 0.16667},
                              {-4.5, -4.0, 0.5},   {-4.0, -3.5, 0.5},  {-3.0, -2.5, 0.5},
                              {-1.5, -1.2, 0.3},   {-1.0, -0.9, 0.1},  {0.0, -0.3, -0.3},
                              {0.05, 0.05, 0.0}};
    for (const Point& point : expected) {
        // The swept inputs are computed, so they are matched with a tolerance; 1e-4 is far below
        // the 0.05 spacing and cannot pick a neighbour.
        const auto at = std::find_if(result.inputs.begin(), result.inputs.end(),
                                     [&](double x) { return std::fabs(x - point.input) < 1e-4; });
        ASSERT_NE(at, result.inputs.end()) << point.input;
        const size_t i = static_cast<size_t>(at - result.inputs.begin());
        EXPECT_NEAR(result.outputs[0].values[i].value(), point.bent, 1e-4) << "input " << point.input;
        EXPECT_NEAR(result.outputs[1].values[i].value(), point.output, 1e-4) << "input " << point.input;
    }
}

// Five points from -5 to 5 lie 2.5 apart. At 0 both outputs are 100; below it only WET falls (50
// at -2.5), above it only DRY does, and each input gives one row with both.
TEST(HostSweep, GuiPinStepsByChangeReports) {
    const SweepResult result = runSweep(pack(), {"tq_GuiWetDry2", "INPUT", -5, 5, 5, {}, false});
    ASSERT_EQ(result.outputs.size(), 2u);
    EXPECT_EQ(sweepCsv(result), "INPUT,DRY,WET\n-5,100,0\n-2.5,100,50\n0,100,100\n2.5,50,100\n5,0,100\n");
}

// One command line that the tool must refuse. The name becomes part of the test's name and of its
// scratch folder, so it has to be unique and made of characters googletest accepts.
struct SweepError {
    const char* name;
    std::vector<std::string> args;  // after LIB
    // A fragment to be found in the error text, not the whole of it.
    const char* message;
};

class HostSweepErrors : public ::testing::TestWithParam<SweepError> {};

TEST_P(HostSweepErrors, Report) {
    ScratchFolder folder(std::string("sweep_error_") + GetParam().name);
    std::vector<std::string> args = {"sweep", pack().path()};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    // Every case gets a valid output path, so a refusal comes from the case's own arguments, and
    // the path can be checked for a leftover file.
    args.insert(args.end(), {"--out", folder.file("s.csv")});
    std::ostringstream out, err;
    EXPECT_EQ(runTool(args, out, err), kExitUsage);
    EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(folder.file("s.csv")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostSweepErrors,
    ::testing::Values(
        SweepError{"CurveElsewhere", {"tq_DSPFloatScaler", "--pin", "INPUT", "--from", "0", "--to", "1", "--steps", "3", "--curve"}, "--curve applies to tq_4Shaping only"},
        SweepError{"OutputPin", {"tq_DSPFloatScaler", "--pin", "OUTPUT", "--from", "0", "--to", "1", "--steps", "3"}, "is an output"},
        SweepError{"TextPin", {"tq_DSPTeP2Fl", "--pin", "INPUT", "--from", "0", "--to", "1", "--steps", "3"}, "is a text pin"},
        SweepError{"OneStep", {"tq_DSPFloatScaler", "--pin", "INPUT", "--from", "0", "--to", "1", "--steps", "1"}, "--steps"},
        SweepError{"NoRange", {"tq_DSPFloatScaler", "--pin", "INPUT", "--steps", "3"}, "--pin, --from, --to, --steps and --out are needed"},
        SweepError{"NoNumber", {"tq_DSPFloatScaler", "--pin", "INPUT", "--from", "x", "--to", "1", "--steps", "3"}, "\"x\" is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A single --out name ending in .svg yields two files: the plot, and a CSV with the same stem in
// the same folder.
TEST(HostSweep, SvgOutFileGetsThePlotAndTheCsvBesideIt) {
    ScratchFolder folder("sweep_svg");
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"sweep", pack().path(), "tq_DSPFloatScaler", "--pin", "INPUT", "--from", "-5", "--to", "5",
                       "--steps", "11", "--out", folder.file("s.svg")},
                      out, err),
              0)
        << err.str();
    // The 22 characters are the header line (13), the first row (6) and "-4,", so the comparison
    // stops just before the second output.
    EXPECT_EQ(fileText(folder.file("s.csv")).substr(0, 22), "INPUT,OUTPUT\n-5,-5\n-4,");
    const std::string svg = fileText(folder.file("s.svg"));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find(">tq_DSPFloatScaler</text>"), std::string::npos);  // title: the module
    EXPECT_NE(svg.find(">INPUT</text>"), std::string::npos);              // x axis: the swept pin
    EXPECT_NE(svg.find(">OUTPUT</text>"), std::string::npos);             // legend
}

TEST(SvgPlot, OneLinePerSeriesBrokenWhereAValueIsNotFinite) {
    const Plot plot{"title", "x", "y", {0, 1, 2, 3}, {{"a", {0, 1, NAN, 3}}, {"b", {1, 1, 1, 1}}}, false};
    const std::string svg = svgPlot(plot);
    size_t paths = 0;
    // A broken line stays one path element, so the gap in the first series must not raise the
    // count above 2.
    for (size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) ++paths;
    EXPECT_EQ(paths, 2u);
    // The 9 skips the searched text itself, leaving the index at the first character of the path
    // data.
    const size_t d = svg.find("<path d=\"") + 9;
    const std::string first = svg.substr(d, svg.find('"', d) - d);
    // In path data M moves without drawing: one for the points 0 and 1, another for the point 3
    // after the gap.
    EXPECT_EQ(std::count(first.begin(), first.end(), 'M'), 2) << first;  // the NaN starts a new stretch
}

// An attribute's value in an SVG element's text; "" when it has none.
std::string attribute(const std::string& element, const std::string& name) {
    // The leading space and the trailing =" make the whole name match: "width" is not found inside
    // "stroke-width", nor "stroke" at the start of it.
    const size_t at = element.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    // The 3 covers the space, the equals sign and the opening quote around the name.
    const size_t from = at + name.size() + 3;
    return element.substr(from, element.find('"', from) - from);
}

// A line that is the same as earlier ones all along (an output copying
// another, as the magnet's) is dashed, shorter dashes over more lines, so the
// lines below show between the dashes; its legend line is drawn alike. A line
// that only meets another somewhere stays solid.
TEST(SvgPlot, LineAlikeAnEarlierOneIsDashedAndSoIsItsLegend) {
    // "copy" and "again" have their NaN where "a" has it, so two NaN at the same place must count
    // as alike although NaN never equals itself. "meets" shares only its first point with "a".
    const Plot plot{"title", "x", "y", {0, 1, 2},
                    {{"a", {0, 1, NAN}}, {"copy", {0, 1, NAN}}, {"meets", {0, 2, 3}}, {"again", {0, 1, NAN}}}, false};
    const std::string svg = svgPlot(plot);
    // Listed in the order of the series, one colour each. "copy" has one earlier line like it and
    // gets dashes of 6; "again" has two and gets 3.
    struct Line {
        const char* colour;
        const char* dashes;  // "" for a solid line
    } const lines[] = {{"#1f77b4", ""}, {"#d62728", "6.0 6.0"}, {"#2ca02c", ""}, {"#ff7f0e", "3.0 3.0"}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.colour);
        const std::string stroke = std::string(" stroke=\"") + line.colour + "\"";
        std::vector<std::string> drawn;  // the series' path, then its legend line
        for (size_t at = svg.find(stroke); at != std::string::npos; at = svg.find(stroke, at + 1)) {
            // The match lies inside a tag, so step back to the bracket that opens it; the text up
            // to "/>" then holds the attributes on both sides of the stroke.
            const size_t begin = svg.rfind('<', at);
            drawn.push_back(svg.substr(begin, svg.find("/>", at) - begin));
        }
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].rfind("<path ", 0), 0u) << drawn[0];
        EXPECT_EQ(drawn[1].rfind("<line ", 0), 0u) << drawn[1];
        // A missing attribute reads as "", which is what the table holds for a solid line.
        for (const std::string& element : drawn) EXPECT_EQ(attribute(element, "stroke-dasharray"), line.dashes) << element;
        EXPECT_EQ(attribute(drawn[0], "stroke-width"), attribute(drawn[1], "stroke-width"));
    }
}

}  // namespace
}  // namespace tqhost
