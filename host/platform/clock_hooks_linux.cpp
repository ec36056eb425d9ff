// The executable defines clock_gettime, so a loaded pack's calls bind to this
// definition rather than the C library's (the link exports it for that). A
// CLOCK_MONOTONIC reading asked for by a registered pack while the module
// clock is controlled is the controlled one; every other call goes on to the
// C library. The sanitizer run-time's own clock_gettime wrapper is weak and
// gives way to this one; it only marks the result as written.
#include <dlfcn.h>
#include <time.h>

#include <atomic>

#include "host/platform/module_clock.h"

namespace {

using ClockGettimeFn = int (*)(clockid_t, timespec*);

ClockGettimeFn systemClockGettime() {
    static const auto function = reinterpret_cast<ClockGettimeFn>(dlsym(RTLD_NEXT, "clock_gettime"));
    return function;
}

// Where each registered pack is loaded. A registration stays for the life of
// the process: a pack loaded again comes back at an address already known.
std::atomic<const void*> g_packs[16];

const void* loadBase(const void* address) {
    Dl_info info;
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

bool inRegisteredPack(const void* address) {
    const void* base = loadBase(address);
    if (base == nullptr) return false;
    for (const auto& pack : g_packs)
        if (pack.load() == base) return true;
    return false;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept {
    if (clock == CLOCK_MONOTONIC && tqhost::module_clock::controlled() &&
        inRegisteredPack(__builtin_return_address(0))) {
        const auto milliseconds = static_cast<uint32_t>(tqhost::module_clock::reading());
        time->tv_sec = static_cast<time_t>(milliseconds / 1000);
        time->tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
        return 0;
    }
    return systemClockGettime()(clock, time);
}

namespace tqhost::platform {

bool installClockHook(void* library) {
    const void* base = loadBase(dlsym(library, "getModuleProperties"));
    if (base == nullptr) return false;
    for (auto& pack : g_packs) {
        const void* expected = nullptr;
        if (pack.load() == base || pack.compare_exchange_strong(expected, base)) return true;
    }
    return false;  // more packs than this host follows
}

}  // namespace tqhost::platform
