// Shared by the host's tests: where the fixture packs are.
#pragma once

#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace tqhost::testing {

inline std::string binaryFile(const std::string& name) { return executableDirectory() + "/" + name; }
inline std::string fixturePack() { return binaryFile("tq_host_fixture.sem"); }

// This test program, to start again as a child that runs one test.
inline std::string testProgram() {
#ifdef _WIN32
    return binaryFile("tq_tests.exe");
#else
    return binaryFile("tq_tests");
#endif
}
inline std::vector<std::string> testProgramRunning(const std::string& test) {
    return {testProgram(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + test};
}

// Module indexes in the fixture pack.
constexpr uint32_t kEngine = 0;  // DSP side: every datatype, events, sleep, heap calls
constexpr uint32_t kPanel = 1;   // GUI side: derived writes, feedback, ticks, texts

}  // namespace tqhost::testing
