// The verbs of tqhost, one source file each (verb_*.cpp). Each takes the
// command line after the tool's name, the verb first, and has already been
// spared --help and --version (cli.cpp answers those from `usage`).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/engine/library.h"
#include "host/engine/pin_table.h"

namespace tqhost {

// A command line the verb cannot take; answered with the verb's usage.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

// Loads the pack in a child first (isolation.h); a HostError with the
// child's one-line reason when that fails.
void requireLoadable(const std::string& path);

struct Verb {
    const char* name;
    const char* usage;  // the verb's --help text
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

int listVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int pinsVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int validateVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The verbs that show what a module does: audio files through a DSP half, one
// input stepped over a range (CSV, SVG), the module reference.
int renderVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int sweepVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int docVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kListUsage;
extern const char* const kPinsUsage;
extern const char* const kRunUsage;
extern const char* const kValidateUsage;
extern const char* const kRenderUsage;
extern const char* const kSweepUsage;
extern const char* const kDocUsage;

// The arguments without the verb, split into words and --options; an
// unknown option is a usage error for the verb.
struct VerbArgs {
    std::vector<std::string> words;
    std::vector<std::string> flags;  // the options given, each one of those allowed
    bool has(const std::string& flag) const;
};
VerbArgs splitVerbArgs(const std::vector<std::string>& args, const std::vector<std::string>& allowed);

// Prints the table with every column but the last padded to its widest cell.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows);

}  // namespace tqhost
