// A pack DLL imports clock() from the system's C run-time DLL. The host points
// that import at a wrapper that answers with the module clock's reading while
// it is controlled and with the original clock() otherwise.
#include <time.h>

#include "host/platform/import_table_windows.h"
#include "host/platform/module_clock.h"

namespace tqhost::platform {

namespace {

using ClockFn = clock_t(__cdecl*)();

clock_t __cdecl controlledClock();

ImportHook g_clockHook{"clock", reinterpret_cast<void*>(&controlledClock), nullptr};

clock_t __cdecl controlledClock() {
    if (module_clock::controlled()) return module_clock::reading();
    return reinterpret_cast<ClockFn>(g_clockHook.original)();
}

}  // namespace

bool installClockHook(void* library) { return patchImport(library, g_clockHook); }

}  // namespace tqhost::platform
