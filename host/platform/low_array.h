// A zeroed array whose address fits in the protocol's 32-bit results (see
// platform::allocateLow). Used for the memory whose address the host returns
// from a request: sample buffers and texts.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "host/platform/platform.h"

namespace tqhost {

template <class T>
class LowArray {
public:
    LowArray() = default;
    explicit LowArray(size_t count) : m_count(count) {
        if (count == 0) return;
        m_data = static_cast<T*>(platform::allocateLow(bytes()));
        if (m_data == nullptr) throw std::bad_alloc();
    }
    ~LowArray() { platform::freeLow(m_data, bytes()); }
    LowArray(LowArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0)) {}
    LowArray& operator=(LowArray&& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        return *this;
    }

    T* data() const { return m_data; }
    size_t size() const { return m_count; }
    T& operator[](size_t i) const { return m_data[i]; }

private:
    size_t bytes() const { return m_count * sizeof(T); }
    T* m_data = nullptr;
    size_t m_count = 0;
};

}  // namespace tqhost
