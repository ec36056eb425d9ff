// The children that runChild starts hold nothing of the parent's but their
// own pipes, and do not outlive a parent that ends abruptly. The children
// here are this test program again, running a disabled test that takes its
// folder from the environment and tells what it does through files there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "host/platform/platform.h"
#include "host_test_support.h"
#include "test_files.h"

namespace tqhost {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kFolderVariable = "TQ_CHILD_TEST_FOLDER";
constexpr const char* kWaitingChild = "ChildProcessChild.DISABLED_WaitsForTheFinishFile";

// The folder of the children, set in the environment they inherit while it lives.
class ChildrenFolder {
public:
    explicit ChildrenFolder(const std::string& name) : m_folder(name) { set(m_folder.path().string().c_str()); }
    ~ChildrenFolder() { set(nullptr); }
    std::string file(const std::string& name) const { return m_folder.file(name); }

private:
    static void set(const char* value) {
#ifdef _WIN32
        _putenv_s(kFolderVariable, value != nullptr ? value : "");
#else
        if (value != nullptr) setenv(kFolderVariable, value, 1);
        else unsetenv(kFolderVariable);
#endif
    }
    ScratchFolder m_folder;
};

std::string childrenFile(const std::string& name) {
    const char* folder = std::getenv(kFolderVariable);
    return (std::filesystem::path(folder != nullptr ? folder : ".") / name).string();
}

bool fileAppearsWithin(const std::string& path, Clock::duration time) {
    for (const auto end = Clock::now() + time; Clock::now() < end; std::this_thread::sleep_for(10ms))
        if (std::filesystem::exists(path)) return true;
    return false;
}

long thisProcess() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

// The process id a child wrote into the file, if it did.
std::optional<long> processIn(const std::string& path) {
    long id = 0;
    if (std::ifstream(path) >> id) return id;
    return std::nullopt;
}

// Whether the process ends within the time; if not, it is ended, so the test leaves none behind.
bool processEndsWithin(long id, Clock::duration time) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return true;
    const DWORD milliseconds = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(time).count());
    const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process, 1);
    CloseHandle(process);
    return ended;
#else
    // Ended: gone, or a zombie that its new parent has not reaped.
    auto ended = [id] {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        if (!(stat >> pid >> name >> state)) return true;
        return state == "Z" || state == "X";
    };
    for (const auto end = Clock::now() + time; Clock::now() < end; std::this_thread::sleep_for(10ms))
        if (ended()) return true;
    kill(static_cast<pid_t>(id), SIGKILL);
    return false;
#endif
}

// A pipe whose write end is inheritable, made for something else than the children.
class InheritablePipe {
public:
    InheritablePipe() {
#ifdef _WIN32
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (CreatePipe(&m_read, &m_write, &inheritable, 0)) SetHandleInformation(m_read, HANDLE_FLAG_INHERIT, 0);
#else
        int ends[2];
        if (pipe(ends) == 0) {
            fcntl(ends[0], F_SETFD, FD_CLOEXEC);
            m_read = ends[0];
            m_write = ends[1];
        }
#endif
    }
    ~InheritablePipe() {
        closeWriteEnd();
        if (m_read == kNone) return;
#ifdef _WIN32
        CloseHandle(m_read);
#else
        close(m_read);
#endif
    }
    InheritablePipe(const InheritablePipe&) = delete;
    InheritablePipe& operator=(const InheritablePipe&) = delete;

    bool made() const { return m_read != kNone; }
    void closeWriteEnd() {
        if (m_write == kNone) return;
#ifdef _WIN32
        CloseHandle(m_write);
#else
        close(m_write);
#endif
        m_write = kNone;
    }
    // Whether the read end sees the end of the pipe (no write end left open anywhere) within the time.
    bool endsWithin(Clock::duration time) const {
        for (const auto end = Clock::now() + time; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
#ifdef _WIN32
            DWORD waiting = 0;
            if (!PeekNamedPipe(m_read, nullptr, 0, nullptr, &waiting, nullptr))
                return GetLastError() == ERROR_BROKEN_PIPE;
#else
            pollfd read{m_read, POLLIN, 0};
            char byte;
            if (poll(&read, 1, 0) == 1) return ::read(m_read, &byte, 1) == 0;
#endif
        }
        return false;
    }

private:
#ifdef _WIN32
    using Handle = HANDLE;
    static constexpr Handle kNone = nullptr;
#else
    using Handle = int;
    static constexpr Handle kNone = -1;
#endif
    Handle m_read = kNone, m_write = kNone;
};

// Run only as a child of the tests below: writes its process id to the file
// "started", waits (30 s at most) for a file "finish", then writes a file "ended".
TEST(ChildProcessChild, DISABLED_WaitsForTheFinishFile) {
    {
        std::ofstream started(childrenFile("started.part"));
        started << thisProcess() << '\n';
    }
    std::filesystem::rename(childrenFile("started.part"), childrenFile("started"));
    EXPECT_TRUE(fileAppearsWithin(childrenFile("finish"), 30s));
    std::ofstream(childrenFile("ended")).put('\n');
}

// Run only as a child of the tests below: starts the child above, and once it
// has started ends at once with status 3, without waiting for it.
TEST(ChildProcessChild, DISABLED_StartsAChildAndEndsAbruptly) {
    std::thread([] { runChild(testing::testProgramRunning(kWaitingChild), 60000, ""); }).detach();
    ASSERT_TRUE(fileAppearsWithin(childrenFile("started"), 30s));
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 3);
#else
    _exit(3);
#endif
}

// The read end of a pipe sees its end as soon as the parent closes its write
// end, while the child still runs: the child never had that write end.
TEST(ChildProcess, AChildHoldsNoHandleMadeInheritableForSomethingElse) {
    const ChildrenFolder folder("child_handles");
    InheritablePipe other;
    ASSERT_TRUE(other.made());
    ChildRun run;
    std::thread child([&] { run = runChild(testing::testProgramRunning(kWaitingChild), 60000, ""); });
    const bool started = fileAppearsWithin(folder.file("started"), 30s);
    other.closeWriteEnd();
    const bool ended = started && other.endsWithin(5s);
    std::ofstream(folder.file("finish")).put('\n');
    child.join();
    ASSERT_TRUE(started) << run.ending << "\n" << run.out << run.err;
    EXPECT_TRUE(ended) << "the child holds the write end of a pipe that is not its own";
    EXPECT_TRUE(run.exited && run.exitCode == 0) << run.ending << "\n" << run.out << run.err;
}

// A parent that ends abruptly, as one killed at its time-out does, takes
// the child it left running with it.
TEST(ChildProcess, AChildEndsWithItsParent) {
    const ChildrenFolder folder("child_orphan");
    const ChildRun run =
        runChild(testing::testProgramRunning("ChildProcessChild.DISABLED_StartsAChildAndEndsAbruptly"), 60000, "");
    EXPECT_TRUE(run.exited && run.exitCode == 3) << run.ending << "\n" << run.out << run.err;
    const std::optional<long> grandchild = processIn(folder.file("started"));
    ASSERT_TRUE(grandchild) << "the parent's child never started";
    EXPECT_TRUE(processEndsWithin(*grandchild, 10s)) << "the child outlived its parent";
    EXPECT_FALSE(std::filesystem::exists(folder.file("ended"))) << "the child ran on to its end after its parent ended";
    std::ofstream(folder.file("finish")).put('\n');
}

}  // namespace
}  // namespace tqhost
