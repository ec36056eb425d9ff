// tqhost render LIB MODULE (--in IN | --seconds S [--samplerate R]) [--out OUT [--format F]]
//                          [--control-out FILE.csv] [--set PIN=VALUE ...] [--blocksize N]
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>

#include "host/base/staged_file.h"
#include "host/base/text.h"
#include "host/engine/dsp_instance.h"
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
    "  --set PIN=VALUE   a control input's value before the start (name or index; numbers, yes/no,\n"
    "                    list entries)\n"
    "  --format F        OUT's samples: float (the default; FLAC: pcm24), pcm16 or pcm24; integer\n"
    "                    formats clip at +-1, and the summary counts the samples clipped\n"
    "  --blocksize N     frames per process call (default 512)\n";

// A fresh name in the temporary folder for audio bound for standard output.
std::string temporaryAudioPath() {
    const std::filesystem::path name = "tqhost-render-" + std::to_string(std::random_device{}()) + ".wav";
    return (std::filesystem::temp_directory_path() / name).string();
}

// Copies the finished file to standard output and removes it.
void copyToStandardOutput(const std::string& path, std::ostream& out) {
    std::ifstream file(path, std::ios::binary);
    platform::binaryStandardOutput();
    const bool written = file && (out << file.rdbuf()) && out.flush();
    file.close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (!written) throw HostError("cannot write standard output");
}

}  // namespace

void openAndAnnounce(DspInstance& dsp) {
    dsp.open();
    for (const PinEntry& pin : dsp.pins())
        if (pin.isDspPin() && pin.direction == DR_IN)
            dsp.sendStatus(pin.tableIndex, pin.datatype == DT_FSAMPLE ? PS_STREAMING : PS_ONE_SHOT);
    dsp.process(0);
}

namespace {

// The DSP pins of one direction that are audio pins, or that are not.
std::vector<int> dspPins(const std::vector<PinEntry>& pins, int32_t direction, bool audio) {
    std::vector<int> found;
    for (const PinEntry& pin : pins)
        if (pin.isDspPin() && pin.direction == direction && (pin.datatype == DT_FSAMPLE) == audio)
            found.push_back(pin.tableIndex);
    return found;
}

}  // namespace

RenderResult runRender(const Library& library, const RenderRequest& request, const RenderSinks& sinks) {
    const ModuleInfo& module = library.module(request.module);
    DspInstance dsp(library, module.index);
    AudioReader* const input = request.input;
    const int rate = input != nullptr ? input->sampleRate() : request.sampleRate;
    const uint64_t frames = input != nullptr ? input->frames()
                                             : static_cast<uint64_t>(std::max(0.0, request.seconds) * rate);
    dsp.setSampleRate(static_cast<float>(rate));
    dsp.setBlockSize(request.blockSize);
    for (const PinSetting& setting : request.settings) applySetting(dsp, setting);

    RenderResult result;
    result.frames = frames;
    result.sampleRate = rate;
    const std::vector<int> inputs = dspPins(dsp.pins(), DR_IN, true);
    const std::vector<int> outputs = dspPins(dsp.pins(), DR_OUT, true);
    for (int pin : outputs) result.outputPins.push_back(dsp.pin(pin).name);
    const std::vector<int> controls = dspPins(dsp.pins(), DR_OUT, false);
    // Collected during a call into the module and handed on after it returns,
    // so that nothing the sinks do (or throw) runs inside the module's call.
    std::vector<ControlReport> reports;
    dsp.setStatusObserver([&](int pin, const ReportedStatus& status) {
        if (std::find(controls.begin(), controls.end(), pin) != controls.end() && dsp.pin(pin).datatype != DT_STRING)
            reports.push_back({status.clock, dsp.pin(pin).name, dsp.value(pin)});
    });
    auto passReports = [&] {
        if (sinks.control)
            for (const ControlReport& report : reports) sinks.control(report);
        reports.clear();
    };
    openAndAnnounce(dsp);
    passReports();

    const size_t blockSize = static_cast<size_t>(request.blockSize);
    const size_t inChannels = input != nullptr ? static_cast<size_t>(input->channels()) : 0;
    std::vector<float> in(blockSize * inChannels), out(blockSize * outputs.size());
    for (uint64_t done = 0; done < frames;) {
        const size_t block = static_cast<size_t>(std::min<uint64_t>(frames - done, blockSize));
        if (input != nullptr && input->read(in.data(), block) != block)
            throw HostError("the input file ends early, at frame " + std::to_string(done) + " of " + std::to_string(frames));
        for (size_t k = 0; k < inputs.size(); ++k) {
            std::span<float> buffer = dsp.samples(inputs[k]);
            for (size_t i = 0; i < block; ++i) buffer[i] = k < inChannels ? in[i * inChannels + k] : 0.0f;
        }
        dsp.process(static_cast<uint32_t>(block));
        if (!dsp.errors().empty()) break;
        for (size_t k = 0; k < outputs.size(); ++k) {
            std::span<const float> produced = dsp.lastBlock(outputs[k]);
            for (size_t i = 0; i < block; ++i) out[i * outputs.size() + k] = produced[i];
        }
        passReports();
        dsp.log().clear();  // a render reads no history; kept, it would grow with the length
        if (sinks.audio) sinks.audio(out.data(), block);
        done += block;
        if (sinks.progress) sinks.progress(done, frames);
    }
    dsp.setStatusObserver({});  // reports during the close in dsp's destructor must not reach the locals
    if (!dsp.errors().empty()) throw HostError("module fault: " + dsp.errors().front());
    return result;
}

