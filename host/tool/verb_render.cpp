// tqhost render LIB MODULE (--in IN | --seconds S [--samplerate R]) [--out OUT [--format F]]
//                          [--control-out FILE.csv] [--set PIN=VALUE ...] [--blocksize N]
#include <functional>
#include <optional>
#include <ostream>

#include "host/base/output_file.h"
#include "host/base/text.h"
#include "host/media/csv_file.h"
#include "host/platform/platform.h"
#include "host/tool/verb_options.h"
#include "host/tool/render.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

const char* const kUsage =
    "usage: tqhost render LIB MODULE (--in IN.wav | --seconds S [--samplerate R]) [--out OUT.wav [--format F]]\n"
    "                     [--control-out FILE.csv] [--set PIN=VALUE ...] [--blocksize N]\n"
    "  Runs the module's DSP half over an audio file (its rate becomes the module's; its channels feed\n"
    "  the audio inputs in pin order) or over S seconds of silence. The audio outputs go to OUT's\n"
    "  channels in pin order; --control-out writes every status report of a control output\n"
    "  (clock, seconds, pin, value). Linux: WAV, FLAC, AIFF (libsndfile); Windows: WAV.\n"
    "  Every output is opened before the first frame and put in place only when the render is\n"
    "  complete. A progress bar is shown when standard error is a terminal. OUT or FILE.csv \"-\"\n"
    "  is standard output (audio as a WAV file); this line then goes to standard error.\n"
    "  --seconds S       S seconds of silence, at least one frame; --samplerate R (44100) is its rate\n"
    "  --set PIN=VALUE   a control input's value before the start (name or index; numbers, yes/no,\n"
    "                    list entries), each pin once\n"
    "  --format F        OUT's samples: float (the default; FLAC: pcm24), pcm16 or pcm24; integer\n"
    "                    formats clip at +-1, and the summary counts the samples clipped\n"
    "  --blocksize N     frames per process call (default 512)\n";

// The highest rate a render runs at, of silence or of an input file.
constexpr int kMostSampleRate = 1000000;

// The progress bar of a render watched on a terminal.
std::string progressLine(uint64_t done, uint64_t total) {
    constexpr int kBarWidth = 30;
    const uint64_t percent = total > 0 ? done * 100 / total : 100;
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    return "render: [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
           std::to_string(percent) + "%, " + std::to_string(done) + " of " + std::to_string(total) + " frames";
}

// The progress sink of a render watched on a terminal: the bar redrawn when
// the percentage grows, and ended with the last block.
std::function<void(uint64_t, uint64_t)> progressBar(std::ostream& err) {
    return [&err, shownPercent = uint64_t{0}](uint64_t done, uint64_t total) mutable {
        if (done * 100 / total == shownPercent && done < total) return;
        shownPercent = done * 100 / total;
        err << '\r' << progressLine(done, total) << (done == total ? "\n" : "") << std::flush;
    };
}

// What a pin is, for a --set that names one render cannot set.
const char* notSettable(const PinEntry& pin) {
    if (!pin.isDspPin()) return "a GUI pin, which the DSP half does not read";
    if (pin.direction != DR_IN) return "an output";
    if (pin.datatype == DT_FSAMPLE) return "an audio input, fed from --in or silence";
    return nullptr;
}

// HostError for a setting of a pin that is not a control input of the DSP half.
void refuseUnsettable(const std::vector<PinEntry>& pins, const std::vector<PinSetting>& settings) {
    for (const PinSetting& setting : settings) {
        const PinEntry& pin = pins[settingPin(pins, setting.pin)];
        if (const char* what = notSettable(pin))
            throw HostError("--set " + quotedText(setting.pin) + ": " + quotedText(pin.name) + " is " + what +
                            "; --set takes the module's control inputs");
    }
}

