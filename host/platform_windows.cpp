// Loading and low memory on Windows.
#include <windows.h>

#include "host/platform.h"

namespace tqhost {

// Wraps the Windows loader, thread identity and page allocation for the host, and finds the folder
// of the running executable. Handles are passed as plain pointers and cast back on use, and a
// failed load leaves its reason as text in the caller's `error`.
std::string executableDirectory() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A truncated path is reported as the full buffer size, so that length counts as a failure.
    if (length == 0 || length >= MAX_PATH) return ".";
    std::string file(path, length);
    size_t separator = file.find_last_of("\\/");
    return separator == std::string::npos ? "." : file.substr(0, separator);
}

namespace platform {

namespace {

// Must run straight after the failed call, since another system call may replace the thread's
// error code.
std::string lastErrorText() {
    DWORD code = GetLastError();
    char* text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

void* loadLibrary(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) error = lastErrorText();
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

uintptr_t currentThreadId() { return GetCurrentThreadId(); }

void* allocateLow(size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void freeLow(void* memory, size_t) {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace platform
}  // namespace tqhost
