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

void countAllocation() {
    if (countingHere()) ++g_state.counts.allocations;
}

void countFree() {
    if (countingHere()) ++g_state.counts.frees;
}

}  // namespace tqhost::heap
