/*
 * Redirects a loaded DLL's imports by walking its PE headers in memory. patchImport goes from the
 * DOS header to the import directory, compares the imported names with the hook's and hands
 * matching slots to patchSlot, which saves the old function and writes the wrapper. A hook can
 * serve several libraries, so the first function saved decides which later slots are accepted.
 */
#include "host/platform/import_table_windows.h"

#include <windows.h>

#include <cstring>

namespace tqhost::platform {

namespace {

bool patchSlot(IMAGE_THUNK_DATA* slot, ImportHook& hook) {
    void* current = reinterpret_cast<void*>(slot->u1.Function);
    if (current == hook.wrapper) return true;  // this library was patched before
    // Saved before the slot changes, so that a call arriving through the wrapper already has its
    // target.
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

bool patchImport(void* library, ImportHook& hook) {
    // The library handle is the module's base address, to which the offsets in the headers are
    // added.
    auto* base = static_cast<BYTE*>(library);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;

    bool patched = false;
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
        // The name table; without it the bound addresses carry no names.
        if (descriptor->OriginalFirstThunk == 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        // Both arrays advance in step: each name entry describes the import whose address sits in
        // the slot at the same position.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* import = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(import->Name), hook.name) == 0)
                patched = patchSlot(slots, hook) || patched;
        }
    }
    return patched;
}

}  // namespace tqhost::platform
