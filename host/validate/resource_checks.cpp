// Resources over cycles: a half that is created, started, closed and deleted
// gives back what it took. What it keeps once (a table made on first use)
// is fine; what it keeps every cycle makes a long session run out. The heap
// bytes still allocated after 10 cycles and after 100 are compared: they do
// not grow with the number of cycles.
#include <type_traits>

#include "host/validate/checks.h"
#include "host/validate/repro.h"

namespace tqhost::checks {

namespace {

constexpr int kFewCycles = 10, kManyCycles = 100;
// Bytes the 90 more cycles may leave allocated: allocators' bookkeeping,
// never a block a cycle keeps (one byte a cycle would be 90).
constexpr int64_t kSlackBytes = 64;

// Creates, starts (DM_OPEN, then a block, or GM_INITIALISE), closes and
// deletes one half `cycles` times; the bytes the cycles left allocated.
template <class Half>
int64_t bytesKeptAfter(CheckContext& c, int cycles) {
    const heap::ByteTally tally;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        auto half = makeHalf<Half>(c);
        if constexpr (std::is_same_v<Half, DspInstance>) {
            half->setBlockSize(64);
            half->open();
            half->process(64);
        } else {
            half->initialise();
        }
        half->close();
        if (!half->errors().empty())
            skip("a fault in cycle " + std::to_string(cycle + 1) + " (see the lifecycle checks): " +
                 half->errors().front());
    }
    return tally.bytes();
}

// The scenario: the many cycles as a repeat block, and the bytes its later
// repetitions kept, which the shrinking brings down to a few cycles.
template <class Half>
void recordManyCycles(CheckContext& c) {
    if (c.recording == nullptr) return;
    if constexpr (std::is_same_v<Half, DspInstance>)
        recordCycles(*c.recording, c.module, true, kManyCycles,
                     {{"blocksize", {{"64"}}}, {"open", {}}, {"process", {{"64"}}}});
    else
        recordCycles(*c.recording, c.module, false, kManyCycles, {{"initialise", {}}});
    c.recording->expect("expect-heap-kept", {{std::to_string(kSlackBytes)}});
}

template <class Half>
void requireNoGrowth(CheckContext& c, const char* name) {
    bytesKeptAfter<Half>(c, 1);  // what a half keeps once, and the host's first-use tables
    const int64_t few = bytesKeptAfter<Half>(c, kFewCycles);
    const int64_t many = bytesKeptAfter<Half>(c, kManyCycles);
    if (many - few <= kSlackBytes) return;
    recordManyCycles<Half>(c);
    fail(std::string(name) + " keeps heap memory every cycle of create, start, close and delete: " +
         std::to_string(few) + " bytes still allocated after " + std::to_string(kFewCycles) + " cycles, " +
         std::to_string(many) + " after " + std::to_string(kManyCycles));
}

}  // namespace

void heapOverCycles(CheckContext& c) {
    if (!c.library.heapCountingAvailable()) skip("this build of the host cannot count heap calls");
    requireNoGrowth<DspInstance>(c, "the DSP half");
    requireNoGrowth<GuiInstance>(c, "the GUI half");
}

}  // namespace tqhost::checks
