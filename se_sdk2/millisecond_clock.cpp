/*
 * Reads elapsed milliseconds as a 32-bit number, with one implementation for Windows and one for
 * other systems.
 */
#include "se_sdk2/millisecond_clock.h"

#include <time.h>

namespace tq {

#if defined(_WIN32)

static_assert(CLOCKS_PER_SEC == 1000, "the Windows run-time's clock() counts milliseconds");

// Imported from the system's C run-time DLL.
int32_t millisecondClock() noexcept { return static_cast<int32_t>(clock()); }

#else

int32_t millisecondClock() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Unsigned, so the product wraps instead of overflowing: 4,294,968 s gives 704.
    const uint32_t milliseconds =
        static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
    return static_cast<int32_t>(milliseconds);
}

#endif

}  // namespace tq
