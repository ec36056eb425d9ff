// Reading and writing a module's members by address, byte by byte, so that
// the host assumes nothing about their alignment or type.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>

namespace tqhost {

template <class T>
void store(void* address, T value) {
    std::memcpy(address, &value, sizeof value);
}

template <class T>
T load(const void* address) {
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

// The number as an integer member holds it: truncated toward zero, held to the
// member's range, NaN as 0 (a pin's default may be any text; values of the
// host's users are checked before, see checkPinValue).
template <class Integer>
Integer saturated(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

}  // namespace tqhost
