// tqhost sweep LIB MODULE --pin IN --from A --to B --steps N [--set PIN=VALUE ...]
//                         [--curve] --out FILE.csv|FILE.svg
#include <ostream>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/base/text.h"
#include "host/tool/verb_options.h"
#include "host/tool/render.h"
#include "host/tool/sweep.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

const char* const kUsage =
    "usage: tqhost sweep LIB MODULE --pin IN --from A --to B --steps N [--set PIN=VALUE ...] [--curve]\n"
    "                    --out FILE.csv|FILE.svg\n"
    "  Steps input IN from A to B in N points and records every numeric output: an audio input gets\n"
    "  one block of constant input per step, a DSP control input a status change, a GUI pin a change\n"
    "  report. FILE.csv gets the numbers; FILE.svg a line plot, with the numbers in FILE.csv beside it.\n"
    "  --curve   tq_4Shaping: the bent value a/10 (output + input) beside the output a/10 - s\n";

// At 44100 Hz a block of 64 frames lasts about 1.45 ms, which is the time a DSP module gets to
// respond to each step.
constexpr float kSweepRate = 44100.0f;
constexpr int32_t kSweepBlock = 64;
constexpr const char* kShaperId = "tq_4Shaping";

bool isNumberPin(const PinInfo& pin) { return pin.datatype != DT_STRING; }

// Narrowing to float first keeps digits beyond float precision out of the CSV: 0.1f held as a
// double is 0.10000000149..., and the cast gives back the float itself.
std::string floatText(double value) { return shortestText(static_cast<float>(value)); }

