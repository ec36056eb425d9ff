// The test program's entry point: GoogleTest's usual one and, on Windows, an
// end that leaves no thread dying while the process shuts down.
//
// On Windows GoogleTest keeps its thread-local values (the SCOPED_TRACE stack,
// the result reporter) in a registry that starts, for each thread using one, a
// helper thread waiting for that thread to end. For the main thread the helper
// is still waiting when the process exits. Wine kills it while the exiting
// process runs its Unix-side exit handlers, and under load the dying thread
// now and then crashes the process after every test has passed. So after a
// normal return from main, once the exit handlers registered since main began
// have run (the destructors of the statics made by the tests, the pack's
// library among them, so the pack is still unloaded), the process ends at once
// with main's status, and no run-time shutdown races that thread.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Set when main returns; an exit() from anywhere else ends the usual way.
int g_mainStatus = -1;

// Registered first in main, so it runs after the handlers registered later.
void endAfterTheTestsStatics() {
    if (g_mainStatus < 0) return;
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(g_mainStatus));
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    std::atexit(&endAfterTheTestsStatics);
#endif
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
#ifdef _WIN32
    g_mainStatus = status;
#endif
    return status;
}
