// Loading and low memory on Linux.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>

#include "host/platform.h"

namespace tqhost {

// Wraps the Linux loader, thread identity and memory mapping for the host, and finds the folder of
// the running executable. Handles and memory are passed raw, so each library or block must be
// handed back to its matching function, a block with its original size.
std::string executableDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    // readlink adds no terminating zero; the returned length marks the end.
    std::string file(path, static_cast<size_t>(length));
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

namespace platform {

void* loadLibrary(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare file name; a user means the file here.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW reports unresolved symbols here, not at a later call.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown dlopen failure";
    }
    return library;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void unloadLibrary(void* library) { dlclose(library); }

uintptr_t currentThreadId() { return static_cast<uintptr_t>(pthread_self()); }

void* allocateLow(size_t bytes) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
    flags |= MAP_32BIT;
#endif
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    // mmap fails with MAP_FAILED, not null; callers get null.
    return memory == MAP_FAILED ? nullptr : memory;
}

void freeLow(void* memory, size_t bytes) {
    if (memory != nullptr) munmap(memory, bytes);
}

}  // namespace platform
}  // namespace tqhost
