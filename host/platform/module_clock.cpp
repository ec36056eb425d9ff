/*
 * Holds one process-wide reading and a flag saying whether it applies; set() stores the reading
 * before the flag, so a thread that sees the flag through controlled() also sees that reading or a
 * later one.
 */
#include "host/platform/module_clock.h"

#include <atomic>

namespace tqhost::module_clock {

namespace {

std::atomic<bool> g_controlled{false};
std::atomic<int32_t> g_reading{0};

}  // namespace

void set(int32_t reading) {
    g_reading.store(reading, std::memory_order_relaxed);
    g_controlled.store(true, std::memory_order_release);
}

void advance(int32_t milliseconds) {
    // Added as unsigned because signed overflow is undefined: 2147483647 plus 1 becomes
    // -2147483648.
    const int32_t from = controlled() ? g_reading.load(std::memory_order_relaxed) : 0;
    set(static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(milliseconds)));
}

void release() { g_controlled.store(false, std::memory_order_release); }

bool controlled() { return g_controlled.load(std::memory_order_acquire); }

int32_t reading() { return g_reading.load(std::memory_order_relaxed); }

Control::Control(int32_t start) : m_wasControlled(controlled()), m_previous(g_reading.load()) { set(start); }

Control::~Control() {
    // Restored even when control ends, so reading() also returns its former value.
    g_reading.store(m_previous);
    if (!m_wasControlled) release();
}

}  // namespace tqhost::module_clock
