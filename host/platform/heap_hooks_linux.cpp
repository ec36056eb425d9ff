// The host executable defines the malloc family itself, so every heap call of
// the process, the loaded pack's included, comes through here first. Each call
// is counted (only inside a counting window, see heap_counter.cpp), with the
// usable size of its block, and forwarded to the C library's own allocator.
#include <cerrno>
#include <cstddef>

#include "host/platform/heap_counter.h"
#include "host/platform/hooks_linux.h"
#include "host/platform/platform.h"

#if TQ_HOST_HEAP_HOOKS

extern "C" {

void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* memory, size_t size) noexcept;
void __libc_free(void* memory) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void* __libc_valloc(size_t size) noexcept;
void* __libc_pvalloc(size_t size) noexcept;

size_t malloc_usable_size(void* memory) noexcept;

}  // extern "C"

namespace {

// Counts a block the allocator gave (none when it failed) and returns it.
void* counted(void* block) {
    if (tqhost::heap::counting()) tqhost::heap::countAllocation(block != nullptr ? malloc_usable_size(block) : 0);
    return block;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept { return counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) noexcept { return counted(__libc_calloc(count, size)); }

// Counts as an allocation of the new block and, once it moved or shrank, the
// old block's bytes as given back.
void* realloc(void* memory, size_t size) noexcept {
    const bool counting = tqhost::heap::counting();
    const size_t before = counting && memory != nullptr ? malloc_usable_size(memory) : 0;
    void* block = __libc_realloc(memory, size);
    if (!counting) return block;
    if (memory != nullptr && (block != nullptr || size == 0)) tqhost::heap::countFree(before);
    if (block != nullptr) tqhost::heap::countAllocation(malloc_usable_size(block));
    return block;
}

void free(void* memory) noexcept {
    if (memory != nullptr && tqhost::heap::counting()) tqhost::heap::countFree(malloc_usable_size(memory));
    __libc_free(memory);
}

void* memalign(size_t alignment, size_t size) noexcept { return counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(size_t alignment, size_t size) noexcept { return counted(__libc_memalign(alignment, size)); }

int posix_memalign(void** memory, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        counted(nullptr);
        return EINVAL;
    }
    void* block = counted(__libc_memalign(alignment, size));
    if (block == nullptr) return ENOMEM;
    *memory = block;
    return 0;
}

void* valloc(size_t size) noexcept { return counted(__libc_valloc(size)); }

void* pvalloc(size_t size) noexcept { return counted(__libc_pvalloc(size)); }

}  // extern "C"

#endif

namespace tqhost {

bool heap::hooksCompiledIn() { return TQ_HOST_HEAP_HOOKS != 0; }

bool platform::installHeapHooks(void*) { return heap::hooksCompiledIn(); }

// system_call_hooks_linux.cpp defines the functions, built in when the heap hooks are.
bool platform::installSystemCallHooks(void*) { return heap::hooksCompiledIn(); }

}  // namespace tqhost
