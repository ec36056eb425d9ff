// tqhost render LIB MODULE (--in IN | --seconds S [--samplerate R]) [--out OUT]
//                          [--control-out FILE.csv] [--set PIN=VALUE ...] [--blocksize N]
#include <algorithm>
#include <ostream>

#include "host/engine/dsp_instance.h"
#include "host/base/text.h"
#include "host/tool/verb_options.h"
#include "host/tool/render.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

const char* const kUsage =
    "usage: tqhost render LIB MODULE (--in IN.wav | --seconds S [--samplerate R]) [--out OUT.wav]\n"
    "                     [--control-out FILE.csv] [--set PIN=VALUE ...] [--blocksize N]\n"
    "  Runs the module's DSP half over an audio file (its rate becomes the module's; its channels feed\n"
    "  the audio inputs in pin order) or over S seconds of silence. The audio outputs go to OUT's\n"
    "  channels in pin order; --control-out writes every status report of a control output\n"
    "  (clock, seconds, pin, value). Linux: WAV, FLAC, AIFF (libsndfile); Windows: WAV.\n"
    "  --set PIN=VALUE   a pin value before the start (name or index; numbers, yes/no, list entries)\n"
    "  --blocksize N     frames per process call (default 512)\n";

}  // namespace

// The order matters: the module is opened first, then each DSP input is told its status, streaming
// for audio and one-shot for the rest. The process call of 0 frames delivers those events without
// moving on, so they have arrived before the first real block.
void openAndAnnounce(DspInstance& dsp) {
    dsp.open();
    for (const PinInfo& pin : dsp.pins())
        if (pin.isDspPin() && pin.direction == DR_IN)
            dsp.sendStatus(pin.tableIndex, pin.datatype == DT_FSAMPLE ? PS_STREAMING : PS_ONE_SHOT);
    dsp.process(0);
}

namespace {

// The DSP pins of one direction that are audio pins, or that are not.
std::vector<int> dspPins(const std::vector<PinInfo>& pins, int32_t direction, bool audio) {
    std::vector<int> found;
    // Comparing the test with audio serves both cases: true keeps only DT_FSAMPLE pins, false
    // keeps only the others. The result holds table indexes in table order, and that order decides
    // which audio channel belongs to which pin.
    for (const PinInfo& pin : pins)
        if (pin.isDspPin() && pin.direction == direction && (pin.datatype == DT_FSAMPLE) == audio)
            found.push_back(pin.tableIndex);
    return found;
}

}  // namespace

// Plays the whole request through a fresh DSP half and returns the audio and the control reports
// in memory; it writes no file. request.blockSize must be at least 1, because a block of 0 frames
// would never move the loop on.
RenderResult runRender(const Library& library, const RenderRequest& request, std::ostream* progress) {
    const ModuleInfo& module = library.module(request.module);
    DspInstance dsp(library, module.index);
    // An input file decides the rate and the length, so the request's own sampleRate and seconds
    // count only without one. 0.5 seconds at 44100 Hz gives 22050 frames; a fraction of a frame is
    // cut off and negative seconds count as 0.
    const int rate = request.input ? request.input->sampleRate : request.sampleRate;
    const size_t frames = request.input ? request.input->frames()
                                        : static_cast<size_t>(std::max(0.0, request.seconds) * rate);
    // Rate, block size and pin settings go in before the module is opened, so that it starts with
    // them.
    dsp.setSampleRate(static_cast<float>(rate));
    dsp.setBlockSize(request.blockSize);
    for (const PinSetting& setting : request.settings) applySetting(dsp, setting);

    RenderResult result;
    result.frames = frames;
    const std::vector<int> inputs = dspPins(dsp.pins(), DR_IN, true);
    const std::vector<int> outputs = dspPins(dsp.pins(), DR_OUT, true);
    for (int pin : outputs) result.outputPins.push_back(dsp.pin(pin).name);
    const std::vector<int> controls = dspPins(dsp.pins(), DR_OUT, false);
    // Set before the open so that reports made during the open and the 0-frame process call are
    // kept too. Only non-audio outputs are recorded, and text pins are passed over because a
    // report holds a number. The lambda refers to locals of this function.
    dsp.setStatusObserver([&](int pin, const ReportedStatus& status) {
        if (std::find(controls.begin(), controls.end(), pin) != controls.end() && dsp.pin(pin).datatype != DT_STRING)
            result.control.push_back({status.clock, dsp.pin(pin).name, dsp.value(pin)});
    });
    openAndAnnounce(dsp);

    result.output.sampleRate = rate;
    result.output.channels = static_cast<int>(outputs.size());
    // Samples are interleaved, one per output pin for each frame. Without audio outputs the buffer
    // is empty, but the loop below still runs the module for its control reports.
    result.output.samples.resize(frames * outputs.size());
    const int inChannels = request.input ? request.input->channels : 0;
    const bool showProgress = progress != nullptr && frames > static_cast<size_t>(rate);
    int shownTenths = 0;
    // The last block may be shorter: 1200 frames at a block size of 512 run as 512, 512 and 176.
    for (size_t done = 0; done < frames;) {
        const size_t block = std::min(frames - done, static_cast<size_t>(request.blockSize));
        for (size_t k = 0; k < inputs.size(); ++k) {
            std::span<float> buffer = dsp.samples(inputs[k]);
            // The sample for frame f and channel k lies at f * inChannels + k, so in a stereo file
            // frame 512 of channel 1 is sample 1025. Inputs beyond the file's channels get
            // silence; without a file inChannels is 0 and the file is not touched.
            for (size_t i = 0; i < block; ++i)
                buffer[i] = static_cast<int>(k) < inChannels
                                ? request.input->samples[(done + i) * inChannels + k]
                                : 0.0f;
        }
        dsp.process(static_cast<uint32_t>(block));
        for (size_t k = 0; k < outputs.size(); ++k) {
            std::span<const float> produced = dsp.lastBlock(outputs[k]);
            for (size_t i = 0; i < block; ++i) result.output.samples[(done + i) * outputs.size() + k] = produced[i];
        }
        done += block;
        // Prints only when another tenth is reached, not for each block. With 100000 frames in
        // blocks of 512, done = 9728 still gives 0 tenths and done = 10240 gives 1, shown as 10%.
        if (showProgress && static_cast<int>(done * 10 / frames) > shownTenths) {
            shownTenths = static_cast<int>(done * 10 / frames);
            *progress << "\rrender: " << done * 100 / frames << "% of " << frames << " frames" << std::flush;
        }
    }
    if (showProgress) *progress << '\n';
    dsp.setStatusObserver({});  // reports during the close in dsp's destructor must not reach the locals
    // Faults are looked at once, after the last block, and only the first is named. The throw
    // drops the result, so render writes neither output file after a fault.
    if (!dsp.errors().empty()) throw HostError("module fault: " + dsp.errors().front());
    return result;
}

