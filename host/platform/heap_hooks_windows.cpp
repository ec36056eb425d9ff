// A pack DLL links the C++ run-time statically and imports the C heap
// functions from the system's C run-time DLL. The host rewrites those import
// address table entries of the loaded DLL to counting wrappers, which forward
// to the original functions. Only the pack's own calls pass through them.
#include <windows.h>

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

void* __cdecl countingMalloc(size_t size) {
    heap::countAllocation();
    return original<kMalloc, AllocateFn>()(size);
}
void* __cdecl countingCalloc(size_t count, size_t size) {
    heap::countAllocation();
    return original<kCalloc, CallocFn>()(count, size);
}
// One realloc counts as one allocation and no free, whether or not the block moves.
void* __cdecl countingRealloc(void* memory, size_t size) {
    heap::countAllocation();
    return original<kRealloc, ReallocFn>()(memory, size);
}
void __cdecl countingFree(void* memory) {
    // Freeing null releases nothing, so it is forwarded but not counted.
    if (memory != nullptr) heap::countFree();
    original<kFree, FreeFn>()(memory);
}
void* __cdecl countingAlignedMalloc(size_t size, size_t alignment) {
    heap::countAllocation();
    return original<kAlignedMalloc, AlignedAllocateFn>()(size, alignment);
}
void* __cdecl countingAlignedRealloc(void* memory, size_t size, size_t alignment) {
    heap::countAllocation();
    return original<kAlignedRealloc, AlignedReallocFn>()(memory, size, alignment);
}
void __cdecl countingAlignedFree(void* memory) {
    if (memory != nullptr) heap::countFree();
    original<kAlignedFree, FreeFn>()(memory);
}
// operator new and delete, for a pack that takes them from a run-time DLL.
void* __cdecl countingNew(size_t size) {
    heap::countAllocation();
    return original<kNew, AllocateFn>()(size);
}
void* __cdecl countingNewArray(size_t size) {
    heap::countAllocation();
    return original<kNewArray, AllocateFn>()(size);
}
void __cdecl countingDelete(void* memory) {
    if (memory != nullptr) heap::countFree();
    original<kDelete, FreeFn>()(memory);
}
void __cdecl countingDeleteArray(void* memory) {
    if (memory != nullptr) heap::countFree();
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
