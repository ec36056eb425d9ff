// The engine of `tqhost sweep` (sweep.h): one input stepped over a range,
// every numeric output recorded.
#include "host/tool/sweep.h"

#include <cmath>
#include <limits>

#include "host/base/text.h"
#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/media/csv_file.h"
#include "host/tool/render.h"

namespace tqhost {

namespace {

constexpr float kSweepRate = 44100.0f;
// Each step of a DSP sweep runs one block of this length, about 1.45 ms at kSweepRate. That is all
// the time an output has to follow the new input before it is recorded.
constexpr int32_t kSweepBlock = 64;
constexpr const char* kShaperId = "tq_4Shaping";

bool isNumberPin(const PinEntry& pin) { return pin.datatype != DT_STRING; }

std::string floatText(double value) { return shortestText(static_cast<float>(value)); }

// Pins shown by their name, or "NAME (pin N)" when the name is not unique.
std::string pinLabel(const std::vector<PinEntry>& pins, int index) {
    // The pin itself is counted, so 1 means the name is unique. index is used as a position in
    // pins, which must therefore be the whole table.
    int sharing = 0;
    for (const PinEntry& pin : pins) sharing += pin.name == pins[index].name;
    return sharing > 1 ? pins[index].name + " (pin " + std::to_string(index) + ")" : pins[index].name;
}

// The points of the sweep as the pin holds them: floats, or whole numbers
// for integer, boolean and list pins.
std::vector<double> stepValues(const SweepRequest& request, const PinEntry& pin) {
    // Only the two ends are checked, since the points between them lie within the same range.
    checkPinValue(request.from, shortestText(request.from), pin);
    checkPinValue(request.to, shortestText(request.to), pin);
    const bool whole = pin.datatype != DT_REAL && pin.datatype != DT_FSAMPLE;
    std::vector<double> values;
    for (int i = 0; i < request.steps; ++i) {
        // The divisor needs steps of 2 or more, which runSweep checks first. From 0 to 1 in 5
        // steps gives 0, 0.25, 0.5, 0.75 and 1; a from above to runs downwards.
        const double value = request.from + (request.to - request.from) * i / (request.steps - 1);
        // Rounding can repeat a point, and repeats are kept: the same five steps on a whole-number
        // pin give 0, 0, 1, 1, 1, as std::round takes 0.5 away from zero.
        values.push_back(whole ? std::round(value) : static_cast<float>(value));
    }
    return values;
}

void sweepDsp(const Library& library, const ModuleInfo& module, const SweepRequest& request, int swept,
              SweepResult& result) {
    // One instance serves all steps, so whatever the module remembers carries over from one step
    // to the next.
    DspInstance dsp(library, module.index);
    dsp.setSampleRate(kSweepRate);
    dsp.setBlockSize(kSweepBlock);
    for (const PinSetting& setting : request.settings) applySetting(dsp, setting);
    openAndAnnounce(dsp);
    const PinEntry& input = dsp.pin(swept);
    std::vector<int> outputs;
    for (const PinEntry& pin : dsp.pins())
        if (pin.isDspPin() && pin.direction == DR_OUT && isNumberPin(pin)) {
            // outputs and result.outputs grow together, so the same k finds a pin and its series
            // in the loop below.
            outputs.push_back(pin.tableIndex);
            result.outputs.push_back({pinLabel(dsp.pins(), pin.tableIndex), {}});
        }
    // Besides refusing an empty sweep, this guarantees the first series that the curve step in
    // runSweep reads.
    if (outputs.empty()) throw HostError(module.id + " has no numeric DSP output to record");
    for (double value : result.inputs) {
        dsp.setValue(swept, value);
        // An audio input was announced as streaming at opening and needs no new status; other
        // inputs get one for each value.
        if (input.datatype != DT_FSAMPLE) dsp.sendStatus(swept, PS_ONE_SHOT);
        dsp.process(static_cast<uint32_t>(dsp.blockSize()));
        for (size_t k = 0; k < outputs.size(); ++k) {
            const PinEntry& pin = dsp.pin(outputs[k]);
            // An audio output is recorded by the last sample of the block, a control output by its
            // value after the block, or as nullopt while it is unset. Each branch adds one entry,
            // so a series stays as long as result.inputs.
            if (pin.datatype == DT_FSAMPLE)
                result.outputs[k].values.push_back(dsp.lastBlock(outputs[k]).back());
            else if (dsp.isUnset(outputs[k]))
                result.outputs[k].values.push_back(std::nullopt);
            else
                result.outputs[k].values.push_back(dsp.value(outputs[k]));
        }
    }
    // Faults are looked for once, after the last step; the exception then discards the values
    // recorded so far.
    if (!dsp.errors().empty()) throw HostError("module fault: " + dsp.errors().front());
}

void sweepGui(const Library& library, const ModuleInfo& module, const SweepRequest& request, int swept,
              SweepResult& result) {
    GuiInstance gui(library, module.index);
    gui.initialise();
    // Marks the swept pin and the pins given by settings. They hold values the request chose, so
    // they are not recorded as outputs.
    std::vector<bool> fixed(gui.pins().size(), false);
    fixed[swept] = true;
    for (const PinSetting& setting : request.settings) {
        applySetting(gui, setting);
        fixed[settingPin(gui.pins(), setting.pin)] = true;
    }
    std::vector<int> outputs;
    for (const PinEntry& pin : gui.pins())
        if (pin.isGuiPin() && isNumberPin(pin) && !fixed[pin.tableIndex]) {
            outputs.push_back(pin.tableIndex);
            result.outputs.push_back({pinLabel(gui.pins(), pin.tableIndex), {}});
        }
    if (outputs.empty()) throw HostError(module.id + " has no other numeric GUI pin to record");
    for (double value : result.inputs) {
        gui.setValue(swept, value);
        // No frames are run for a GUI half: the other pins are read as they stand when setValue
        // returns.
        for (size_t k = 0; k < outputs.size(); ++k)
            result.outputs[k].values.push_back(gui.isUnset(outputs[k]) ? std::nullopt
                                                                        : std::optional(gui.value(outputs[k])));
    }
    if (!gui.errors().empty()) throw HostError("module fault: " + gui.errors().front());
}

}  // namespace

// Refuses requests that cannot work before either half is created, then picks the half by the
// swept pin. sweepDsp and sweepGui both append to the same result, whose inputs must be filled
// before they run because they loop over them.
SweepResult runSweep(const Library& library, const SweepRequest& request) {
    if (request.steps < 2) throw HostError("--steps must be 2 or more");
    const ModuleInfo& module = library.module(request.module);
    if (request.curve && module.id != kShaperId) throw HostError("--curve applies to " + std::string(kShaperId) + " only");
    const std::vector<PinEntry> pins = library.pinTable(module.index);
    refuseRepeatedSettings(pins, request.settings);
    const int swept = settingPin(pins, request.pin);
    const PinEntry& pin = pins[swept];
    // The direction matters for DSP pins only; a GUI pin can be swept whichever direction it has.
    if (pin.direction != DR_IN && !pin.isGuiPin())
        throw HostError(quotedText(pin.name) + " is an output; sweep an input");
    if (!isNumberPin(pin)) throw HostError(quotedText(pin.name) + " is a text pin; sweep a number pin");

    SweepResult result;
    result.moduleName = module.name;
    result.pinName = pinLabel(pins, swept);
    result.inputs = stepValues(request, pin);
    if (pin.isDspPin())
        sweepDsp(library, module, request, swept, result);
    else
        sweepGui(library, module, request, swept, result);
    if (request.curve) {
        // The module emits a/10 - s; what a user shapes is the bent value a/10.
        SweepSeries bent{"a/10 (bent value)", {}};
        for (size_t i = 0; i < result.inputs.size(); ++i) {
            // The input is the s of the formula, so adding it back leaves a/10: an input of 0.3
            // with an output of -0.1 gives 0.2. Only the first output is treated this way, and an
            // unset value stays unset.
            const std::optional<double> output = result.outputs.front().values[i];
            bent.values.push_back(output ? std::optional(*output + result.inputs[i]) : std::nullopt);
        }
        // The rename must come before the insert, after which front() is the bent series.
        result.outputs.front().name += " (a/10 - s)";
        result.outputs.insert(result.outputs.begin(), std::move(bent));
    }
    return result;
}

// Writes a header row and then a row for each step. Values are matched to inputs by index, so no
// series may be shorter than result.inputs. An unset value leaves its field empty, as in 0.5,,1.
std::string sweepCsv(const SweepResult& result) {
    std::string csv = csvField(result.pinName);
    for (const SweepSeries& series : result.outputs) (csv += ',') += csvField(series.name);
    csv += "\n";
    for (size_t i = 0; i < result.inputs.size(); ++i) {
        csv += floatText(result.inputs[i]);
        for (const SweepSeries& series : result.outputs)
            (csv += ',') += series.values[i] ? floatText(*series.values[i]) : "";
        csv += "\n";
    }
    return csv;
}

Plot sweepPlot(const SweepResult& result) {
    // An unset value becomes a NaN, which the plot draws no point for.
    std::vector<PlotSeries> series;
    for (const SweepSeries& output : result.outputs) {
        // The reference is good only until the next emplace_back, which may move the series; each
        // round takes a new one.
        PlotSeries& drawn = series.emplace_back(PlotSeries{output.name, {}});
        for (const std::optional<double>& value : output.values)
            drawn.values.push_back(value.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    // A single output gives its own name as the label; several share the general word "value".
    return {result.moduleName, result.pinName, result.outputs.size() == 1 ? result.outputs.front().name : "value",
            result.inputs, std::move(series), false};
}

}  // namespace tqhost
