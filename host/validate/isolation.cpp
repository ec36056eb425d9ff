/*
 * Probes a pack in a child process, so that a pack that crashes or hangs takes down the child and
 * not the tool that asked. probeLibrary starts the tool again and probeChild does the loading,
 * writing marked, tab-separated lines. The parent rebuilds a Probe from those lines, the exit code
 * and the error output. Both sides rely on the same marks and field order, so a change to a line's
 * layout has to be made in both.
 */
#include "host/validate/isolation.h"

#include <ostream>
#include <sstream>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/platform/platform.h"
#include "host/base/exit_code.h"
#include "host/base/text.h"

namespace tqhost {

namespace {

// Each mark ends in its tab, so tabFields yields the mark as field 0 and the module's index as
// field 1. The leading '@' is what lastLines filters on.
constexpr const char* kModuleMark = "@tq-module\t";
constexpr const char* kHalvesMark = "@tq-halves\t";

// An empty result means the half was made and closed; an exception from either step becomes the
// problem text, kept to one line because it is written as a field of one.
template <class Half>
std::string tryHalf(const Library& library, uint32_t index) {
    try {
        Half half(library, index);
        half.close();
        return "";
    } catch (const std::exception& error) {
        return oneLine(error.what());
    }
}

}  // namespace

// An empty last field is dropped: a halves line for module 0 with no problems gives three parts,
// not four, hence the size checks in probeLibrary.
std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
    return parts;
}

std::string lastLines(const std::string& output, size_t count) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '@') lines.push_back(oneLine(line));
    }
    // A long report keeps its head, which names the fault, and its tail.
    if (lines.size() > count) {
        // With count 3 and lines a to e, one line of the head and two of the tail stay: a | ... |
        // d | e.
        lines.erase(lines.begin() + static_cast<long>(count / 2), lines.end() - static_cast<long>(count - count / 2));
        lines.insert(lines.begin() + static_cast<long>(count / 2), "...");
    }
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : " | ") + line;
    return joined;
}

int probeChild(const std::string& path, bool halves, std::ostream& out, std::ostream& err) {
    try {
        const Library library(path);
        for (const ModuleInfo& module : library.modules())
            out << kModuleMark << module.index << '\t' << escapeText(module.id) << '\t' << escapeText(module.name)
                << '\n';
        // Flushed before any half is tried, so the catalogue reaches the parent even if a half
        // ends the process.
        out.flush();
        if (!halves) return kExitOk;
        for (const ModuleInfo& module : library.modules()) {
            // Both halves are tried before the line is begun: a half that ends the process
            // must not leave a partial line that reads as a success.
            const std::string dspProblem = tryHalf<DspInstance>(library, module.index);
            const std::string guiProblem = tryHalf<GuiInstance>(library, module.index);
            out << kHalvesMark << module.index << '\t' << dspProblem << '\t' << guiProblem << '\n';
            out.flush();
        }
        return kExitOk;
    } catch (const std::exception& error) {
        err << "tqhost: " << error.what() << '\n';
        return kExitUsage;
    }
}

Probe probeLibrary(const std::string& path, bool halves) {
    std::vector<std::string> args = {toolExecutable(), kChildFlag, "probe", path};
    if (halves) args.push_back("halves");
    const ChildRun run = runChild(args, kDefaultTimeoutMs, kHalvesMark);
    Probe probe;
    if (!run.started) {
        probe.problem = "cannot start the tool again to load the pack: " + run.ending;
        return probe;
    }
    if (run.exited && run.exitCode == kExitUsage) {
        // Output that is empty or only newlines gives npos + 1, which is 0, and so an empty
        // problem.
        probe.problem = oneLine(run.err.substr(0, run.err.find_last_not_of('\n') + 1));
        if (probe.problem.rfind("tqhost: ", 0) == 0) probe.problem.erase(0, 8);
        return probe;
    }
    std::vector<bool> tried;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> parts = tabFields(line);
        if (line.rfind(kModuleMark, 0) == 0 && parts.size() >= 4)
            probe.modules.push_back({static_cast<uint32_t>(std::stoul(parts[1])), parts[2], parts[3], "", ""});
        // Keeps one flag per module read so far, new ones false, before a halves line sets its
        // own.
        tried.resize(probe.modules.size());
        if (line.rfind(kHalvesMark, 0) == 0 && parts.size() >= 2) {
            const size_t index = std::stoul(parts[1]);
            if (index < probe.modules.size()) {
                probe.modules[index].dspProblem = parts.size() > 2 ? parts[2] : "";
                probe.modules[index].guiProblem = parts.size() > 3 ? parts[3] : "";
                tried[index] = true;
            }
        }
    }
    if (run.exited && run.exitCode == kExitOk) {
        probe.loaded = true;
        return probe;
    }
    const std::string tail = lastLines(run.err, 3);
    if (halves && !probe.modules.empty()) {
        // The catalogue was read; a half of the first untried module took the process down.
        probe.loaded = true;
        bool first = true;
        for (size_t i = 0; i < probe.modules.size(); ++i) {
            if (tried[i]) continue;
            // If only module 0 of three has a halves line, module 1 is blamed and module 2 is "not
            // tried". Both halves get the same text, since the line is written only after both.
            const std::string problem = first ? "creating it ended the process (" + run.ending + ")" : "not tried";
            probe.modules[i].dspProblem = probe.modules[i].guiProblem = problem;
            first = false;
        }
        return probe;
    }
    probe.problem = path + ": the pack " + (run.timedOut ? "hung" : "crashed") + " while " +
                    (probe.modules.empty() ? "being loaded" : "its modules were created") + " (" + run.ending + ")" +
                    (tail.empty() ? "" : "; last output: " + tail);
    return probe;
}

}  // namespace tqhost
