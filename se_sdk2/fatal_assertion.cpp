#include "se_sdk2/fatal_assertion.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tq {

void fatalAssertion(const char* condition, const char* source, int line) noexcept {
    char text[1024];
    std::snprintf(text, sizeof text, "%s(%d): fatal assertion failed: %s\n", source, line, condition);
    std::fputs(text, stderr);
    std::fflush(stderr);
#if defined(_WIN32)
    // A GUI host has no console: a debugger or a debug-output viewer shows this.
    OutputDebugStringA(text);
#endif
    std::abort();
}

}  // namespace tq
