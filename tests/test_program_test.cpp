// The test program itself, as its main (test_main.cpp) sets it up.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace {

int threadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

// GoogleTest starts a thread for the main thread at its first SCOPED_TRACE.
// Started by a test, it may still be starting when the process ends a few
// milliseconds later, and Wine then crashes the process; main starts it
// before the first test. Run alone, as CTest runs each test, this test makes
// the first trace of its process.
TEST(TestProgram, ATestsFirstTraceStartsNoThread) {
    const int before = threadsOfThisProcess();
    ASSERT_GT(before, 0) << "no list of the threads";
    { SCOPED_TRACE("the first trace"); }
    EXPECT_EQ(threadsOfThisProcess(), before) << "the trace started a thread";
}

}  // namespace
#endif