namespace {

// The progress bar of a render watched on a terminal.
std::string progressLine(uint64_t done, uint64_t total) {
    constexpr int kBarWidth = 30;
    const uint64_t percent = total > 0 ? done * 100 / total : 100;
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    return "render: [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
           std::to_string(percent) + "%, " + std::to_string(done) + " of " + std::to_string(total) + " frames";
}

// The --control-out file: opened before the first frame, a row per report;
// "-" streams the rows to standard output.
class ControlCsvFile {
public:
    ControlCsvFile(const std::string& path, int sampleRate, std::ostream& standardOutput) : m_sampleRate(sampleRate) {
        if (path == kStandardOutput) {
            platform::binaryStandardOutput();
            m_sink = &standardOutput;
        } else {
            m_staged.emplace(path);
            m_file.open(m_staged->stagingPath(), std::ios::binary | std::ios::trunc);
            if (!m_file) throw HostError("cannot write " + path + ": the file cannot be created");
            m_sink = &m_file;
        }
        *m_sink << "clock,seconds,pin,value\n";
    }
    void add(const ControlReport& report) {
        *m_sink << report.clock << ',' << shortestText(static_cast<double>(report.clock) / m_sampleRate) << ",\""
                << report.pin << "\"," << shortestText(static_cast<float>(report.value)) << '\n';
        ++m_rows;
    }
    size_t rows() const { return m_rows; }
    void commit() {
        if (!m_staged) {
            if (!m_sink->flush()) throw HostError("cannot write standard output");
            return;
        }
        m_file.close();
        if (m_file.fail()) throw HostError("cannot write " + m_staged->path());
        m_staged->commit();
    }

private:
    std::optional<StagedFile> m_staged;  // none for standard output
    std::ofstream m_file;
    std::ostream* m_sink = nullptr;
    int m_sampleRate;
    size_t m_rows = 0;
};

// Whether two paths name one file (the same existing file, or the same place).
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code failure;
    if (std::filesystem::equivalent(a, b, failure)) return true;
    const std::filesystem::path placeA = std::filesystem::weakly_canonical(a, failure);
    if (failure) return false;
    const std::filesystem::path placeB = std::filesystem::weakly_canonical(b, failure);
    return !failure && placeA == placeB;
}

