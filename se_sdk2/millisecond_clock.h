// The millisecond clock of the GUI halves that measure time, and the 32-bit
// arithmetic on its readings. The reading is elapsed real time, 1000 a
// second, as a signed 32-bit number that wraps around (after 24.8 days it
// goes negative), so sums and differences of readings wrap as well: they are
// computed in unsigned 32 bits, where wrapping is defined, and compared
// signed. Nothing else in the pack reads a clock. [ui thread]
#pragma once

#include <cstdint>

namespace tq {

// Windows: the C run-time's clock(), which counts elapsed milliseconds.
// Linux: CLOCK_MONOTONIC in whole milliseconds (clock() there is processor time).
int32_t millisecondClock() noexcept;

// a + b and a − b modulo 2^32, as signed 32-bit numbers.
constexpr int32_t wrappingAdd(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrappingSub(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace tq