// The cast to double keeps the division from being a whole-number one: clock 22050 at 44100 Hz
// becomes 0.5 seconds. Without reports only the heading line comes out.
std::string controlCsv(const std::vector<ControlReport>& control, int sampleRate) {
    std::string csv = "clock,seconds,pin,value\n";
    for (const ControlReport& report : control)
        csv += std::to_string(report.clock) + "," + shortestText(static_cast<double>(report.clock) / sampleRate) +
               ",\"" + report.pin + "\"," + shortestText(static_cast<float>(report.value)) + "\n";
    return csv;
}

namespace {

// Everything that can be judged from the command line alone is checked before the pack is loaded,
// and the audio file is read only after the module is known to suit the request.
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
    // Exactly one source is wanted. The two sides are equal when both are missing (true, true) and
    // when both are given (false, false), and both cases are refused.
    if (inPath.empty() == !haveSeconds) throw UsageError("give --in or --seconds");
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (haveSeconds && !(request.seconds > 0 && request.seconds <= 24 * 3600))
        throw HostError("--seconds must be more than 0 and at most a day");
    if (outPath.empty() && controlPath.empty()) throw UsageError("give --out or --control-out");

    requireLoadable(words[0]);
    const Library library(words[0]);
    const ModuleInfo& module = library.module(request.module);
    const std::vector<PinInfo> pins = library.pinTable(module.index);
    // Checked against the pin table before the run, so a long render is not spent on a file that
    // would have no channels.
    if (!outPath.empty() && dspPins(pins, DR_OUT, true).empty())
        throw HostError(module.id + " has no audio output; write its control outputs with --control-out");
    if (!inPath.empty()) request.input = readAudio(inPath);

    // Progress goes to err, which keeps out for the summary line.
    const RenderResult result = runRender(library, request, &err);
    const size_t inputs = dspPins(pins, DR_IN, true).size();
    // A differing channel count is only a note, as runRender copes with both directions: a mono
    // file on a module with two audio inputs leaves the second silent.
    if (request.input && static_cast<size_t>(request.input->channels) != inputs)
        err << "render: note: " << request.input->channels << " input channels for " << inputs
            << " audio inputs (extra channels unused, missing ones silent)\n";
    if (!outPath.empty()) writeAudio(outPath, result.output);
    if (!controlPath.empty()) writeTextFile(controlPath, controlCsv(result.control, result.output.sampleRate));
    out << "render: " << result.frames << " frames at " << result.output.sampleRate << " Hz";
    if (!outPath.empty()) out << ", audio outputs to " << outPath << " (channels: " << result.output.channels << ")";
    if (!controlPath.empty()) out << ", " << result.control.size() << " control reports to " << controlPath;
    out << '\n';
    return 0;
}

// Only --set may be given more than once; for the others Arguments refuses a second use, so text()
// has a single value to return.
const OptionSpec kOptions[] = {
    {"--in", OptionKind::value},        {"--out", OptionKind::value},        {"--control-out", OptionKind::value},
    {"--seconds", OptionKind::value},   {"--samplerate", OptionKind::value}, {"--blocksize", OptionKind::value},
    {"--set", OptionKind::repeated},
};

}  // namespace

const Verb kRenderVerb{"render", kUsage, kOptions, &render};

}  // namespace tqhost
