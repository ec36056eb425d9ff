// Replaces functions a loaded pack DLL imports, by rewriting entries of its
// import address table. Only the pack's own calls pass through a replacement.
#pragma once

namespace tqhost::platform {

// One imported function by name, the function that replaces it, and the one
// it replaced (the first one seen; every pack imports the same run-time).
struct ImportHook {
    const char* name;
    void* wrapper;
    void* original;
};

// Points every import of hook.name by `library` at hook.wrapper. An import
// bound to a different function than hook.original is left alone. Returns
// whether the library imports the function and now calls the wrapper.
bool patchImport(void* library, ImportHook& hook);

}  // namespace tqhost::platform
