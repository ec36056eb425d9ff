// The millisecond clock as the loaded packs read it (se_sdk2/millisecond_clock.h:
// clock() on Windows, clock_gettime(CLOCK_MONOTONIC) on Linux). Left alone it
// is the system's. A test or a scenario takes control of it, and from then on
// every reading a pack takes is the one set here, until control is given back.
// Only the packs loaded by tqhost::Library see it: on Windows the host
// replaces the pack DLL's import of clock(); on Linux the host defines
// clock_gettime itself, and answers calls from a pack with the controlled
// reading and every other call (the host's own, the test framework's) with
// the system's. [ui thread]
#pragma once

#include <cstdint>

namespace tqhost::module_clock {

// Packs read `reading` from now on.
void set(int32_t reading);
// Moves the controlled reading on, wrapping around at the end of the 32-bit
// range as the real clock does. Takes control at 0 when not yet controlled.
void advance(int32_t milliseconds);
// Packs read the system's clock again.
void release();
bool controlled();
// The controlled reading (0 before the first set).
int32_t reading();

// Controls the clock for its lifetime, starting at `start`; the state before
// (controlled or not, and the reading) comes back when it goes.
class Control {
public:
    explicit Control(int32_t start = 0);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

private:
    bool m_wasControlled;
    int32_t m_previous;
};

}  // namespace tqhost::module_clock

namespace tqhost::platform {

// Routes the loaded library's clock readings through module_clock. Returns
// whether its readings can be controlled (false for a Windows library that
// does not import clock()).
bool installClockHook(void* library);

}  // namespace tqhost::platform
