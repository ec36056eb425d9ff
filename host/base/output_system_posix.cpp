// The output files' system calls on Linux.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/base/output_system.h"

namespace tqhost::output_system {

namespace {

Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return Kind::regular;
    if (S_ISDIR(mode)) return Kind::folder;
    if (S_ISCHR(mode) || S_ISFIFO(mode)) return Kind::stream;
    return Kind::other;
}

// Callers read 0 as success, so an errno of 0 is reported as EIO.
int failure() { return errno != 0 ? errno : EIO; }

bool (*g_cleanup)() = nullptr;

// Runs as the signal handler, hence _exit: exit() would run atexit handlers and flush stdio, which
// is not async-signal-safe. When the cleanup returns false, the handler returns and the process
// carries on.
void interrupted(int) {
    if (g_cleanup == nullptr || g_cleanup()) _exit(130);
}

}  // namespace

Target inspect(const std::string& path) {
    Target target{Kind::missing, path, 0};
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (lstat(target.path.c_str(), &status) != 0) {
            // ENOENT is no error here: the kind stays missing. After a dangling link, target.path
            // is already the name it leads to, not the link's own.
            if (errno != ENOENT) target.error = failure();
            return target;
        }
        if (!S_ISLNK(status.st_mode)) {
            target.kind = kindOf(status.st_mode);
            return target;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(target.path, error);
        if (error) {
            target.error = error.value();
            return target;
        }
        // A relative link counts from the folder that holds it: /a/b leading to ../c becomes
        // /a/../c. An absolute link replaces the whole path, since operator/ then drops its left
        // side.
        target.path = (std::filesystem::path(target.path).parent_path() / link).string();
    }
    // Links that lead in a circle end here after 40 looks.
    target.error = ELOOP;
    return target;
}

int createNew(const std::string& path, Handle& file) {
    // O_EXCL makes the check for an existing name and the creation one step, so two processes
    // cannot both get the same file.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return errno == EEXIST ? kNameTaken : failure();
    file = descriptor;
    return 0;
}

void keepPermissions(Handle file, const std::string& replaced) {
    struct stat status {};
    // The mask drops the file type bits. fchmod is not subject to the umask, which open applied to
    // 0666; if either call fails, the file keeps the mode it was created with.
    if (stat(replaced.c_str(), &status) == 0) fchmod(static_cast<int>(file), status.st_mode & 07777);
}

int openStream(const std::string& path, Handle& file) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // no O_TRUNC, no O_CREAT: it is written as it is
    if (descriptor < 0) return failure();
    file = descriptor;
    return 0;
}

int writeAll(Handle file, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(static_cast<int>(file), data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return failure();
        // write may take only a part: when 60 of 100 bytes go out, the next round starts 60
        // further on with 40 left.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int readSome(Handle file, char* data, size_t size, size_t& read) {
    ssize_t got;
    do got = ::read(static_cast<int>(file), data, size);
    while (got < 0 && errno == EINTR);
    if (got < 0) return failure();
    // May be less than `size`; 0 means the end of the file.
    read = static_cast<size_t>(got);
    return 0;
}

int seekTo(Handle file, int64_t offset) {
    return lseek64(static_cast<int>(file), offset, SEEK_SET) < 0 ? failure() : 0;
}

int position(Handle file, int64_t& offset) {
    offset = lseek64(static_cast<int>(file), 0, SEEK_CUR);
    return offset < 0 ? failure() : 0;
}

// Linux has released the descriptor even when close reports EINTR, so that counts as closed; a
// second close could hit a descriptor another thread has just opened.
int closeFile(Handle file) { return close(static_cast<int>(file)) != 0 && errno != EINTR ? failure() : 0; }

int renameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) != 0 ? failure() : 0;
}

void removeFile(const char* path) { unlink(path); }

void removeOnInterrupt(const char* path, Handle) { unlink(path); }

int writeFault() { return EIO; }

std::string temporaryFolder() {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
    return folder.empty() ? "/tmp" : folder.string();
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

void binaryStandardOutput() {}

void onInterrupt(bool (*cleanup)()) {
    g_cleanup = cleanup;
    struct sigaction action {};
    action.sa_handler = interrupted;
    sigemptyset(&action.sa_mask);
    // Both signals are blocked while the handler runs, so a SIGTERM cannot break into a cleanup
    // that a SIGINT began.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        // Ignored from the start (nohup, a background job of a shell): it stays so.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

void endInterrupted() { _exit(130); }

}  // namespace tqhost::output_system

namespace tqhost {

std::string systemReason(int error) { return std::strerror(error); }

void clearStreamFailure() { errno = 0; }

std::string streamFailureReason() { return errno != 0 ? std::strerror(errno) : ""; }

}  // namespace tqhost
