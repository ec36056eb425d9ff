// The one policy for a broken contract of the host or of a module's own code:
// report the condition and where it was checked, then stop the process.
#pragma once

namespace tq {

// Writes "SOURCE(LINE): fatal assertion failed: CONDITION" to standard error
// (on Windows also to the debugger output) and aborts.
[[noreturn]] void fatalAssertion(const char* condition, const char* source, int line) noexcept;

}  // namespace tq
