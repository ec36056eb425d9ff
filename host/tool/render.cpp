// The engine of `tqhost render` (render.h): a DSP half driven over an audio
// file or silence, block by block.
#include "host/tool/render.h"

#include <algorithm>

#include "host/base/host_error.h"

namespace tqhost {

// Settings must be in place before this call, since the one-shot statuses announce the values the
// inputs hold at this point. The statuses go out after open and before the first process call.
void openAndAnnounce(DspInstance& dsp) {
    dsp.open();
    for (const PinEntry& pin : dsp.pins())
        if (pin.isDspPin() && pin.direction == DR_IN)
            dsp.sendStatus(pin.tableIndex, pin.datatype == DT_FSAMPLE ? PS_STREAMING : PS_ONE_SHOT);
    // With zero frames the module gets a process call after the statuses without using up any
    // input or silence.
    dsp.process(0);
}

std::vector<int> dspPins(const std::vector<PinEntry>& pins, int32_t direction, bool audio) {
    std::vector<int> found;
    for (const PinEntry& pin : pins)
        if (pin.isDspPin() && pin.direction == direction && (pin.datatype == DT_FSAMPLE) == audio)
            found.push_back(pin.tableIndex);
    return found;
}

uint64_t silenceFrames(const RenderRequest& request) {
    // Negative or NaN seconds give 0 frames, and a part of a frame is dropped: 0.5 s at 11025 Hz
    // is 5512 frames.
    return static_cast<uint64_t>(std::max(0.0, request.seconds) * request.sampleRate);
}

RenderResult runRender(const Library& library, const RenderRequest& request, const RenderSinks& sinks) {
    const ModuleInfo& module = library.module(request.module);
    DspInstance dsp(library, module.index);
    AudioReader* const input = request.input;
    const int rate = input != nullptr ? input->sampleRate() : request.sampleRate;
    const uint64_t frames = input != nullptr ? input->frames() : silenceFrames(request);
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
    // The observer is set before opening, so reports made during the opening are collected too.
    // Text outputs are left out because a ControlReport carries a number.
    dsp.setStatusObserver([&](int pin, const ReportedStatus& status) {
        if (std::find(controls.begin(), controls.end(), pin) != controls.end() && dsp.pin(pin).datatype != DT_STRING)
            reports.push_back({status.clock, dsp.pin(pin).name, dsp.value(pin)});
    });
    auto passReports = [&] {
        // The list is emptied even without a control sink; otherwise it would grow with the length
        // of the render.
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
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
        const size_t block = static_cast<size_t>(std::min<uint64_t>(frames - done, blockSize));
        if (input != nullptr && input->read(in.data(), block) != block)
            throw HostError("the input file ends early, at frame " + std::to_string(done) + " of " + std::to_string(frames));
        for (size_t k = 0; k < inputs.size(); ++k) {
            std::span<float> buffer = dsp.samples(inputs[k]);
            // Audio input k takes channel k of the interleaved frames: with two channels, frame 3
            // of channel 1 is in[7]. Inputs beyond the file's channels get silence, and channels
            // beyond the inputs are not used.
            for (size_t i = 0; i < block; ++i) buffer[i] = k < inChannels ? in[i * inChannels + k] : 0.0f;
        }
        dsp.process(static_cast<uint32_t>(block));
        // The block in which a fault came reaches no sink. Leaving the loop rather than throwing
        // here lets the observer be removed first.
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
    // This also catches a fault at opening when there are no frames and the loop never ran.
    if (!dsp.errors().empty()) throw HostError("module fault: " + dsp.errors().front());
    return result;
}

}  // namespace tqhost
