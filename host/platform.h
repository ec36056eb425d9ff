// The few things the host needs from the operating system. Each platform has
// one file for loading (platform_posix.cpp, platform_windows.cpp) and one for
// the allocation hooks (heap_hooks_linux.cpp, heap_hooks_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqhost {

// The directory that holds the running executable, without a trailing separator.
std::string executableDirectory();

namespace platform {

// Loads a dynamic library with all symbols bound now and kept local.
// Returns null and sets `error` when the file cannot be loaded.
void* loadLibrary(const std::string& path, std::string& error);
void* findSymbol(void* library, const char* name);
void unloadLibrary(void* library);

// Identifies the calling thread without allocating (safe inside malloc).
uintptr_t currentThreadId();

// Zeroed memory below 2 GiB, so that its address survives the protocol's
// 32-bit results (HM_PIN_BUFFER, GH_GET_PIN_TEXT) in 64-bit tool builds too.
void* allocateLow(size_t bytes);
void freeLow(void* memory, size_t bytes);

// Makes the module's heap calls visible to the counter of heap_counter.h.
// Linux: the host's own malloc family already sees every call; nothing to do.
// Windows: patches the library's import address table. Returns whether the
// library's allocations can be counted.
bool installHeapHooks(void* library);

}  // namespace platform
}  // namespace tqhost
