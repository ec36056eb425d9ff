// What the host leaves in memory it does not own or has no value for, so that
// a module that reads it sees garbage here as it would in a real host, and so
// that the host can tell such a read: bytes 0x5A, and for floats a quiet NaN
// that carries the same pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "se_sdk2/protocol.h"

namespace tqhost::poison {

constexpr uint8_t kByte = 0x5A;
constexpr uint32_t kWord = 0x5A5A5A5Au;
constexpr uint32_t kFloatBits = 0x7FDA5A5Au;  // quiet NaN, payload 0x5A5A5A

// The width of a member of `datatype`; 0 for datatypes without a known member.
inline size_t memberSize(int32_t datatype) {
    switch (datatype) {
        case DT_LIST: return sizeof(int16_t);
        case DT_BOOLEAN: return sizeof(uint8_t);
        case DT_STRING:
        case DT_FSAMPLE: return sizeof(void*);
        case DT_REAL:
        case DT_INTEGER: return 4;
    }
    return 0;
}

inline void fill(void* member, int32_t datatype) {
    if (datatype == DT_REAL)
        std::memcpy(member, &kFloatBits, sizeof kFloatBits);
    else
        std::memset(member, kByte, memberSize(datatype));
}

// Whether the member still holds what fill() wrote.
inline bool holds(const void* member, int32_t datatype) {
    const size_t size = memberSize(datatype);
    if (size == 0) return false;
    if (datatype == DT_REAL) return std::memcmp(member, &kFloatBits, sizeof kFloatBits) == 0;
    const auto* bytes = static_cast<const uint8_t*>(member);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != kByte) return false;
    return true;
}

}  // namespace tqhost::poison
