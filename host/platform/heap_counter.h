// Counts the heap calls a module makes while the host is inside one of its
// DSP entries, the bytes they leave allocated, and its calls of the
// operating system's waiting, locking, sleeping, file, console and thread
// functions. The host opens a counting window around each DSP call and
// pauses it while the module is inside the host callback, so only the
// module's own calls count. [audio thread]
#pragma once

#include <cstddef>
#include <cstdint>

namespace tqhost {

struct HeapCounts {
    uint64_t allocations = 0;  // malloc, calloc, realloc, aligned forms, operator new
    uint64_t frees = 0;
    int64_t bytes = 0;  // bytes allocated less bytes freed, by the allocator's sizes of the blocks
    uint64_t systemCalls = 0;               // of the functions a DSP call must not make
    const char* firstSystemCall = nullptr;  // the name of the first of them

    HeapCounts& operator+=(const HeapCounts& other) {
        allocations += other.allocations;
        frees += other.frees;
        bytes += other.bytes;
        systemCalls += other.systemCalls;
        if (firstSystemCall == nullptr) firstSystemCall = other.firstSystemCall;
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

// Counts the bytes the heap calls of the calling thread leave allocated while
// it lives, whatever the windows do. On Linux that is every heap call of the
// thread, the host's own among them; on Windows the pack's.
class ByteTally {
public:
    ByteTally();
    ~ByteTally();
    ByteTally(const ByteTally&) = delete;
    ByteTally& operator=(const ByteTally&) = delete;
    int64_t bytes() const;
};

// Whether the calling thread counts now; the hooks work out the sizes only then.
bool counting();
// Called by the platform hooks on every heap call, with the size of the block.
void countAllocation(size_t bytes);
void countFree(size_t bytes);
// Called by the platform hooks on every call of a waiting, locking,
// sleeping, file, console or thread function (`name` is a literal).
void countSystemCall(const char* name);

// False when the platform hooks are compiled out (sanitizer builds, which
// bring their own allocator and their own wrappers of the system functions).
bool hooksCompiledIn();

}  // namespace heap
}  // namespace tqhost
