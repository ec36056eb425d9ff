// The test program's entry point: GoogleTest's usual one and, on Windows, a
// start and an end that leave no thread starting or dying while the process
// shuts down.
//
// On Windows GoogleTest keeps its thread-local values (the SCOPED_TRACE stack,
// the result reporter) in a registry that starts, for each thread using one, a
// helper thread waiting for that thread to end. For the main thread the helper
// is still waiting when the process exits, and Wine kills it while the exiting
// process runs its Unix-side exit handlers. Under load the dying thread now
// and then crashes the process (a segmentation fault after every test has
// passed), far more often when it is still starting: a test's first
// SCOPED_TRACE or failure starts the helper, and a short test is done a few
// milliseconds later. So:
// - before any test the helper is started and waited for until it runs (the
//   loader's thread-attach call in it), so no test starts it late;
// - after a normal return from main, once the exit handlers registered since
//   main began have run (the destructors of the statics made by the tests, the
//   pack's library among them, so the pack is still unloaded), the process
//   ends at once with main's status, and no run-time shutdown races that thread.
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

// Made first in main; signalled by every thread that starts to run after that.
HANDLE g_threadRuns = nullptr;

// Called by the loader in every new thread once the thread runs, before its
// thread function.
void NTAPI noteThreadRuns(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH && g_threadRuns != nullptr) SetEvent(g_threadRuns);
}

// The executable's thread-attach callback, in the table the loader reads.
extern "C" __attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK tq_noteThreadRuns = &noteThreadRuns;

// Makes GoogleTest start the main thread's helper (a trace pushed and popped),
// unless it did already, and waits until the helper runs.
void startGoogleTestsHelper() {
    { testing::ScopedTrace startsTheHelper(__FILE__, __LINE__, ""); }
    WaitForSingleObject(g_threadRuns, 10000);
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    g_threadRuns = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atexit(&endAfterTheTestsStatics);
#endif
    testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
    startGoogleTestsHelper();
#endif
    const int status = RUN_ALL_TESTS();
#ifdef _WIN32
    g_mainStatus = status;
#endif
    return status;
}
