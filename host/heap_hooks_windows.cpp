// A pack DLL links the C++ run-time statically and imports the C heap
// functions from the system's C run-time DLL. The host rewrites those import
// address table entries of the loaded DLL to counting wrappers, which forward
// to the original functions. Only the pack's own calls pass through them.
#include <windows.h>

#include <cstring>

#include "host/heap_counter.h"
#include "host/platform.h"

namespace tqhost {

namespace {

// One patched import: its name, the wrapper that replaces it and the function
// it replaced (the first one seen; every pack imports the same run-time).
struct Hook {
    const char* name;
    void* wrapper;
    void* original;
};

using AllocateFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
using FreeFn = void(__cdecl*)(void*);
using AlignedAllocateFn = void*(__cdecl*)(size_t, size_t);
using AlignedReallocFn = void*(__cdecl*)(void*, size_t, size_t);

enum HookIndex { kMalloc, kCalloc, kRealloc, kFree, kAlignedMalloc, kAlignedRealloc, kAlignedFree,
                 kNew, kNewArray, kDelete, kDeleteArray, kHookCount };

extern Hook g_hooks[kHookCount];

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
void* __cdecl countingRealloc(void* memory, size_t size) {
    heap::countAllocation();
    return original<kRealloc, ReallocFn>()(memory, size);
}
void __cdecl countingFree(void* memory) {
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

Hook g_hooks[kHookCount] = {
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

bool patchEntry(IMAGE_THUNK_DATA* slot, Hook& hook) {
    void* current = reinterpret_cast<void*>(slot->u1.Function);
    if (current == hook.wrapper) return true;  // this library was patched before
    if (hook.original == nullptr) hook.original = current;
    if (hook.original != current) return false;  // a different run-time: leave it alone
    DWORD protection;
    if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection))
        return false;
    slot->u1.Function = reinterpret_cast<ULONG_PTR>(hook.wrapper);
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
    return true;
}

}  // namespace

bool heap::hooksCompiledIn() { return true; }

bool platform::installHeapHooks(void* library) {
    auto* base = static_cast<BYTE*>(library);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;

    bool mallocPatched = false;
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
        // The name table; without it the bound addresses carry no names.
        if (descriptor->OriginalFirstThunk == 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* import = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(import->Name);
            for (Hook& hook : g_hooks) {
                if (std::strcmp(name, hook.name) != 0) continue;
                bool patched = patchEntry(slots, hook);
                if (&hook == &g_hooks[kMalloc]) mallocPatched = patched;
            }
        }
    }
    return mallocPatched;
}

}  // namespace tqhost