// The command line of a render. The input file is opened once the module is
// known, to be checked against its audio inputs.
struct RenderOptions {
    std::string library;
    RenderRequest request;
    std::string inPath, outPath, controlPath;  // empty: not given
    std::optional<SampleFormat> format;
};

// UsageError or HostError for a command line render cannot take, before the
// pack is loaded.
RenderOptions readOptions(const Arguments& args) {
    const std::vector<std::string>& words = args.words();
    if (words.size() != 2) throw UsageError("give one pack and one module");
    RenderRequest request;
    request.module = words[1];
    const std::string inPath = args.text("--in").value_or("");
    const std::string outPath = args.text("--out").value_or("");
    const std::string controlPath = args.text("--control-out").value_or("");
    const bool haveSeconds = args.has("--seconds");
    request.seconds = args.number("--seconds").value_or(0.0);
    request.sampleRate = static_cast<int>(args.integer("--samplerate", 1, kMostSampleRate).value_or(request.sampleRate));
    request.blockSize = static_cast<int>(args.integer("--blocksize", 1, 65536).value_or(request.blockSize));
    for (const std::string& setting : args.texts("--set")) request.settings.push_back(parseSetting(setting));
    std::optional<SampleFormat> format;
    if (const auto name = args.text("--format")) {
        format = sampleFormatNamed(*name);
        if (!format) throw UsageError("--format: \"" + *name + "\" is not float, pcm16 or pcm24");
    }
    if (inPath.empty() == !haveSeconds) throw UsageError("give --in or --seconds");
    if (!inPath.empty() && args.has("--samplerate"))
        throw UsageError("--samplerate is the rate of the silence of --seconds; --in renders at its file's rate");
    if (haveSeconds && !(request.seconds > 0 && request.seconds <= 24 * 3600))
        throw HostError("--seconds must be more than 0 and at most a day");
    if (haveSeconds && silenceFrames(request) == 0)
        throw HostError("--seconds " + *args.text("--seconds") + " is less than one frame at " +
                        std::to_string(request.sampleRate) + " Hz");
    if (outPath.empty() && controlPath.empty()) throw UsageError("give --out or --control-out");
    if (format && outPath.empty()) throw UsageError("--format is the sample format of --out");
    if (outPath == kStandardOutput && controlPath == kStandardOutput)
        throw UsageError("--out and --control-out cannot both be standard output");
    refuseSharedFiles({{"--in", inPath}, {"--out", outPath}, {"--control-out", controlPath}});
    return {words[0], std::move(request), inPath, outPath, controlPath, format};
}

// HostError for what the module cannot take: a --set of a pin that is not a
// control input of its DSP half, or --out without an audio output.
void refuseForModule(const ModuleInfo& module, const std::vector<PinEntry>& pins, const RenderOptions& options) {
    refuseRepeatedSettings(pins, options.request.settings);
    refuseUnsettable(pins, options.request.settings);
    if (!options.outPath.empty() && dspPins(pins, DR_OUT, true).empty())
        throw HostError(module.id + " has no audio output; write its control outputs with --control-out");
}

// Opens --in into `input`: HostError for a file without frames; its warnings,
// and channels that do not match the module's audio inputs, told on `err`.
void openInput(std::optional<AudioReader>& input, const std::string& inPath, const std::vector<PinEntry>& pins,
               std::ostream& err) {
    input.emplace(inPath);
    if (input->frames() == 0) throw HostError(inPath + ": the file holds no frames");
    if (input->sampleRate() > kMostSampleRate)
        throw HostError(inPath + ": its sample rate, " + std::to_string(input->sampleRate()) +
                        " Hz, is out of range (1 to " + std::to_string(kMostSampleRate) + " Hz, as for --samplerate)");
    for (const std::string& warning : input->warnings()) err << "render: warning: " << warning << '\n';
    const size_t inputs = dspPins(pins, DR_IN, true).size();
    if (static_cast<size_t>(input->channels()) != inputs)
        err << "render: note: " << input->channels() << " input channels for " << inputs
            << " audio inputs (extra channels unused, missing ones silent)\n";
}

