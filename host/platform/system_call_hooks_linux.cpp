// The executable defines the C library's waiting, locking, sleeping, file,
// console and thread functions, so a loaded pack's calls bind to these (the
// link exports them for that, see CMakeLists.txt). Each call is counted for
// the thread's counting window (heap_counter.h) and forwarded to the C
// library's own function. Reading a clock is allowed and not watched. The
// file is built without the compiler's built-in declarations: the functions
// are declared here, in C terms, rather than taken from the system headers,
// so it includes none that declare them (not even <atomic>).
#include <dlfcn.h>

#include <cstdarg>

#include "host/platform/heap_counter.h"
#include "host/platform/hooks_linux.h"

#if TQ_HOST_HEAP_HOOKS

namespace {

// The C library's function of that name. Each is looked up while the
// executable is loaded, before any thread starts (so the threads only read
// the slots); a call before that looks it up itself (a race looks it up twice,
// to the same address).
template <class Function>
Function next(void*& slot, const char* name) {
    void* function = __atomic_load_n(&slot, __ATOMIC_RELAXED);
    if (function == nullptr) {
        function = dlsym(RTLD_NEXT, name);
        __atomic_store_n(&slot, function, __ATOMIC_RELAXED);
    }
    return reinterpret_cast<Function>(function);
}

}  // namespace

// The slot of NAME, filled while the executable is loaded.
#define TQ_SLOT(NAME)                                                                   \
    namespace {                                                                         \
    void* g_##NAME = nullptr;                                                           \
    [[gnu::constructor]] void find_##NAME() { next<void*>(g_##NAME, #NAME); }            \
    }

// Defines NAME(PARAMETERS) that counts the call and returns the C library's NAME(ARGUMENTS).
#define TQ_WATCHED(RESULT, NAME, PARAMETERS, ARGUMENTS)                                 \
    TQ_SLOT(NAME)                                                                       \
    extern "C" RESULT NAME PARAMETERS {                                                 \
        tqhost::heap::countSystemCall(#NAME);                                           \
        return next<RESULT(*) PARAMETERS>(g_##NAME, #NAME) ARGUMENTS;                   \
    }

using Opaque = void*;
using Size = decltype(sizeof 0);

// sleeping
TQ_WATCHED(int, nanosleep, (const void* wanted, void* left), (wanted, left))
TQ_WATCHED(int, clock_nanosleep, (int clock, int flags, const void* wanted, void* left), (clock, flags, wanted, left))
TQ_WATCHED(int, usleep, (unsigned microseconds), (microseconds))
TQ_WATCHED(unsigned, sleep, (unsigned seconds), (seconds))
// locking
TQ_WATCHED(int, pthread_mutex_lock, (Opaque mutex), (mutex))
TQ_WATCHED(int, pthread_rwlock_rdlock, (Opaque lock), (lock))
TQ_WATCHED(int, pthread_rwlock_wrlock, (Opaque lock), (lock))
TQ_WATCHED(int, pthread_spin_lock, (Opaque lock), (lock))
// waiting (not the condition variables: glibc keeps two versions of them,
// and valgrind's thread checkers, which wrap them, crash when the executable
// defines them; a wait on one takes its mutex, which is watched)
TQ_WATCHED(int, sem_wait, (Opaque semaphore), (semaphore))
TQ_WATCHED(int, sem_timedwait, (Opaque semaphore, const void* until), (semaphore, until))
TQ_WATCHED(int, poll, (Opaque files, unsigned long count, int timeout), (files, count, timeout))
TQ_WATCHED(int, select, (int count, Opaque read, Opaque write, Opaque error, Opaque timeout),
           (count, read, write, error, timeout))
// threads
TQ_WATCHED(int, sched_yield, (), ())
TQ_WATCHED(int, pthread_create, (Opaque thread, const void* attributes, void* (*start)(void*), void* argument),
           (thread, attributes, start, argument))
TQ_WATCHED(int, pthread_join, (unsigned long thread, void** result), (thread, result))
// files and the console
TQ_WATCHED(Opaque, fopen, (const char* path, const char* mode), (path, mode))
TQ_WATCHED(Opaque, fopen64, (const char* path, const char* mode), (path, mode))
TQ_WATCHED(int, fclose, (Opaque file), (file))
TQ_WATCHED(Size, fread, (void* data, Size size, Size count, Opaque file), (data, size, count, file))
TQ_WATCHED(Size, fwrite, (const void* data, Size size, Size count, Opaque file), (data, size, count, file))
TQ_WATCHED(int, fputs, (const char* text, Opaque file), (text, file))
TQ_WATCHED(int, fputc, (int character, Opaque file), (character, file))
TQ_WATCHED(int, puts, (const char* text), (text))
TQ_WATCHED(int, fflush, (Opaque file), (file))
TQ_WATCHED(int, vfprintf, (Opaque file, const char* format, va_list arguments), (file, format, arguments))
TQ_WATCHED(int, vprintf, (const char* format, va_list arguments), (format, arguments))
TQ_WATCHED(long, read, (int file, void* data, Size size), (file, data, size))
TQ_WATCHED(long, write, (int file, const void* data, Size size), (file, data, size))
TQ_WATCHED(int, close, (int file), (file))

// The variadic ones: open's third argument is there only when it creates a
// file; printf and fprintf go on as vprintf and vfprintf.

// Defines NAME(PARAMETERS, ...) of the open family: the mode after LAST is
// there only when the call creates a file, and reading it anyway is harmless.
#define TQ_WATCHED_OPEN(NAME, PARAMETERS, LAST, ARGUMENTS)                                              \
    TQ_SLOT(NAME)                                                                                     \
    extern "C" int NAME(PARAMETERS, ...) {                                                            \
        tqhost::heap::countSystemCall(#NAME);                                                         \
        va_list rest;                                                                                 \
        va_start(rest, LAST);                                                                         \
        const unsigned mode = va_arg(rest, unsigned);                                                 \
        va_end(rest);                                                                                 \
        return next<int (*)(PARAMETERS, unsigned)>(g_##NAME, #NAME)(ARGUMENTS, mode);                 \
    }

#define TQ_COMMA ,
TQ_WATCHED_OPEN(open, const char* path TQ_COMMA int flags, flags, path TQ_COMMA flags)
TQ_WATCHED_OPEN(open64, const char* path TQ_COMMA int flags, flags, path TQ_COMMA flags)
TQ_WATCHED_OPEN(openat, int folder TQ_COMMA const char* path TQ_COMMA int flags, flags,
                folder TQ_COMMA path TQ_COMMA flags)

extern "C" int printf(const char* format, ...) {
    tqhost::heap::countSystemCall("printf");
    va_list arguments;
    va_start(arguments, format);
    const int written = next<int (*)(const char*, va_list)>(g_vprintf, "vprintf")(format, arguments);
    va_end(arguments);
    return written;
}

extern "C" int fprintf(Opaque file, const char* format, ...) {
    tqhost::heap::countSystemCall("fprintf");
    va_list arguments;
    va_start(arguments, format);
    const int written = next<int (*)(Opaque, const char*, va_list)>(g_vfprintf, "vfprintf")(file, format, arguments);
    va_end(arguments);
    return written;
}

#endif

