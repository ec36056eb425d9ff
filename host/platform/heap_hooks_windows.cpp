// A pack DLL links the C++ run-time statically and imports the C heap
// functions from the system's C run-time DLL. The host rewrites those import
// address table entries of the loaded DLL to counting wrappers, which forward
// to the original functions. Only the pack's own calls pass through them.
#include <windows.h>

#include <malloc.h>

#include <cstdint>

#include "host/platform/heap_counter.h"
#include "host/platform/import_table_windows.h"
#include "host/platform/platform.h"

namespace tqhost {

namespace {

using platform::ImportHook;

using AllocateFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
using FreeFn = void(__cdecl*)(void*);
using AlignedAllocateFn = void*(__cdecl*)(size_t, size_t);
using AlignedReallocFn = void*(__cdecl*)(void*, size_t, size_t);

// The values index g_hooks, so their order must match the table's: kFree is 3 and "free" is the
// fourth entry there. kHookCount stays last because it sizes the table.
enum HookIndex { kMalloc, kCalloc, kRealloc, kFree, kAlignedMalloc, kAlignedRealloc, kAlignedFree,
                 kNew, kNewArray, kDelete, kDeleteArray, kHookCount };

// Declared ahead of its definition because the wrappers read the table while the table holds the
// wrappers' addresses.
extern ImportHook g_hooks[kHookCount];

// Looks up the forwarding target on each call. patchSlot stores it before redirecting an import,
// so a wrapper reached through a patched entry finds it set. Fn must match the signature of hook
// I, since the cast checks nothing.
template <HookIndex I, class Fn>
Fn original() {
    return reinterpret_cast<Fn>(g_hooks[I].original);
}

// The run-time's size of a block malloc, calloc or realloc gave.
size_t blockSize(void* block) { return block != nullptr ? _msize(block) : 0; }
// The same for a block of _aligned_malloc: the run-time keeps the address of
// the malloc block it carved it from in the pointer-aligned word below it.
size_t alignedBlockSize(void* block) {
    if (block == nullptr) return 0;
    const uintptr_t below = (reinterpret_cast<uintptr_t>(block) - sizeof(void*)) & ~(sizeof(void*) - 1);
    return _msize(*reinterpret_cast<void**>(below));
}

// Counts a block (none when the allocation failed) and returns it.
void* countedBlock(void* block, size_t (*size)(void*)) {
    if (heap::counting()) heap::countAllocation(size(block));
    return block;
}
// Counts the block about to be given back.
void countFreed(void* block, size_t (*size)(void*)) {
    if (block != nullptr && heap::counting()) heap::countFree(size(block));
}
// A realloc: the old block's bytes given back once it moved or shrank, and the new block.
template <class Reallocate>
void* countedRealloc(void* memory, size_t size, size_t (*sizeOf)(void*), Reallocate&& reallocate) {
    const bool counting = heap::counting();
    const size_t before = counting && memory != nullptr ? sizeOf(memory) : 0;
    void* block = reallocate();
    if (!counting) return block;
    if (memory != nullptr && (block != nullptr || size == 0)) heap::countFree(before);
    if (block != nullptr) heap::countAllocation(sizeOf(block));
    return block;
}

void* __cdecl countingMalloc(size_t size) { return countedBlock(original<kMalloc, AllocateFn>()(size), blockSize); }
void* __cdecl countingCalloc(size_t count, size_t size) {
    return countedBlock(original<kCalloc, CallocFn>()(count, size), blockSize);
}
void* __cdecl countingRealloc(void* memory, size_t size) {
    return countedRealloc(memory, size, blockSize, [&] { return original<kRealloc, ReallocFn>()(memory, size); });
}
void __cdecl countingFree(void* memory) {
    countFreed(memory, blockSize);
    original<kFree, FreeFn>()(memory);
}
void* __cdecl countingAlignedMalloc(size_t size, size_t alignment) {
    return countedBlock(original<kAlignedMalloc, AlignedAllocateFn>()(size, alignment), alignedBlockSize);
}
void* __cdecl countingAlignedRealloc(void* memory, size_t size, size_t alignment) {
    return countedRealloc(memory, size, alignedBlockSize, [&] {
        return original<kAlignedRealloc, AlignedReallocFn>()(memory, size, alignment);
    });
}
void __cdecl countingAlignedFree(void* memory) {
    countFreed(memory, alignedBlockSize);
    original<kAlignedFree, FreeFn>()(memory);
}
// operator new and delete, for a pack that takes them from a run-time DLL
// (whose operator new takes its blocks from malloc).
void* __cdecl countingNew(size_t size) { return countedBlock(original<kNew, AllocateFn>()(size), blockSize); }
void* __cdecl countingNewArray(size_t size) {
    return countedBlock(original<kNewArray, AllocateFn>()(size), blockSize);
}
void __cdecl countingDelete(void* memory) {
    countFreed(memory, blockSize);
    original<kDelete, FreeFn>()(memory);
}
void __cdecl countingDeleteArray(void* memory) {
    countFreed(memory, blockSize);
    original<kDeleteArray, FreeFn>()(memory);
}

// Each original starts null and is filled in by patchSlot at the first matching import. The last
// four names are the mangled operator new, new[], delete and delete[]; the j marks a size of type
// unsigned int.
ImportHook g_hooks[kHookCount] = {
    {"malloc", reinterpret_cast<void*>(&countingMalloc), nullptr},
    {"calloc", reinterpret_cast<void*>(&countingCalloc), nullptr},
    {"realloc", reinterpret_cast<void*>(&countingRealloc), nullptr},
    {"free", reinterpret_cast<void*>(&countingFree), nullptr},
    {"_aligned_malloc", reinterpret_cast<void*>(&countingAlignedMalloc), nullptr},
    {"_aligned_realloc", reinterpret_cast<void*>(&countingAlignedRealloc), nullptr},
    {"_aligned_free", reinterpret_cast<void*>(&countingAlignedFree), nullptr},
    {"_Znwj", reinterpret_cast<void*>(&countingNew), nullptr},
    {"_Znaj", reinterpret_cast<void*>(&countingNewArray), nullptr},
    {"_ZdlPv", reinterpret_cast<void*>(&countingDelete), nullptr},
    {"_ZdaPv", reinterpret_cast<void*>(&countingDeleteArray), nullptr},
};

}  // namespace

bool heap::hooksCompiledIn() { return true; }

bool platform::installHeapHooks(void* library) {
    bool mallocPatched = false;
    // Tries all hooks even after a miss, since a pack need not import every function. Only malloc
    // decides the result: a pack without _Znwj can still yield true, while one without malloc
    // yields false even if free was patched.
    for (ImportHook& hook : g_hooks) {
        const bool patched = platform::patchImport(library, hook);
        if (&hook == &g_hooks[kMalloc]) mallocPatched = patched;
    }
    return mallocPatched;
}

}  // namespace tqhost
