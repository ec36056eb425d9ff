// The sample countdown of a module that computes one block's worth after a
// change and then asks to sleep. [audio thread]
#pragma once

#include <cstdint>

namespace tq {

// Counts `sampleFrames` off `samplesLeft` and tells whether the count is
// done (at or below 0). A done count is left where it is, so a host that goes
// on calling after the sleep request never runs it down past the int range.
inline bool countDown(int32_t& samplesLeft, int32_t sampleFrames) noexcept {
    if (samplesLeft > 0) samplesLeft -= sampleFrames;
    return samplesLeft <= 0;
}

}  // namespace tq