std::string csvField(const std::string& text) {
    // Only a field holding a comma, a quote or a line feed is quoted, and quotes inside it are
    // doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Pins shown by their name, or "NAME (pin N)" when the name is not unique.
std::string pinLabel(const std::vector<PinInfo>& pins, int index) {
    // The pin counts itself, so a unique name gives 1 and the suffix appears from 2 on. The index
    // is a position in `pins` and must be in range.
    int sharing = 0;
    for (const PinInfo& pin : pins) sharing += pin.name == pins[index].name;
    return sharing > 1 ? pins[index].name + " (pin " + std::to_string(index) + ")" : pins[index].name;
}

// Both ends are included: from 0 to 1 in 5 steps gives 0, 0.25, 0.5, 0.75, 1, and a range with A
// above B simply runs downwards. The division by steps - 1 needs at least 2 steps, which runSweep
// checks first.
std::vector<double> stepValues(const SweepRequest& request) {
    std::vector<double> values;
    for (int i = 0; i < request.steps; ++i)
        values.push_back(static_cast<float>(request.from + (request.to - request.from) * i / (request.steps - 1)));
    return values;
}

// One instance serves the whole sweep and is not reset between steps, so a module with memory
// carries its state from one value to the next and its outputs can depend on the sweep's
// direction.
void sweepDsp(const Library& library, const ModuleInfo& module, const SweepRequest& request, int swept,
              SweepResult& result) {
    DspInstance dsp(library, module.index);
    dsp.setSampleRate(kSweepRate);
    dsp.setBlockSize(kSweepBlock);
    for (const PinSetting& setting : request.settings) applySetting(dsp, setting);
    openAndAnnounce(dsp);
    const PinInfo& input = dsp.pin(swept);
    std::vector<int> outputs;
    // `outputs` and `result.outputs` grow together, so index k below means the same pin in both.
    for (const PinInfo& pin : dsp.pins())
        if (pin.isDspPin() && pin.direction == DR_OUT && isNumberPin(pin)) {
            outputs.push_back(pin.tableIndex);
            result.outputs.push_back({pinLabel(dsp.pins(), pin.tableIndex), {}});
        }
    // Without this the result would hold the input column alone.
    if (outputs.empty()) throw HostError(module.id + " has no numeric DSP output to record");
    for (double value : result.inputs) {
        dsp.setValue(swept, value);
        // A control input needs the status change to announce its new value; an audio input takes
        // the value as samples of the block processed next.
        if (input.datatype != DT_FSAMPLE) dsp.sendStatus(swept, PS_ONE_SHOT);
        dsp.process(static_cast<uint32_t>(dsp.blockSize()));
        for (size_t k = 0; k < outputs.size(); ++k) {
            const PinInfo& pin = dsp.pin(outputs[k]);
            // For audio the last of the block's samples is recorded, so the module has had the
            // earlier frames to react to the new value; a control output has one current value.
            result.outputs[k].values.push_back(pin.datatype == DT_FSAMPLE ? dsp.lastBlock(outputs[k]).back()
                                                                          : dsp.value(outputs[k]));
        }
    }
    // Faults are looked at once, after the last step; the throw discards the series gathered so
    // far.
    if (!dsp.errors().empty()) throw HostError("module fault: " + dsp.errors().front());
}

void sweepGui(const Library& library, const ModuleInfo& module, const SweepRequest& request, int swept,
              SweepResult& result) {
    GuiInstance gui(library, module.index);
    gui.initialise();
    // Indexed by table index, this marks the swept pin and the --set pins. They hold what the host
    // put there, so recording them would show nothing about the module.
    std::vector<bool> fixed(gui.pins().size(), false);
    fixed[swept] = true;
    for (const PinSetting& setting : request.settings) {
        applySetting(gui, setting);
        fixed[settingPin(gui.pins(), setting.pin)] = true;
    }
    std::vector<int> outputs;
    // Direction is not tested here: each numeric GUI pin that is not fixed is recorded.
    for (const PinInfo& pin : gui.pins())
        if (pin.isGuiPin() && isNumberPin(pin) && !fixed[pin.tableIndex]) {
            outputs.push_back(pin.tableIndex);
            result.outputs.push_back({pinLabel(gui.pins(), pin.tableIndex), {}});
        }
    if (outputs.empty()) throw HostError(module.id + " has no other numeric GUI pin to record");
    for (double value : result.inputs) {
        // No block is processed on this side; the other pins are read as soon as the new value has
        // been set.
        gui.setValue(swept, value);
        for (size_t k = 0; k < outputs.size(); ++k) result.outputs[k].values.push_back(gui.value(outputs[k]));
    }
    if (!gui.errors().empty()) throw HostError("module fault: " + gui.errors().front());
}

}  // namespace

// Checks the request against the pin table before any instance is made, then lets the swept pin's
// side choose which half is driven. Failures leave as HostError.
SweepResult runSweep(const Library& library, const SweepRequest& request) {
    if (request.steps < 2) throw HostError("--steps must be 2 or more");
    const ModuleInfo& module = library.module(request.module);
    if (request.curve && module.id != kShaperId) throw HostError("--curve applies to " + std::string(kShaperId) + " only");
    const std::vector<PinInfo> pins = library.pinTable(module.index);
    const int swept = settingPin(pins, request.pin);
    const PinInfo& pin = pins[swept];
    // Only a DSP output is refused; a GUI pin may be swept whatever its direction.
    if (pin.direction != DR_IN && !pin.isGuiPin())
        throw HostError(quotedText(pin.name) + " is an output; sweep an input");
    if (!isNumberPin(pin)) throw HostError(quotedText(pin.name) + " is a text pin; sweep a number pin");

    SweepResult result;
    result.moduleName = module.name;
    result.pinName = pinLabel(pins, swept);
    result.inputs = stepValues(request);
    if (pin.isDspPin())
        sweepDsp(library, module, request, swept, result);
    else
        sweepGui(library, module, request, swept, result);
    if (request.curve) {
        // The module emits a/10 - s; what a user shapes is the bent value a/10.
        PlotSeries bent{"a/10 (bent value)", {}};
        // The swept input is s and the first series is a/10 - s, so adding them restores a/10:
        // input 0.5 with output 0.2 gives 0.7.
        for (size_t i = 0; i < result.inputs.size(); ++i)
            bent.values.push_back(result.outputs.front().values[i] + result.inputs[i]);
        result.outputs.front().name += " (a/10 - s)";
        // This comes last because the insertion shifts the series: until here front() is the
        // module's own output, afterwards it is the bent value.
        result.outputs.insert(result.outputs.begin(), std::move(bent));
    }
    return result;
}

