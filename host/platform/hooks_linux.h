// Whether the Linux host defines the C library functions it watches a pack
// by (heap_hooks_linux.cpp, system_call_hooks_linux.cpp): not under the
// sanitizers, whose run-times own malloc and wrap the system functions.
#pragma once

#ifndef __has_feature  // GCC before 14
#define __has_feature(feature) 0
#endif

// GCC announces the sanitizers with __SANITIZE_*__, clang 14 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || __has_feature(address_sanitizer) || \
    __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TQ_HOST_HEAP_HOOKS 0
#else
#define TQ_HOST_HEAP_HOOKS 1
#endif
