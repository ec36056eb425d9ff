// Shared by the host's tests: where the fixture packs are.
#pragma once

#include <string>

#include "host/platform/platform.h"

namespace tqhost::testing {

inline std::string binaryFile(const std::string& name) { return executableDirectory() + "/" + name; }
inline std::string fixturePack() { return binaryFile("tq_host_fixture.sem"); }

// Module indexes in the fixture pack.
constexpr uint32_t kEngine = 0;  // DSP side: every datatype, events, sleep, heap calls
constexpr uint32_t kPanel = 1;   // GUI side: derived writes, feedback, ticks, texts

}  // namespace tqhost::testing
