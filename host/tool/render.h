// The engine of `tqhost render`, shared with the tests: a DSP half run over
// an audio file or silence, its audio outputs and control reports handed on
// block by block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/engine/dsp_instance.h"
#include "host/engine/library.h"
#include "host/engine/pin_value.h"
#include "host/media/audio_file.h"

namespace tqhost {

// Opens the DSP half and announces every DSP input as a host does after open:
// audio inputs streaming, the others one-shot with their current values.
void openAndAnnounce(DspInstance& dsp);

// The DSP pins of one direction that are audio pins, or that are not.
std::vector<int> dspPins(const std::vector<PinEntry>& pins, int32_t direction, bool audio);

struct RenderRequest {
    std::string module;               // id or catalogue index
    AudioReader* input = nullptr;     // fed to the audio inputs; its rate is the module's
    double seconds = 0.0;             // without an input: the length of silence to render
    int sampleRate = 44100;           // without an input
    int blockSize = 512;
    std::vector<PinSetting> settings;
};

// The frames of the silence a request without an input renders.
uint64_t silenceFrames(const RenderRequest& request);

// A control output's value at one status report of the module.
struct ControlReport {
    uint32_t clock = 0;
    std::string pin;
    double value = 0.0;
};

// Where a render's results go as they come, block by block.
struct RenderSinks {
    // One block of the audio outputs, interleaved in pin order.
    std::function<void(const float* interleaved, size_t frames)> audio;
    std::function<void(const ControlReport&)> control;
    std::function<void(uint64_t done, uint64_t total)> progress;  // after each block
};

struct RenderResult {
    uint64_t frames = 0;
    int sampleRate = 0;
    std::vector<std::string> outputPins;  // the audio outputs, the channels of `audio`
};

// Runs the DSP half over the input or the silence. Memory does not grow
// with the length: one block of frames is all it holds.
// A module fault ends it after the block in which it came (HostError).
RenderResult runRender(const Library& library, const RenderRequest& request, const RenderSinks& sinks);

}  // namespace tqhost
