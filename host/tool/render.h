// The engine of `tqhost render`, shared with the tests: a DSP half run over
// an audio file or silence, its audio outputs and control reports collected.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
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

}  // namespace tqhost
