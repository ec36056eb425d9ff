#include "host/platform/heap_counter.h"

namespace tqhost::heap {

namespace {

// Plain globals, zero before any constructor runs: the hooks may be entered
// from the first malloc of the process on.
struct CounterState {
    bool open;
    int pauseDepth;
    HeapCounts counts;
};
// One state a thread: DSP halves may run on several threads at once, and a
// window counts only the heap calls of the thread that opened it.
constinit thread_local CounterState g_state{};
// The open ByteTally of the thread: whether there is one, and its bytes.
struct TallyState {
    bool open;
    int64_t bytes;
};
constinit thread_local TallyState g_tally{};

bool countingHere() {
    return g_state.open && g_state.pauseDepth == 0;
}

}  // namespace

void beginCall() {
    g_state.counts = {};
    g_state.pauseDepth = 0;
    g_state.open = true;
}

HeapCounts endCall() {
    g_state.open = false;
    return g_state.counts;
}

Pause::Pause() { ++g_state.pauseDepth; }
Pause::~Pause() { --g_state.pauseDepth; }

ByteTally::ByteTally() { g_tally = {true, 0}; }
ByteTally::~ByteTally() { g_tally.open = false; }
int64_t ByteTally::bytes() const { return g_tally.bytes; }

bool counting() { return countingHere() || g_tally.open; }

void countAllocation(size_t bytes) {
    if (g_tally.open) g_tally.bytes += static_cast<int64_t>(bytes);
    if (!countingHere()) return;
    ++g_state.counts.allocations;
    g_state.counts.bytes += static_cast<int64_t>(bytes);
}

void countFree(size_t bytes) {
    if (g_tally.open) g_tally.bytes -= static_cast<int64_t>(bytes);
    if (!countingHere()) return;
    ++g_state.counts.frees;
    g_state.counts.bytes -= static_cast<int64_t>(bytes);
}

void countSystemCall(const char* name) {
    if (!countingHere()) return;
    if (g_state.counts.systemCalls++ == 0) g_state.counts.firstSystemCall = name;
}

}  // namespace tqhost::heap
