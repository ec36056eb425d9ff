#include "host/platform/module_entry.h"

namespace tqhost::platform {

namespace {
thread_local int t_offByFour = 0;
}

StackOffByFour::StackOffByFour() { ++t_offByFour; }
StackOffByFour::~StackOffByFour() { --t_offByFour; }
bool stackOffByFour() { return t_offByFour > 0; }

// Below a 16-byte boundary by 8 bytes plus the argument's slot: at the call
// the stack pointer is 4 bytes past a multiple of 16 instead of on one.
__attribute__((noinline)) void callWithStackOffByFour(void (*function)(void*), void* argument) {
    asm volatile(
        "mov %%esp, %%esi\n\t"
        "and $-16, %%esp\n\t"
        "sub $8, %%esp\n\t"
        "push %1\n\t"
        "call *%0\n\t"
        "mov %%esi, %%esp"
        :
        : "b"(function), "D"(argument)
        : "esi", "eax", "ecx", "edx", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6",
          "xmm7");
}

}  // namespace tqhost::platform
