// Counts the heap calls a module makes while the host is inside one of its
// DSP entries. The host opens a counting window around each DSP call and
// pauses it while the module is inside the host callback, so only the
// module's own allocations count. [audio thread]
#pragma once

#include <cstdint>

namespace tqhost {

struct HeapCounts {
    uint64_t allocations = 0;  // malloc, calloc, realloc, aligned forms, operator new
    uint64_t frees = 0;

    HeapCounts& operator+=(const HeapCounts& other) {
        allocations += other.allocations;
        frees += other.frees;
        return *this;
    }
    bool operator==(const HeapCounts&) const = default;
};

namespace heap {

// Opens the counting window for the calling thread; windows do not nest.
void beginCall();
// Closes it and returns what was counted inside.
HeapCounts endCall();

// Pauses counting while the host works inside its callback.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
};

// Called by the platform hooks on every heap call.
void countAllocation();
void countFree();

// False when the platform hooks are compiled out (sanitizer builds, which
// bring their own allocator).
bool hooksCompiledIn();

}  // namespace heap
}  // namespace tqhost
