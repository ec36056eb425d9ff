// The verbs of tqhost, one source file each (verb_*.cpp). Each takes the
// command line after the tool's name, the verb first, and has already been
// spared --help and --version (cli.cpp answers those from `usage`).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/media/audio_file.h"
#include "host/engine/library.h"
#include "host/engine/pin_table.h"
#include "host/engine/pin_value.h"
#include "host/media/svg_plot.h"

namespace tqhost {

// A command line the verb cannot take; answered with the verb's usage.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

// Loads the pack in a child first (isolation.h); a HostError with the
// child's one-line reason when that fails.
void requireLoadable(const std::string& path);

struct Verb {
    const char* name;
    const char* usage;  // the verb's --help text
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

int listVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int pinsVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int validateVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The verbs that show what a module does: audio files through a DSP half, one
// input stepped over a range (CSV, SVG), the module reference.
int renderVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int sweepVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int docVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kListUsage;
extern const char* const kPinsUsage;
extern const char* const kRunUsage;
extern const char* const kValidateUsage;
extern const char* const kRenderUsage;
extern const char* const kSweepUsage;
extern const char* const kDocUsage;

// The arguments without the verb, split into words and --options; an
// unknown option is a usage error for the verb.
struct VerbArgs {
    std::vector<std::string> words;
    std::vector<std::string> flags;  // the options given, each one of those allowed
    bool has(const std::string& flag) const;
};
VerbArgs splitVerbArgs(const std::vector<std::string>& args, const std::vector<std::string>& allowed);

// Prints the table with every column but the last padded to its widest cell.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows);

// ---- the engines of render, sweep and doc, shared with the tests ----

class DspInstance;

// Opens the DSP half and announces every DSP input as a host does after open:
// audio inputs streaming, the others one-shot with their current values.
void openAndAnnounce(DspInstance& dsp);

// ---- render ----

struct RenderRequest {
    std::string module;               // id or catalogue index
    std::optional<Audio> input;       // fed to the audio inputs; its rate is the module's
    double seconds = 0.0;             // without an input: the length of silence to render
    int sampleRate = 44100;           // without an input
    int blockSize = 512;
    std::vector<PinSetting> settings;
};

// A control output's value at one status report of the module.
struct ControlReport {
    uint32_t clock = 0;
    std::string pin;
    double value = 0.0;
};

struct RenderResult {
    size_t frames = 0;
    Audio output;                         // the audio outputs in pin order (no channels without any)
    std::vector<std::string> outputPins;  // the names of those channels
    std::vector<ControlReport> control;
};

// Runs the DSP half over the input or the silence. `progress`, when given,
// receives a progress line for renders longer than a second.
RenderResult runRender(const Library& library, const RenderRequest& request, std::ostream* progress);
std::string controlCsv(const std::vector<ControlReport>& control, int sampleRate);

// ---- sweep ----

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

// ---- doc ----

// The module reference, file name (relative to the output folder) to content:
// "modules.md", "modules.html" and the pictures. `unreadable`: the modules
// whose DSP half a child could not make (index to why), whose pin tables are
// not asked for.
std::map<std::string, std::string> buildReference(const Library& library,
                                                  const std::map<uint32_t, std::string>& unreadable = {});

}  // namespace tqhost