// Every output is open before the first frame; they are put in their places
// together, once the render is complete. Audio for standard output, a device
// or a FIFO is written whole to a scratch file first, since a WAV file's
// header holds its length.
struct RenderOutputs {
    std::optional<AudioWriter> audio;
    std::optional<ControlCsvFile> control;
};

// Opens the outputs asked for in `outputs`, and the sinks that write them.
RenderSinks openOutputs(RenderOutputs& outputs, const RenderOptions& options, int rate, int channels,
                        std::ostream& out) {
    RenderSinks sinks;
    if (!options.outPath.empty()) {
        AudioWriter& audio = outputs.audio.emplace(options.outPath, rate, channels, options.format, &out);
        sinks.audio = [&audio](const float* interleaved, size_t frames) { audio.write(interleaved, frames); };
    }
    if (!options.controlPath.empty()) {
        ControlCsvFile& control = outputs.control.emplace(options.controlPath, rate, out);
        sinks.control = [&control](const ControlReport& report) {
            control.add(report.clock, report.pin, report.value);
        };
    }
    return sinks;
}

// The summary line: the frames rendered, and each output with what it holds.
void printSummary(std::ostream& summary, const RenderResult& result, const RenderOptions& options,
                  const RenderOutputs& outputs) {
    summary << "render: " << counted(result.frames, "frame") << " at " << result.sampleRate << " Hz";
    if (outputs.audio) {
        summary << ", audio outputs to " << outputName(options.outPath) << " (channels: " << result.outputPins.size();
        if (const auto clipped = outputs.audio->clippedSamples())
            summary << ", " << counted(*clipped, "sample") << " clipped";
        summary << ")";
    }
    if (outputs.control)
        summary << ", " << counted(outputs.control->rows(), "control report") << " to "
                << outputName(options.controlPath);
    summary << '\n';
}

int render(const Arguments& args, std::ostream& out, std::ostream& err) {
    RenderOptions options = readOptions(args);
    // With a file on standard output, the summary goes to standard error.
    std::ostream& summary = options.outPath == kStandardOutput || options.controlPath == kStandardOutput ? err : out;

    requireLoadable(options.library);
    const Library library(options.library);
    const ModuleInfo& module = library.module(options.request.module);
    const std::vector<PinEntry> pins = library.pinTable(module.index);
    refuseForModule(module, pins, options);
    std::optional<AudioReader> input;
    if (!options.inPath.empty()) {
        openInput(input, options.inPath, pins, err);
        options.request.input = &*input;
    }
    const int rate = input ? input->sampleRate() : options.request.sampleRate;

    RenderOutputs outputs;
    const int channels = static_cast<int>(dspPins(pins, DR_OUT, true).size());
    RenderSinks sinks = openOutputs(outputs, options, rate, channels, out);
    if (platform::standardErrorIsTerminal()) sinks.progress = progressBar(err);
    const RenderResult result = runRender(library, options.request, sinks);
    if (outputs.audio) outputs.audio->finish();
    commitTogether({outputs.audio ? &outputs.audio->file() : nullptr,
                    outputs.control ? &outputs.control->file() : nullptr});
    printSummary(summary, result, options, outputs);
    return 0;
}

const OptionSpec kOptions[] = {
    {"--in", OptionKind::value},        {"--out", OptionKind::value},        {"--control-out", OptionKind::value},
    {"--seconds", OptionKind::value},   {"--samplerate", OptionKind::value}, {"--blocksize", OptionKind::value},
    {"--set", OptionKind::repeated},    {"--format", OptionKind::value},
};

}  // namespace

const Verb kRenderVerb{"render", kUsage, kOptions, &render,
                       "render LIB MODULE ...\trun a DSP half over an audio file or silence"};

}  // namespace tqhost
