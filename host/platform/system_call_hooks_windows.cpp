// The system's waiting, locking, sleeping, file, console and thread functions
// that a pack DLL imports (from KERNEL32 or the C run-time DLL) are pointed
// at wrappers that count the call for the thread's counting window
// (heap_counter.h) and go on to the original. Reading a clock is allowed and
// not watched. Only the pack's own imports pass through them.
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "host/platform/heap_counter.h"
#include "host/platform/import_table_windows.h"
#include "host/platform/platform.h"

namespace tqhost {

namespace {

using platform::ImportHook;

extern ImportHook g_watched[];

// The wrapper of g_watched[I], in the calling convention of its function.
template <int I, class Result, class... Args>
Result WINAPI watchedStdcall(Args... args) {
    heap::countSystemCall(g_watched[I].name);
    return reinterpret_cast<Result(WINAPI*)(Args...)>(g_watched[I].original)(args...);
}
template <int I, class Result, class... Args>
Result __cdecl watchedCdecl(Args... args) {
    heap::countSystemCall(g_watched[I].name);
    return reinterpret_cast<Result(__cdecl*)(Args...)>(g_watched[I].original)(args...);
}

// The variadic ones go on as the run-time's vprintf and vfprintf.
int __cdecl watchedPrintf(const char* format, ...) {
    heap::countSystemCall("printf");
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vprintf(format, arguments);
    va_end(arguments);
    return written;
}
int __cdecl watchedFprintf(FILE* file, const char* format, ...) {
    heap::countSystemCall("fprintf");
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(file, format, arguments);
    va_end(arguments);
    return written;
}

// Each use is the next row of g_watched, so its wrapper's index is the row's.
constexpr int kFirstRow = __COUNTER__ + 1;
#define TQ_STDCALL(NAME, RESULT, ...) \
    {#NAME, reinterpret_cast<void*>(&watchedStdcall<__COUNTER__ - kFirstRow, RESULT __VA_OPT__(, ) __VA_ARGS__>), nullptr}
#define TQ_CDECL_CALL(NAME, RESULT, ...) \
    {#NAME, reinterpret_cast<void*>(&watchedCdecl<__COUNTER__ - kFirstRow, RESULT __VA_OPT__(, ) __VA_ARGS__>), nullptr}

ImportHook g_watched[] = {
    // sleeping and waiting
    TQ_STDCALL(Sleep, void, DWORD),
    TQ_STDCALL(SleepEx, DWORD, DWORD, BOOL),
    TQ_STDCALL(WaitForSingleObject, DWORD, HANDLE, DWORD),
    TQ_STDCALL(WaitForSingleObjectEx, DWORD, HANDLE, DWORD, BOOL),
    TQ_STDCALL(WaitForMultipleObjects, DWORD, DWORD, const HANDLE*, BOOL, DWORD),
    TQ_STDCALL(WaitForMultipleObjectsEx, DWORD, DWORD, const HANDLE*, BOOL, DWORD, BOOL),
    TQ_STDCALL(SleepConditionVariableCS, BOOL, PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD),
    TQ_STDCALL(SleepConditionVariableSRW, BOOL, PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG),
    // locking
    TQ_STDCALL(EnterCriticalSection, void, LPCRITICAL_SECTION),
    TQ_STDCALL(AcquireSRWLockExclusive, void, PSRWLOCK),
    TQ_STDCALL(AcquireSRWLockShared, void, PSRWLOCK),
    // threads
    TQ_STDCALL(SwitchToThread, BOOL),
    TQ_STDCALL(CreateThread, HANDLE, LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD),
    TQ_CDECL_CALL(_beginthreadex, uintptr_t, void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*),
    // files and the console
    TQ_STDCALL(CreateFileA, HANDLE, LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE),
    TQ_STDCALL(CreateFileW, HANDLE, LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE),
    TQ_STDCALL(ReadFile, BOOL, HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED),
    TQ_STDCALL(WriteFile, BOOL, HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED),
    TQ_STDCALL(WriteConsoleA, BOOL, HANDLE, const VOID*, DWORD, LPDWORD, LPVOID),
    TQ_STDCALL(WriteConsoleW, BOOL, HANDLE, const VOID*, DWORD, LPDWORD, LPVOID),
    TQ_STDCALL(OutputDebugStringA, void, LPCSTR),
    TQ_CDECL_CALL(fopen, FILE*, const char*, const char*),
    TQ_CDECL_CALL(fclose, int, FILE*),
    TQ_CDECL_CALL(fread, size_t, void*, size_t, size_t, FILE*),
    TQ_CDECL_CALL(fwrite, size_t, const void*, size_t, size_t, FILE*),
    TQ_CDECL_CALL(fputs, int, const char*, FILE*),
    TQ_CDECL_CALL(fputc, int, int, FILE*),
    TQ_CDECL_CALL(puts, int, const char*),
    TQ_CDECL_CALL(fflush, int, FILE*),
    TQ_CDECL_CALL(vfprintf, int, FILE*, const char*, va_list),
    TQ_CDECL_CALL(vprintf, int, const char*, va_list),
    TQ_CDECL_CALL(_read, int, int, void*, unsigned),
    TQ_CDECL_CALL(_write, int, int, const void*, unsigned),
    TQ_CDECL_CALL(_close, int, int),
    {"printf", reinterpret_cast<void*>(&watchedPrintf), nullptr},
    {"fprintf", reinterpret_cast<void*>(&watchedFprintf), nullptr},
};

}  // namespace

bool platform::installSystemCallHooks(void* library) {
    for (ImportHook& hook : g_watched) platform::patchImport(library, hook);
    return true;
}

}  // namespace tqhost
