// Signals that scenarios play into audio inputs (`set PIN sine ...`). Each
// counts its samples from the clock at which it starts, so blocks of any
// size give the same samples. Noise is the drive's (host/engine/dsp_drive.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/engine/dsp_instance.h"

namespace tqhost::signals {

// amplitude × sin(2π × frequency × n / rate + phase), phase in radians; the
// rate is the instance's at each block.
DspInstance::Signal sine(const DspInstance& dsp, uint32_t start, double frequency, double amplitude, double phase);
// From `from` at sample 0 to `to` at sample frames - 1, then `to`.
DspInstance::Signal ramp(uint32_t start, uint32_t frames, double from, double to);
// 1 at sample 0, then 0.
DspInstance::Signal impulse(uint32_t start);
// The given samples in order, then 0.
DspInstance::Signal samples(uint32_t start, std::vector<float> values);

// The numbers of a CSV file, row by row and field by field; HostError with
// the line when a field is not a number.
std::vector<float> readCsv(const std::string& path);

}  // namespace tqhost::signals
