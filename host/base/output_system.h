// What output_file.cpp needs from the operating system (output_system_posix.cpp,
// output_system_windows.cpp). A file is a handle of the system's own (a file
// descriptor, a Windows HANDLE); a failure is the system's error code, which
// systemReason() words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqhost::output_system {

using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

enum class Kind {
    missing,  // nothing of that name yet
    regular,  // a file, replaced by a rename
    folder,
    stream,   // a character device or a FIFO, written as it is
    other,    // a block device, a socket: not written
};

struct Target {
    Kind kind = Kind::missing;
    std::string path;  // where a symbolic link leads; else the path given
    int error = 0;     // when the path could not be looked at
};

// What `path` is, after every symbolic link on the way to it.
Target inspect(const std::string& path);

// 0, or the system's error code (systemReason of output_file.h words it).
// createNew gives kNameTaken when something of that name exists.
constexpr int kNameTaken = -1;
int createNew(const std::string& path, Handle& file);
int openStream(const std::string& path, Handle& file);
// Gives the new file the permissions of the one it is to replace (POSIX).
void keepPermissions(Handle file, const std::string& replaced);
int writeAll(Handle file, const char* data, size_t size);
int readSome(Handle file, char* data, size_t size, size_t& read);
int seekTo(Handle file, int64_t offset);
int position(Handle file, int64_t& offset);
int closeFile(Handle file);
int renameOver(const std::string& from, const std::string& to);
void removeFile(const char* path);
// On an interrupt: removes a staging file that `file` (kNoHandle: none) may
// still hold open. Async-signal-safe on POSIX; Windows closes the handle
// first, which nothing uses afterwards since the process ends.
void removeOnInterrupt(const char* path, Handle file);

int writeFault();  // the code of a write that failed without one
std::string temporaryFolder();
unsigned long processId();
void binaryStandardOutput();

// Calls `cleanup` on SIGINT and SIGTERM (Windows: a console break), then ends
// the process with exit status 130 when it returns true. `cleanup` must be
// async-signal-safe.
void onInterrupt(bool (*cleanup)());
[[noreturn]] void endInterrupted();

}  // namespace tqhost::output_system
