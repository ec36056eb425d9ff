// Reading and writing a module's members by address, byte by byte, so that
// the host assumes nothing about their alignment or type.
#pragma once

#include <cstring>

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

}  // namespace tqhost
