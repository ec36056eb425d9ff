// Loading, low memory and child processes on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/base/output_file.h"
#include "host/platform/platform.h"

namespace tqhost {

// Runs child processes with captured output, ends faulting processes with a readable trace, and
// wraps the Windows loader, version resources and page allocation. The two sides of a fault meet
// here: in a child, endOnFault ends the process with the exception code as its exit status, and in
// the parent runChild recognises such a code and names it through the same exceptionName. runChild
// reads each pipe on its own thread and shares only the time of the last progress with them.
std::string executableDirectory() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // On truncation the call returns the buffer size, so a length of MAX_PATH means an incomplete
    // path and is treated as a failure.
    if (length == 0 || length >= MAX_PATH) return ".";
    std::string file(path, length);
    size_t separator = file.find_last_of("\\/");
    return separator == std::string::npos ? "." : file.substr(0, separator);
}

namespace platform {
// The system's text for an error code, with the file put in for its placeholder.
std::string systemMessage(unsigned long code, const std::string& file);
}  // namespace platform

namespace {

// One argument as the C run-time's command-line parser reads it back.
std::string quotedArgument(const std::string& arg) {
    // An empty argument has to be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so they are held back until the next
        // character is known. One backslash before a quote becomes 2 * 1 + 1 = 3 and then the
        // quote; one before a letter stays one.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + '"';
}

// Returns an empty text for a code it does not list; runChild then prints the number alone.
std::string exceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    }
    return "";
}

LONG WINAPI endOnFault(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    std::fprintf(stderr, "tqhost: unhandled exception 0x%08lX %s at %p\n", static_cast<unsigned long>(code),
                 exceptionName(code).c_str(), info->ExceptionRecord->ExceptionAddress);
    // TerminateProcess does not flush the C run-time's buffers, so the line has to be pushed out
    // first.
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Only system faults (access violation, illegal instruction, ...), not the
// exceptions a library raises for itself (their codes have the customer bit).
LONG WINAPI endOnSystemFault(EXCEPTION_POINTERS* info) {
    // Compares the top three bits: 0xC0000005 gives 0xC0000000 and ends the process, while a C++
    // exception, 0xE06D7363, gives 0xE0000000 and is passed on to its own handlers.
    if ((info->ExceptionRecord->ExceptionCode & 0xE0000000) != 0xC0000000) return EXCEPTION_CONTINUE_SEARCH;
    return endOnFault(info);
}

// The job that every child of this process starts in. Its only handle
// closes when this process ends, however it ends, and that ends the children
// it left running (and theirs), so that none lives on holding what it has
// open. Null where the system has none to give.
HANDLE childrenJob() {
    static const HANDLE job = [] {
        HANDLE job = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job != nullptr &&
            !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(job);
            job = nullptr;
        }
        return job;
    }();
    return job;
}

struct ChildStart {
    bool created = false;
    DWORD error = 0;  // when not created
    PROCESS_INFORMATION process{};
};

// Starts the program in the children's job, with the standard handles given
// (inheritable ones; no input when `input` is invalid) and no other handle
// of this process: the inherited handles are listed, so that a child never
// holds a pipe or file made inheritable for something else (by this process,
// or by another of its threads for another child). Where the system cannot
// start a child in a job, it starts outside one.
ChildStart startChild(const std::string& program, std::string& commandLine, HANDLE input, HANDLE output,
                      HANDLE error) {
    HANDLE inherited[3] = {output, error, input};
    const DWORD inheritedCount = input == INVALID_HANDLE_VALUE ? 2 : 3;
    auto create = [&](HANDLE job) {
        ChildStart start;
        SIZE_T listSize = 0;
        InitializeProcThreadAttributeList(nullptr, 2, 0, &listSize);
        std::vector<char> listMemory(listSize);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
        if (!InitializeProcThreadAttributeList(list, 2, 0, &listSize)) {
            start.error = GetLastError();
            return start;
        }
        STARTUPINFOEXA startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input == INVALID_HANDLE_VALUE ? nullptr : input;
        startup.StartupInfo.hStdOutput = output;
        startup.StartupInfo.hStdError = error;
        startup.lpAttributeList = list;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      inheritedCount * sizeof(HANDLE), nullptr, nullptr) &&
            (job == nullptr ||
             UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job, nullptr, nullptr)))
            start.created = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                           EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                                           &start.process) != 0;
        if (!start.created) start.error = GetLastError();
        DeleteProcThreadAttributeList(list);
        return start;
    };
    const HANDLE job = childrenJob();
    ChildStart start = create(job);
    if (!start.created && job != nullptr) start = create(nullptr);
    return start;
}

}  // namespace

