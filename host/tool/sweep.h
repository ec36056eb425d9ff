// The engine of `tqhost sweep`, shared with the tests: one input stepped
// over a range and every numeric output recorded, as CSV or a plot.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/engine/library.h"
#include "host/engine/pin_value.h"
#include "host/media/svg_plot.h"

namespace tqhost {

struct SweepRequest {
    std::string module;  // id or catalogue index
    std::string pin;     // the input to step: name or table index
    double from = 0.0, to = 1.0;
    int steps = 11;      // points, both ends included
    std::vector<PinSetting> settings;
    bool curve = false;  // shaper: add the bent value a/10 = OUTPUT + INPUT
};

// One recorded output: a value per step, none where the output was unset
// (never written: it holds the host's poison, which is no value).
struct SweepSeries {
    std::string name;
    std::vector<std::optional<double>> values;
};

struct SweepResult {
    std::string moduleName;
    std::string pinName;
    std::vector<double> inputs;
    std::vector<SweepSeries> outputs;
};

// Audio pins: one block of constant input per step; control pins of a DSP
// half: a status change per step; GUI pins: a change report per step, the
// module's own writes not fed back. Every numeric output is recorded; the
// CSV leaves an unset value's field empty, the plot draws no point for it.
SweepResult runSweep(const Library& library, const SweepRequest& request);
std::string sweepCsv(const SweepResult& result);
Plot sweepPlot(const SweepResult& result);

}  // namespace tqhost