std::string sweepCsv(const SweepResult& result) {
    std::string csv = csvField(result.pinName);
    for (const PlotSeries& series : result.outputs) (csv += ',') += csvField(series.name);
    csv += "\n";
    // Each series must hold one value per input, as the row number indexes them all.
    for (size_t i = 0; i < result.inputs.size(); ++i) {
        csv += floatText(result.inputs[i]);
        for (const PlotSeries& series : result.outputs) (csv += ',') += floatText(series.values[i]);
        csv += "\n";
    }
    return csv;
}

Plot sweepPlot(const SweepResult& result) {
    // A single series lends its name to the value axis; several share the neutral label.
    return {result.moduleName, result.pinName, result.outputs.size() == 1 ? result.outputs.front().name : "value",
            result.inputs, result.outputs, false};
}

namespace {

int sweep(const Arguments& args, std::ostream& out, std::ostream&) {
    const std::vector<std::string>& words = args.words();
    if (words.size() != 2) throw UsageError("give one pack and one module");
    // These checks come before the options are dereferenced below, where a missing one would be an
    // empty optional.
    for (const char* needed : {"--pin", "--from", "--to", "--steps", "--out"})
        if (!args.has(needed)) throw UsageError("--pin, --from, --to, --steps and --out are needed");
    SweepRequest request;
    request.module = words[1];
    request.pin = *args.text("--pin");
    request.from = *args.number("--from");
    request.to = *args.number("--to");
    // The lower bound agrees with runSweep's own check, and the upper one keeps the cast to int in
    // range.
    request.steps = static_cast<int>(*args.integer("--steps", 2, 100000));
    for (const std::string& setting : args.texts("--set")) request.settings.push_back(parseSetting(setting));
    request.curve = args.has("--curve");
    const std::string outPath = *args.text("--out");
    // The match is case-sensitive, and the size test makes a path of just ".svg" count as a CSV
    // name, since no stem would be left for the CSV beside it.
    const bool svg = outPath.size() > 4 && outPath.compare(outPath.size() - 4, 4, ".svg") == 0;
    // The trial load in a child has to precede the Library below, which loads the pack into this
    // process.
    requireLoadable(words[0]);
    const Library library(words[0]);
    // The sweep finishes before a file is opened, so one that throws leaves existing output
    // untouched.
    const SweepResult result = runSweep(library, request);
    // The numbers always go to a CSV; a picture asked for gets one beside it.
    const std::string csvPath = svg ? outPath.substr(0, outPath.size() - 4) + ".csv" : outPath;
    writeTextFile(csvPath, sweepCsv(result));
    if (svg) writeTextFile(outPath, svgPlot(sweepPlot(result)));
    // With --curve the count of outputs includes the added bent series.
    out << "sweep: " << result.inputs.size() << " steps of " << quotedText(result.pinName) << ", "
        << result.outputs.size() << " outputs, written to " << csvPath << (svg ? " and " + outPath : "") << '\n';
    return 0;
}

const OptionSpec kOptions[] = {
    {"--pin", OptionKind::value},   {"--from", OptionKind::value}, {"--to", OptionKind::value},
    {"--steps", OptionKind::value}, {"--set", OptionKind::repeated}, {"--curve", OptionKind::flag},
    {"--out", OptionKind::value},
};

}  // namespace

const Verb kSweepVerb{"sweep", kUsage, kOptions, &sweep};

}  // namespace tqhost
