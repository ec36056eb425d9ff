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

// The seed of the noise playNoise plays into the audio input at `place`
// among them: each input a sequence of its own.
inline uint32_t inputNoiseSeed(uint32_t seed, size_t place) { return seed + static_cast<uint32_t>(place) * 0x9E3779B9u; }

// The DSP pins a drive feeds and reads, by table index.
struct DrivenPins {
    std::vector<int> audioIn, audioOut, controls;  // controls: the inputs that are not audio
    explicit DrivenPins(const DspInstance& dsp);
};

// A status report of the module, with its pin's value at that moment.
struct TracedReport {
    uint32_t clock;      // the sample clock when it came
    int32_t pin;         // table index
    int32_t status;
    uint32_t stamp;      // the report's clock argument
    uint32_t valueBits;  // the pin's number as a float (0 for a text or audio pin)
    bool operator==(const TracedReport&) const = default;
};

// What a DSP half gave back during a drive, by sample clock: the same for
// the same inputs however the frames were cut into calls.
struct DspTrace {
    uint32_t start = 0;  // the clock of the first samples
    size_t outputs = 0;  // audio outputs (DrivenPins::audioOut)
    std::vector<uint32_t> samples;      // clock by clock, the bits of each output's sample
    std::vector<TracedReport> reports;  // in the order they came, so by clock

    uint32_t clockOfSample(size_t i) const { return start + static_cast<uint32_t>(i / outputs); }
};

// The clock at which two traces first differ, or none.
std::optional<uint32_t> firstDifference(const DspTrace& a, const DspTrace& b);

// An audio output's sample.
struct OutputSample {
    uint32_t clock;
    int pin;  // table index
    float value;
};

class DspDrive {
public:
    // Traces `dsp` from now on (the drive is its status observer while it
    // lives); the instance must outlive the drive. A drive that only looks
    // for faults need not keep the trace (`keepTrace` false: it stays empty).
    explicit DspDrive(DspInstance& dsp, bool keepTrace = true);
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
    // The first output sample that is infinite or NaN, by clock and table order.
    const std::optional<OutputSample>& firstNonFinite() const { return m_firstNonFinite; }

private:
    DspInstance& m_dsp;
    DrivenPins m_pins;
    bool m_keepTrace;
    DspTrace m_trace;
    std::optional<OutputSample> m_firstNonFinite;
};

}  // namespace tqhost
