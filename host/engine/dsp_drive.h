// One drive of a DSP half by its sample clock: noise on the audio inputs
// that gives the same samples however the frames are cut into calls, the
// cut the caller chooses (the block size, and splits at given offsets), and
// a trace of what the module gave back at each clock, by which two drives
// can be compared. The validator's DSP checks and the protocol fuzzer drive
// a DSP half through it. [the thread that runs it plays the audio thread]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/engine/dsp_instance.h"

namespace tqhost {

// Uniform white noise in [-1, 1), the same sequence for the same seed on
// every platform. It counts its samples, not its blocks, so blocks of any
// size give the same samples.
DspInstance::Signal noise(uint32_t seed);

// The DSP pins a drive feeds and reads, by table index.
struct DrivenPins {
    std::vector<int> audioIn, audioOut, controls;  // controls: the inputs that are not audio
    explicit DrivenPins(const DspInstance& dsp);
};

// One thing a module gave back: an audio output's sample, or a status report
// with its pin's value at that moment.
struct TraceEntry {
    static constexpr int32_t kSample = -1;
    uint32_t clock;  // the sample clock it belongs to
    int32_t pin;     // table index
    int32_t status;  // the reported status, or kSample
    uint32_t stamp;  // a report's clock argument
    uint32_t bits;   // the sample, or the reported pin's number as a float (0 for a text or audio pin)

    float sample() const;
    bool operator==(const TraceEntry&) const = default;
};
// In clock order; at one clock the reports come before the samples.
using DspTrace = std::vector<TraceEntry>;

// The clock at which two traces first differ, or none.
std::optional<uint32_t> firstDifference(const DspTrace& a, const DspTrace& b);

class DspDrive {
public:
    // Traces `dsp` from now on (the drive is its status observer while it
    // lives); the instance must outlive the drive.
    explicit DspDrive(DspInstance& dsp);
    ~DspDrive();
    DspDrive(const DspDrive&) = delete;  // the status observer holds `this`
    DspDrive& operator=(const DspDrive&) = delete;

    DspInstance& dsp() const { return m_dsp; }
    const DrivenPins& pins() const { return m_pins; }

    // Plays noise into every audio input, each input a sequence of its own
    // drawn from `seed` and its place among them.
    void playNoise(uint32_t seed);
    // The next `frames` frames, in blocks of the block size, the blocks also
    // cut at the offsets `splits` from the clock now (rising, within 1 ..
    // frames - 1).
    void run(uint32_t frames, std::span<const uint32_t> splits = {});
    void close();  // DM_CLOSE, whose reports are traced too

    const DspTrace& trace() const { return m_trace; }
    // The first output sample that is infinite or NaN.
    const std::optional<TraceEntry>& firstNonFinite() const { return m_firstNonFinite; }

private:
    DspInstance& m_dsp;
    DrivenPins m_pins;
    DspTrace m_trace;
    std::optional<TraceEntry> m_firstNonFinite;
};

}  // namespace tqhost
