// The host executable defines the malloc family itself, so every heap call of
// the process, the loaded pack's included, comes through here first. Each call
// is counted (only inside a counting window, see heap_counter.cpp) and then
// forwarded to the C library's own allocator.
#include <cerrno>
#include <cstddef>

#include "host/platform/heap_counter.h"
#include "host/platform/platform.h"

#ifndef __has_feature  // GCC before 14
#define __has_feature(feature) 0
#endif

// The sanitizer runtimes own malloc. GCC announces them with __SANITIZE_*__,
// clang 14 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || __has_feature(address_sanitizer) || \
    __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TQ_HOST_HEAP_HOOKS 0
#else
#define TQ_HOST_HEAP_HOOKS 1
#endif

#if TQ_HOST_HEAP_HOOKS

extern "C" {

void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* memory, size_t size) noexcept;
void __libc_free(void* memory) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void* __libc_valloc(size_t size) noexcept;
void* __libc_pvalloc(size_t size) noexcept;

void* malloc(size_t size) noexcept {
    tqhost::heap::countAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    tqhost::heap::countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* memory, size_t size) noexcept {
    tqhost::heap::countAllocation();
    return __libc_realloc(memory, size);
}

void free(void* memory) noexcept {
    if (memory != nullptr) tqhost::heap::countFree();
    __libc_free(memory);
}

void* memalign(size_t alignment, size_t size) noexcept {
    tqhost::heap::countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    tqhost::heap::countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, size_t alignment, size_t size) noexcept {
    tqhost::heap::countAllocation();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *memory = block;
    return 0;
}

void* valloc(size_t size) noexcept {
    tqhost::heap::countAllocation();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept {
    tqhost::heap::countAllocation();
    return __libc_pvalloc(size);
}

}  // extern "C"

#endif

namespace tqhost {

bool heap::hooksCompiledIn() { return TQ_HOST_HEAP_HOOKS != 0; }

bool platform::installHeapHooks(void*) { return heap::hooksCompiledIn(); }

}  // namespace tqhost