ChildRun runChild(const std::vector<std::string>& args, int timeoutMs, std::string_view progressMark) {
    ChildRun run;
    std::string commandLine;
    for (const std::string& arg : args) {
        if (!commandLine.empty()) commandLine += ' ';
        commandLine += quotedArgument(arg);
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inheritable, 0)) {
        run.ending = "cannot create a pipe";
        return run;
    }
    if (!CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        run.ending = "cannot create a pipe";
        return run;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    const HANDLE noInput =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
    const ChildStart start = startChild(args[0], commandLine, noInput, outWrite, errWrite);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (noInput != INVALID_HANDLE_VALUE) CloseHandle(noInput);
    if (!start.created) {
        run.ending = "cannot start " + args[0] + ": " + platform::systemMessage(start.error, args[0]);
        CloseHandle(outRead);
        CloseHandle(errRead);
        return run;
    }
    run.started = true;
    const PROCESS_INFORMATION& process = start.process;
    CloseHandle(process.hThread);

    // One reader per pipe; the progress mark is looked for in standard output.
    using Clock = std::chrono::steady_clock;
    std::atomic<long long> lastProgress{Clock::now().time_since_epoch().count()};
    auto drain = [&](HANDLE pipe, std::string& sink, bool watch) {
        size_t scanned = 0;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            sink.append(buffer, got);
            if (watch && gainedMarkedLine(sink, scanned, progressMark))
                lastProgress = Clock::now().time_since_epoch().count();
        }
    };
    std::thread outReader(drain, outRead, std::ref(run.out), true);
    std::thread errReader(drain, errRead, std::ref(run.err), false);
    while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
        const auto quiet = Clock::now() - Clock::time_point(Clock::duration(lastProgress.load()));
        if (quiet > std::chrono::milliseconds(timeoutMs)) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            run.timedOut = true;
        }
    }
    outReader.join();
    errReader.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (run.timedOut) {
        run.ending = "killed after " + std::to_string(timeoutMs) + " ms without progress";
    } else if (code >= 0xC0000000u) {
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        const std::string name = exceptionName(code);
        run.ending = name.empty() ? text : std::string(text) + " (" + name + ")";
    } else {
        run.exited = true;
        run.exitCode = static_cast<int>(code);
        run.ending = "exit status " + std::to_string(code);
    }
    return run;
}

void prepareForFaults() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // This filter sees only exceptions that no handler took, so a library may still catch its own.
    SetUnhandledExceptionFilter(&endOnFault);
    // The parent reads lines; text mode would end each with a carriage return.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

namespace platform {

std::string systemMessage(unsigned long code, const std::string& file) {
    std::string message = systemReason(static_cast<int>(code));
    // Some messages name the file with a placeholder ("%1 is not a valid Win32 application").
    for (size_t at = 0; (at = message.find("%1", at)) != std::string::npos; at += file.size())
        message.replace(at, 2, file);
    return message;
}

void* loadLibrary(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) error = systemMessage(GetLastError(), path);
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// The loader catches a fault in a library's static destructors or DllMain
// while FreeLibrary runs them, and the fault would go unseen; the process
// ends on it instead, as it does on other platforms.
void unloadLibrary(void* library) {
    // The 1 puts the handler ahead of other vectored handlers. Vectored handlers run before
    // frame-based ones, and so before the loader's own; it is removed right after FreeLibrary so
    // that it covers that call alone.
    void* const handler = AddVectoredExceptionHandler(1, &endOnSystemFault);
    FreeLibrary(static_cast<HMODULE>(library));
    RemoveVectoredExceptionHandler(handler);
}

std::optional<std::string> fileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 is how a file without a version resource shows itself.
    if (size == 0) return std::nullopt;
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // "\\" asks for the root block. `info` points into `data`, so the buffer must live until the
    // numbers have been read.
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || length < sizeof *info)
        return std::nullopt;
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

void* allocateLow(size_t bytes) {
    // Freshly committed pages are zeroed by the system, so nothing is cleared here.
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void freeLow(void* memory, size_t) {
    // MEM_RELEASE frees the whole reservation and demands a size of 0, which is why the caller's
    // size goes unused.
    if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

double monotonicSeconds() {
    static const double perSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perSecond;
}

}  // namespace platform
}  // namespace tqhost