// HostError when two of the files given (option, path; empty: not given) are one.
void refuseSharedFiles(const std::vector<std::pair<const char*, std::string>>& files) {
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (!files[i].second.empty() && !files[j].second.empty() && sameFile(files[i].second, files[j].second))
                throw HostError(std::string(files[i].first) + " and " + files[j].first + " name the same file, " +
                                files[j].second);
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

int render(const Arguments& args, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& words = args.words();
    if (words.size() != 2) throw UsageError("give one pack and one module");
    RenderRequest request;
    request.module = words[1];
    const std::string inPath = args.text("--in").value_or("");
    const std::string outPath = args.text("--out").value_or("");
    const std::string controlPath = args.text("--control-out").value_or("");
    const bool haveSeconds = args.has("--seconds");
    request.seconds = args.number("--seconds").value_or(0.0);
    request.sampleRate = static_cast<int>(args.integer("--samplerate", 1, 1000000).value_or(request.sampleRate));
    request.blockSize = static_cast<int>(args.integer("--blocksize", 1, 65536).value_or(request.blockSize));
    for (const std::string& setting : args.texts("--set")) request.settings.push_back(parseSetting(setting));
    std::optional<SampleFormat> format;
    if (const auto name = args.text("--format")) {
        format = sampleFormatNamed(*name);
        if (!format) throw UsageError("--format: \"" + *name + "\" is not float, pcm16 or pcm24");
    }
    if (inPath.empty() == !haveSeconds) throw UsageError("give --in or --seconds");
    if (haveSeconds && !(request.seconds > 0 && request.seconds <= 24 * 3600))
        throw HostError("--seconds must be more than 0 and at most a day");
    if (outPath.empty() && controlPath.empty()) throw UsageError("give --out or --control-out");
    if (format && outPath.empty()) throw UsageError("--format is the sample format of --out");
    if (outPath == kStandardOutput && controlPath == kStandardOutput)
        throw UsageError("--out and --control-out cannot both be standard output");
    refuseSharedFiles({{"--in", inPath}, {"--out", outPath}, {"--control-out", controlPath}});
    // With a file on standard output, the summary goes to standard error.
    std::ostream& summary = outPath == kStandardOutput || controlPath == kStandardOutput ? err : out;

    requireLoadable(words[0]);
    const Library library(words[0]);
    const ModuleInfo& module = library.module(request.module);
    const std::vector<PinEntry> pins = library.pinTable(module.index);
    refuseUnsettable(pins, request.settings);
    const size_t audioOutputs = dspPins(pins, DR_OUT, true).size();
    if (!outPath.empty() && audioOutputs == 0)
        throw HostError(module.id + " has no audio output; write its control outputs with --control-out");

    std::optional<AudioReader> input;
    if (!inPath.empty()) {
        input.emplace(inPath);
        if (input->frames() == 0) throw HostError(inPath + ": the file holds no frames");
        for (const std::string& warning : input->warnings()) err << "render: warning: " << warning << '\n';
        request.input = &*input;
        const size_t inputs = dspPins(pins, DR_IN, true).size();
        if (static_cast<size_t>(input->channels()) != inputs)
            err << "render: note: " << input->channels() << " input channels for " << inputs
                << " audio inputs (extra channels unused, missing ones silent)\n";
    }
    const int rate = input ? input->sampleRate() : request.sampleRate;

    // Every output is open before the first frame; each is put in its place
    // only once the render is complete.
    // Audio for standard output is written whole to a temporary file first,
    // since a WAV file's header holds its length.
    const std::string audioPath = outPath == kStandardOutput ? temporaryAudioPath() : outPath;
    std::optional<AudioWriter> audio;
    std::optional<ControlCsvFile> control;
    RenderSinks sinks;
    if (!outPath.empty()) {
        audio.emplace(audioPath, rate, static_cast<int>(audioOutputs), format);
        sinks.audio = [&](const float* interleaved, size_t frames) { audio->write(interleaved, frames); };
    }
    if (!controlPath.empty()) {
        control.emplace(controlPath, rate, out);
        sinks.control = [&](const ControlReport& report) { control->add(report); };
    }
    uint64_t shownPercent = 0;
    if (platform::standardErrorIsTerminal())
        sinks.progress = [&](uint64_t done, uint64_t total) {
            if (done * 100 / total == shownPercent && done < total) return;
            shownPercent = done * 100 / total;
            err << '\r' << progressLine(done, total) << (done == total ? "\n" : "") << std::flush;
        };

    const RenderResult result = runRender(library, request, sinks);
    if (audio) {
        audio->commit();
        if (outPath == kStandardOutput) copyToStandardOutput(audioPath, out);
    }
    if (control) control->commit();
    summary << "render: " << counted(result.frames, "frame") << " at " << result.sampleRate << " Hz";
    if (audio) {
        summary << ", audio outputs to " << outputName(outPath) << " (channels: " << result.outputPins.size();
        if (const auto clipped = audio->clippedSamples()) summary << ", " << counted(*clipped, "sample") << " clipped";
        summary << ")";
    }
    if (control) summary << ", " << counted(control->rows(), "control report") << " to " << outputName(controlPath);
    summary << '\n';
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
