// Loading, low memory and child processes on Linux.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "host/platform/platform.h"

namespace tqhost {

// readlink adds no terminator, so the string is built from the returned length. A program directly
// under the root keeps its slash: "/tool" gives "/", while "/opt/tool" gives "/opt". A failed read
// gives the current directory.
std::string executableDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string file(path, static_cast<size_t>(length));
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

// Forks, collects both outputs through pipes until the child ends or stays quiet too long, then
// turns the wait status into `ending`. A program that cannot be executed still counts as started:
// it shows as exit status 127, with the reason in `err`.
ChildRun runChild(const std::vector<std::string>& args, int timeoutMs, std::string_view progressMark) {
    ChildRun run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        run.ending = std::string("cannot create a pipe: ") + std::strerror(errno);
        return run;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        run.ending = std::string("cannot create a pipe: ") + std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    // Built before the fork, so the child has no list to allocate. The pointers borrow the strings
    // of `args`, and execv needs the closing null.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    // Where close_range is missing, the child closes every descriptor up to this.
    rlimit files{};
    const int openFiles =
        getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? static_cast<int>(files.rlim_cur) : 65536;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child holds its two pipes, standard input from /dev/null and
        // nothing else of the parent's, and ends with the parent (the thread
        // that forked it, which waits here until the child has ended).
        const int noInput = open("/dev/null", O_RDONLY);
        // The pipes are close-on-exec, but dup2 clears that flag on the copies, so just the
        // standard descriptors survive execv.
        if (noInput < 0 || dup2(noInput, STDIN_FILENO) < 0 || dup2(outPipe[1], STDOUT_FILENO) < 0 ||
            dup2(errPipe[1], STDERR_FILENO) < 0)
            _exit(127);
        if (close_range(3, ~0u, 0) != 0)
            for (int fd = 3; fd < openFiles; ++fd) close(fd);
        // The death signal is not sent for a parent that ended before prctl ran; the changed
        // parent id reveals that case.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        execv(argv[0], argv.data());
        const char* reason = std::strerror(errno);
        [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, reason, std::strlen(reason));
        _exit(127);
    }
    // While the parent held a write end, reading that pipe would never reach end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        run.ending = std::string("cannot start a child process: ") + std::strerror(errno);
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    run.started = true;

    using Clock = std::chrono::steady_clock;
    // The limit is on quiet time, not total run time: with 5000 ms, a marked line at 3000 ms moves
    // the deadline to 8000 ms.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    size_t scanned = 0;
    int open = 2;
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        // With the pipes closed nothing wakes the wait when the child exits, so it looks more
        // often, every 20 ms at most.
        const int wait = static_cast<int>(std::min<long long>(left, open > 0 ? 100 : 20));
        if (open == 0) {
            // Both outputs closed; the child may run on, and the time-out still holds.
            reaped = waitpid(pid, &status, WNOHANG) == pid;
            if (!reaped) poll(nullptr, 0, wait);
            continue;
        }
        if (poll(fds, 2, wait) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative descriptor and sets its revents to zero, so a closed pipe
            // keeps its slot.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // Zero bytes means that every write end is closed; a read error other than an
            // interruption ends the pipe too.
            close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
        if (gainedMarkedLine(run.out, scanned, progressMark))
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    // Collects a child that was killed above, so no zombie stays. One already reaped must not be
    // waited for again.
    while (!reaped && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested first, since the kill would otherwise be reported as an ordinary signal.
    if (run.timedOut) {
        run.ending = "killed after " + std::to_string(timeoutMs) + " ms without progress";
    } else if (WIFEXITED(status)) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
        run.ending = "exit status " + std::to_string(run.exitCode);
    } else if (WIFSIGNALED(status)) {
        run.ending = "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    }
    return run;
}

// Nothing to set up here: a fault ends the child by a signal, which runChild reads from the wait
// status.
void prepareForFaults() {}

namespace platform {

// Shared objects carry no version resource.
std::optional<std::string> fileVersion(const std::string&) { return std::nullopt; }

void* loadLibrary(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare file name; a user means the file here.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded afterwards.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown dlopen failure";
    }
    return library;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void unloadLibrary(void* library) { dlclose(library); }

void* allocateLow(size_t bytes) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
    flags |= MAP_32BIT;
#endif
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return memory == MAP_FAILED ? nullptr : memory;
}

// `bytes` must be the size given to allocateLow, since munmap frees by length.
void freeLow(void* memory, size_t bytes) {
    if (memory != nullptr) munmap(memory, bytes);
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// The starting point is arbitrary, so only differences between two readings mean anything.
double monotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace platform
}  // namespace tqhost
