// How the host enters a loaded module: as any function call, or, for the
// validator, with the stack pointer 4 bytes off the 16-byte alignment at the
// call, as a host built for the 4-byte stack ABI may leave it. Code that
// assumes 16 bytes for its vector spills then faults. Per thread.
#pragma once

#include <type_traits>

namespace tqhost::platform {

// Calls `function(argument)` with the stack 4 bytes off its alignment.
void callWithStackOffByFour(void (*function)(void*), void* argument);

// While one lives, this thread enters modules with the stack off by four.
class StackOffByFour {
public:
    StackOffByFour();
    ~StackOffByFour();
    StackOffByFour(const StackOffByFour&) = delete;
    StackOffByFour& operator=(const StackOffByFour&) = delete;
};
bool stackOffByFour();

// Runs `call`, which does nothing but call one module entry, the way this
// thread enters modules now.
template <class Call>
void enterModule(Call&& call) {
    if (!stackOffByFour()) {
        call();
        return;
    }
    using Target = std::remove_reference_t<Call>;
    callWithStackOffByFour([](void* target) { (*static_cast<Target*>(target))(); }, &call);
}

}  // namespace tqhost::platform
