// The few things the host needs from the operating system. Each platform has
// one file for loading (platform_posix.cpp, platform_windows.cpp) and one for
// the allocation hooks (heap_hooks_linux.cpp, heap_hooks_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqhost {

// The directory that holds the running executable, without a trailing separator.
std::string executableDirectory();

// The tool tqhost, which sits next to every executable of the build.
std::string toolExecutable();

// How a child process ended, and what it wrote.
struct ChildRun {
    std::string out;           // its standard output
    std::string err;           // its standard error
    bool started = false;      // false: it could not be started (see `ending`)
    bool exited = false;       // it returned from main or called exit
    int exitCode = 0;          // when exited
    bool timedOut = false;     // it was killed after the time-out
    std::string ending;        // "exit status 3", "signal 11 (Segmentation fault)", "killed after 10000 ms"
};

// Runs the program args[0] with the arguments args[1...], capturing both of
// its outputs; its standard input is empty, and it inherits no other file or
// handle of this process. It is killed when `timeoutMs` pass without
// progress: the clock starts again at every line of standard output that
// begins with `progressMark` (never, when the mark is empty). A child still
// running when this process ends, however it ends, is ended with it.
ChildRun runChild(const std::vector<std::string>& args, int timeoutMs, std::string_view progressMark);

// Prepares a child process of the tool for faults of the code it drives: on
// Windows, an unhandled exception ends the process at once with the exception
// code as its exit status and a line on standard error, instead of a dialog,
// and standard output writes bare line feeds.
void prepareForFaults();

// Whether the output gained, since `scanned`, a complete line that begins
// with `mark`; moves `scanned` to the start of the last incomplete line.
bool gainedMarkedLine(const std::string& out, size_t& scanned, std::string_view mark);

namespace platform {

// Loads a dynamic library with all symbols bound now and kept local.
// Returns null and sets `error` when the file cannot be loaded.
void* loadLibrary(const std::string& path, std::string& error);
void* findSymbol(void* library, const char* name);
void unloadLibrary(void* library);

// The file version of a file's version resource ("1.0.0.0"); none where the
// file has no such resource (Windows), or on platforms without them.
std::optional<std::string> fileVersion(const std::string& path);

// Zeroed memory below 2 GiB, so that its address survives the protocol's
// 32-bit results (HM_PIN_BUFFER, GH_GET_PIN_TEXT) in 64-bit tool builds too.
void* allocateLow(size_t bytes);
void freeLow(void* memory, size_t bytes);

// Makes the module's heap calls visible to the counter of heap_counter.h.
// Linux: the host's own malloc family already sees every call; nothing to do.
// Windows: patches the library's import address table. Returns whether the
// library's allocations can be counted.
bool installHeapHooks(void* library);
// Makes the module's calls of the system's waiting, locking, sleeping, file,
// console and thread functions visible to the same counter. Linux: the host
// defines them (system_call_hooks_linux.cpp). Windows: patches the library's
// imports of them. Returns whether they are watched.
bool installSystemCallHooks(void* library);

// A monotonic clock in seconds, for timing the module's calls: on Linux one
// the clock hook answers without looking at the module clock's state (which
// other threads may be changing), on Windows the performance counter.
double monotonicSeconds();

// Whether the process's standard error is a terminal (a person watching, not a pipe or file).
bool standardErrorIsTerminal();

}  // namespace platform
}  // namespace tqhost
