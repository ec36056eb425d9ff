// The verbs of tqhost, one source file each (verb_*.cpp). Each declares its
// options; cli.cpp reads the command line by them and answers --help and
// --version from `usage` before the verb runs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "host/engine/library.h"
#include "host/engine/pin_table.h"
#include "host/tool/verb_options.h"
#include "host/validate/isolation.h"

namespace tqhost {

// A command line the verb cannot take; answered with the verb's usage.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

// Loads the pack in a child first, with `halves` also making both halves of
// every module (probeLibrary); a HostError with the child's one-line reason
// when the pack cannot be loaded.
Probe requireLoadable(const std::string& path, bool halves = false);

struct Verb {
    const char* name;
    const char* usage;  // the verb's --help text
    std::span<const OptionSpec> options;
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
    const char* synopsis;  // its line in the tool's usage: "FORM\tWHAT IT DOES"
};

extern const Verb kListVerb;
extern const Verb kPinsVerb;
extern const Verb kRunVerb;
extern const Verb kValidateVerb;
// The verbs that show what a module does: audio files through a DSP half, one
// input stepped over a range (CSV, SVG), the module reference.
extern const Verb kRenderVerb;
extern const Verb kSweepVerb;
extern const Verb kDocVerb;

// Every verb, in the order of the tool's usage, which is made from their synopses.
std::span<const Verb* const> allVerbs();

// Prints the table with every column but the last padded to its widest cell.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows);

}  // namespace tqhost
