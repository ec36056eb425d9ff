// The built pack, loaded once per test program by our host from the folder
// that holds the test executable.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/engine/library.h"
#include "host/platform/platform.h"

inline const tqhost::Library& pack() {
    static const tqhost::Library library(tqhost::executableDirectory() + "/" TQ_PACK_FILE);
    return library;
}

inline uint32_t moduleIndex(const char* id) { return pack().module(id).index; }

// Whether the DSP calls made so far (all but DM_OPEN and DM_CLOSE) allocated
// nothing. Sanitizer builds own malloc, so there the host counts nothing.
inline ::testing::AssertionResult allocatesNothingAtRuntime(const tqhost::DspInstance& dsp) {
#ifdef TQ_SANITIZE
    return ::testing::AssertionSuccess() << "heap calls are not counted in sanitizer builds";
#else
    if (!dsp.heapCountingAvailable()) return ::testing::AssertionFailure() << "the host cannot count heap calls";
    const tqhost::HeapCounts heap = dsp.runtimeHeap();
    if (heap.allocations == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << heap.allocations << " heap allocations during DSP calls";
#endif
}

namespace tqhost {

inline std::string echoName(Echo echo) { return echoIdentifier(echo); }

inline void PrintTo(Echo echo, std::ostream* out) { *out << echoName(echo); }

}  // namespace tqhost
