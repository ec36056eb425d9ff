// A pack is first loaded by a child process of the tool, so that a file that
// is no pack, or a pack that crashes while it is asked for its catalogue,
// ends in a one-line message instead of a dead tool.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tqhost {

// Hidden first argument that starts the tool as a child of itself.
constexpr const char* kChildFlag = "--child";

struct ProbedModule {
    uint32_t index = 0;
    std::string id;    // escaped for one line
    std::string name;  // escaped for one line
    // Empty when the half could be created and closed (only asked for with `halves`).
    std::string dspProblem, guiProblem;
};

struct Probe {
    bool loaded = false;
    std::string problem;  // one line, when not loaded
    std::vector<ProbedModule> modules;
};

// Loads the pack in a child and reads its catalogue; with `halves` the child
// also creates and closes both halves of every module.
Probe probeLibrary(const std::string& path, bool halves);

// The child's side of probeLibrary.
int probeChild(const std::string& path, bool halves, std::ostream& out, std::ostream& err);

// How long a child may go without progress before it is taken as hung.
constexpr int kDefaultTimeoutMs = 10000;

// The fields of a line of a child's output, split at its tabs.
std::vector<std::string> tabFields(const std::string& line);

// The first and last lines of a child's output (at most `count`), on one line, for a report.
std::string lastLines(const std::string& output, size_t count);

}  // namespace tqhost
