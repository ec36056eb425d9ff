/*
 * Turns an argument list into one verb and an exit code. runTool answers help, the child-process
 * modes and validate first; the other verbs pass an argument-count check and then share one
 * Library made from args[1]. The list and pins verbs collect rows of strings, header row included,
 * and hand them to printTable, while run feeds each script stream to runScript. A std::exception
 * thrown after the count check ends as one line on err and kExitUsage.
 */
#include "host/cli.h"

#include <algorithm>
#include <fstream>
#include <ostream>

#include "host/isolation.h"
#include "host/platform.h"
#include "host/script.h"
#include "host/verbs.h"

namespace tqhost {

namespace {

constexpr const char* kUsage =
    "usage: tqhost list LIB                 list the modules of a pack\n"
    "       tqhost pins LIB MODULE          show the pin table of a module (id or index)\n"
    "       tqhost run LIB SCRIPT...        run scenarios against a pack\n"
    "       tqhost validate LIB [options]   check every module of a pack (tqhost validate --help)\n"
    "exit codes: 0 ok, 1 an expectation failed, 2 usage, load or script error\n";

// Pads every column but the last to its widest cell.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            // Rows may differ in length. Since i climbs from 0, widths is at most one entry short
            // here, so a single push_back is enough.
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The gap is the missing width plus two: a 2-byte cell in a 5-byte column gets 5 - 2 +
            // 2 = 5 spaces. The last cell gets none, so lines carry no trailing padding.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    }
}

}  // namespace

void printCatalogue(const Library& library, std::ostream& out) {
    std::vector<std::vector<std::string>> rows = {{"INDEX", "ID", "NAME", "FLAGS1", "FLAGS2", "SDK", "ABOUT"}};
    for (const ModuleInfo& module : library.modules())
        rows.push_back({std::to_string(module.index), module.id, module.name, std::to_string(module.flags1),
                        std::to_string(module.flags2), std::to_string(module.sdkVersion), quotedText(module.about)});
    printTable(out, rows);
}

void printPins(const Library& library, const ModuleInfo& module, std::ostream& out) {
    const std::vector<PinInfo> pins = library.pinTable(module.index);
    const auto dspPins = std::count_if(pins.begin(), pins.end(), [](const PinInfo& pin) { return pin.isDspPin(); });
    out << module.id << " (index " << module.index << "): " << pins.size() << " pins, " << dspPins << " DSP pins\n";
    std::vector<std::vector<std::string>> rows = {
        {"INDEX", "NAME", "DIRECTION", "DATATYPE", "FLAGS", "DEFAULT", "LIST", "DSP"}};
    // A bare - means the pin has no such value. An empty default is still quoted and prints as "",
    // so the two stay distinguishable.
    for (const PinInfo& pin : pins)
        rows.push_back({std::to_string(pin.tableIndex), quotedText(pin.name), directionName(pin.direction),
                        datatypeName(pin.datatype), flagsText(pin.flags),
                        pin.defaultValue ? quotedText(*pin.defaultValue) : "-",
                        pin.listItems ? quotedText(*pin.listItems) : "-",
                        pin.isDspPin() ? std::to_string(pin.dspIndex) : "-"});
    printTable(out, rows);
}

int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return kExitOk;
    }
    const std::string verb = args.empty() ? "" : args[0];
    // Demanding three arguments guarantees that rest has at least one element, which makes rest[0]
    // valid below. An unknown mode falls through to the ordinary checks.
    if (verb == kChildFlag && args.size() >= 3) {
        prepareForFaults();
        const std::vector<std::string> rest(args.begin() + 2, args.end());
        if (args[1] == "probe") return probeChild(rest[0], rest.size() > 1 && rest[1] == "halves", out, err);
        if (args[1] == "validate") return validateChild(rest, out, err);
    }
    // Comes before the count check and passes args whole, verb included, so that "validate --help"
    // is not refused here.
    if (verb == "validate") return validateVerb(args, out, err);
    const bool fits = (verb == "list" && args.size() == 2) || (verb == "pins" && args.size() == 3) ||
                      (verb == "run" && args.size() >= 3);
    if (!fits) {
        err << kUsage;
        return kExitUsage;
    }
    try {
        const Library library(args[1]);
        if (verb == "list") {
            printCatalogue(library, out);
            return kExitOk;
        }
        if (verb == "pins") {
            printPins(library, library.module(args[2]), out);
            return kExitOk;
        }
        // std::max relies on the exit codes growing with severity: results 0, 1, 0 give 1, so a
        // later passing script does not hide an earlier failure.
        int worst = kExitOk;
        for (size_t i = 2; i < args.size(); ++i) {
            std::ifstream script(args[i]);
            if (!script) {
                // A script that cannot be opened ends the run at once; the scripts after it are
                // not run.
                err << "tqhost: cannot open scenario " << args[i] << '\n';
                return kExitUsage;
            }
            worst = std::max(worst, runScript(library, script, args[i], out, err));
        }
        return worst;
    } catch (const std::exception& failure) {
        err << "tqhost: " << failure.what() << '\n';
        return kExitUsage;
    }
}

}  // namespace tqhost
