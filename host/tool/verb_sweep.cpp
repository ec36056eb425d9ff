// tqhost sweep LIB MODULE --pin IN --from A --to B --steps N [--set PIN=VALUE ...]
//                         [--curve] --out FILE.csv|FILE.svg
#include <optional>
#include <ostream>

#include "host/base/text.h"
#include "host/tool/verb_options.h"
#include "host/tool/sweep.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

// Steps one input of a module over a range and writes the recorded outputs as CSV, with an SVG
// plot if the output name asks for one. The command line is turned into a SweepRequest, the output
// files are opened, the pack is checked and loaded, and runSweep's result is formatted into the
// open files. Nothing is committed until all the text has been written, so an exception on the way
// ends the verb before the commit.
const char* const kUsage =
    "usage: tqhost sweep LIB MODULE --pin IN --from A --to B --steps N [--set PIN=VALUE ...] [--curve]\n"
    "                    --out FILE.csv|FILE.svg\n"
    "  Steps input IN from A to B in N points and records every numeric output: an audio input gets\n"
    "  one block of constant input per step, a DSP control input a status change, a GUI pin a change\n"
    "  report. FILE.csv gets the numbers; FILE.svg a line plot, with the numbers in FILE.csv beside it;\n"
    "  \"-\" the numbers on standard output (and this line on standard error).\n"
    "  --set PIN=VALUE   another input's value before the first step (each pin once)\n"
    "  --curve   tq_4Shaping: the bent value a/10 (output + input) beside the output a/10 - s\n";

int sweep(const Arguments& args, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& words = args.words();
    if (words.size() != 2) throw UsageError("give one pack and one module");
    // The optionals dereferenced below rely on this test: without it, a missing option would be
    // read as an empty optional.
    for (const char* needed : {"--pin", "--from", "--to", "--steps", "--out"})
        if (!args.has(needed)) throw UsageError("--pin, --from, --to, --steps and --out are needed");
    SweepRequest request;
    request.module = words[1];
    request.pin = *args.text("--pin");
    request.from = *args.number("--from");
    request.to = *args.number("--to");
    // The upper limit of 100000 fits an int, so the cast loses nothing.
    request.steps = static_cast<int>(*args.integer("--steps", 2, 100000));
    for (const std::string& setting : args.texts("--set")) request.settings.push_back(parseSetting(setting));
    request.curve = args.has("--curve");
    const std::string outPath = *args.text("--out");
    // The comparison is case-sensitive and wants a name before the ending: "a.svg" is a plot,
    // while "a.SVG" and a bare ".svg" are taken as CSV names.
    const bool svg = outPath.size() > 4 && outPath.compare(outPath.size() - 4, 4, ".svg") == 0;
    // The numbers always go to a CSV; a picture asked for gets one beside it.
    // Both are open before the sweep and put in place together after it.
    const std::string csvPath = svg ? outPath.substr(0, outPath.size() - 4) + ".csv" : outPath;
    OutputFile csv(csvPath, OutputFile::Access::sequential, &out);
    std::optional<OutputFile> plot;
    if (svg) plot.emplace(outPath);
    // Comes after the outputs are opened, so a path that cannot be opened ends the verb before the
    // pack is loaded.
    requireLoadable(words[0]);
    const Library library(words[0]);
    const SweepResult result = runSweep(library, request);
    csv.stream() << sweepCsv(result);
    if (plot) plot->stream() << svgPlot(sweepPlot(result));
    commitTogether({&csv, plot ? &*plot : nullptr});
    (outPath == kStandardOutput ? err : out) << "sweep: " << counted(result.inputs.size(), "step") << " of " << quotedText(result.pinName) << ", "
        << counted(result.outputs.size(), "output") << ", written to " << outputName(csvPath) << (svg ? " and " + outPath : "") << '\n';
    return 0;
}

const OptionSpec kOptions[] = {
    {"--pin", OptionKind::value},   {"--from", OptionKind::value}, {"--to", OptionKind::value},
    {"--steps", OptionKind::value}, {"--set", OptionKind::repeated}, {"--curve", OptionKind::flag},
    {"--out", OptionKind::value},
};

}  // namespace

const Verb kSweepVerb{"sweep", kUsage, kOptions, &sweep,
                      "sweep LIB MODULE ...\tstep one input over a range, record the outputs (CSV, SVG)"};

}  // namespace tqhost
