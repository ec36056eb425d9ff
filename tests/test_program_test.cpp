// The test program itself, as its main (test_main.cpp) sets it up, and its
// scratch folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/platform/platform.h"
#include "host_test_support.h"
#include "test_files.h"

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

namespace {

// Run only as the child of the next test: makes a scratch folder of the same
// name as the parent's, with a file of its own in it.
TEST(ScratchFolderChild, DISABLED_MakesTheSameName) {
    const ScratchFolder folder("same_name");
    std::ofstream(folder.file("mine.txt")) << "child";
}

// Folders of one name are each their own, in one test program and across
// test programs that run at once on the machine.
TEST(ScratchFolder, FoldersOfOneNameAreEachTheirOwn) {
    const ScratchFolder first("same_name"), second("same_name");
    EXPECT_NE(first.path(), second.path());
    std::ofstream(first.file("mine.txt")) << "parent";
    const tqhost::ChildRun run = tqhost::runChild(
        tqhost::testing::testProgramRunning("ScratchFolderChild.DISABLED_MakesTheSameName"), 60000, "");
    EXPECT_TRUE(run.exited && run.exitCode == 0) << run.ending << "\n" << run.out << run.err;
    EXPECT_EQ(fileText(first.file("mine.txt")), "parent") << "another test program wrote in this one's folder";
    EXPECT_TRUE(std::filesystem::is_directory(second.path()));
}

}  // namespace
