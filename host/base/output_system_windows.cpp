// The output files' system calls on Windows. Staging files are opened with
// FILE_SHARE_DELETE, so that a console break can remove them while they are
// still open.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/base/output_system.h"

namespace tqhost::output_system {

namespace {

HANDLE handleOf(Handle file) { return reinterpret_cast<HANDLE>(file); }

int failure() {
    const DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool (*g_cleanup)() = nullptr;

BOOL WINAPI interrupted(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    if (g_cleanup == nullptr || g_cleanup()) endInterrupted();
    return TRUE;  // the process ends once the files being put in place are
}

// The path the open file has after every link on the way ("\\?\C:\x" as C:\x);
// none for a device.
std::string finalPath(HANDLE file) {
    char path[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(file, path, sizeof path, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof path) return "";
    std::string final(path, length);
    if (final.rfind("\\\\?\\UNC\\", 0) == 0) return "\\" + final.substr(7);
    if (final.rfind("\\\\?\\", 0) == 0) return final.substr(4);
    return final;
}

}  // namespace

Target inspect(const std::string& path) {
    Target target{Kind::missing, path, 0};
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        target.kind = Kind::folder;
        return target;
    }
    // Devices (NUL, CON) have no attributes of their own: ask the opened file
    // what it is. Opening follows a symbolic link to what it points to.
    const HANDLE file =
        CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (attributes != INVALID_FILE_ATTRIBUTES) target.kind = Kind::regular;
        else if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) target.error = static_cast<int>(why);
        return target;
    }
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_DISK) {
        const std::string final = finalPath(file);
        if (!final.empty()) target.path = final;
    }
    CloseHandle(file);
    target.kind = type == FILE_TYPE_DISK ? Kind::regular
                  : type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? Kind::stream
                                                                     : Kind::other;
    return target;
}

int createNew(const std::string& path, Handle& file) {
    const HANDLE created = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? kNameTaken : failure();
    file = reinterpret_cast<Handle>(created);
    return 0;
}

void keepPermissions(Handle, const std::string&) {}  // a new file's rights come from its folder

int openStream(const std::string& path, Handle& file) {
    const HANDLE opened = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return failure();
    file = reinterpret_cast<Handle>(opened);
    return 0;
}

int writeAll(Handle file, const char* data, size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handleOf(file), data, chunk, &written, nullptr) || written == 0) return failure();
        data += written;
        size -= written;
    }
    return 0;
}

int readSome(Handle file, char* data, size_t size, size_t& read) {
    DWORD got = 0;
    if (!ReadFile(handleOf(file), data, static_cast<DWORD>(size), &got, nullptr)) return failure();
    read = got;
    return 0;
}

int seekTo(Handle file, int64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN) ? 0 : failure();
}

int position(Handle file, int64_t& offset) {
    LARGE_INTEGER none, at;
    none.QuadPart = 0;
    if (!SetFilePointerEx(handleOf(file), none, &at, FILE_CURRENT)) return failure();
    offset = at.QuadPart;
    return 0;
}

int closeFile(Handle file) { return CloseHandle(handleOf(file)) ? 0 : failure(); }

int renameOver(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : failure();
}

void removeFile(const char* path) { DeleteFileA(path); }

// An open file would only be marked for deletion, which Wine forgets when the
// process is terminated.
void removeOnInterrupt(const char* path, Handle file) {
    if (file != kNoHandle) CloseHandle(handleOf(file));
    DeleteFileA(path);
}

int writeFault() { return ERROR_WRITE_FAULT; }

std::string temporaryFolder() {
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : ".";
}

unsigned long processId() { return GetCurrentProcessId(); }

void binaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

void onInterrupt(bool (*cleanup)()) {
    g_cleanup = cleanup;
    SetConsoleCtrlHandler(interrupted, TRUE);
}

// The break arrives on a thread of its own while the others may be inside a
// pack: the process ends at once, without running anyone's exit code.
void endInterrupted() { TerminateProcess(GetCurrentProcess(), 130); for (;;) Sleep(INFINITE); }

}  // namespace tqhost::output_system

namespace tqhost {

std::string systemReason(int error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

void clearStreamFailure() {
    errno = 0;
    SetLastError(0);
}

// The C run-time library does not always set errno for a failed WriteFile.
std::string streamFailureReason() {
    if (errno != 0) return std::strerror(errno);
    const DWORD error = GetLastError();
    return error != 0 ? systemReason(static_cast<int>(error)) : "";
}

}  // namespace tqhost
