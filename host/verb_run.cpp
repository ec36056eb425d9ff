// tqhost run LIB SCENARIO...: plays each scenario against the pack.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "host/library.h"
#include "host/script.h"
#include "host/verbs.h"

namespace tqhost {

const char* const kRunUsage =
    "usage: tqhost run LIB SCENARIO...\n"
    "  Plays each scenario file against the pack and reports its expectations; with several, a last\n"
    "  line counts them. A scenario that cannot be read, or stops at a line it cannot carry out, is an\n"
    "  error for that scenario only. The language: docs/scenarios.md.\n"
    "exit codes: 0 every expectation held, 1 one failed, 2 usage, load or scenario error\n";

// The first word is the pack, the rest are scenarios, played in order against one loaded library.
// An error in one scenario does not keep the next from running.
int runVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const VerbArgs split = splitVerbArgs(args, false);
    if (split.words.size() < 2) throw UsageError("give a pack and at least one scenario");
    requireLoadable(split.words[0]);
    const Library library(split.words[0]);
    int worst = kExitOk;
    int counts[3] = {0, 0, 0};  // by exit code
    for (size_t i = 1; i < split.words.size(); ++i) {
        const std::string& name = split.words[i];
        // Stands for the two branches below that only print a message, so an unopened scenario
        // counts as an error.
        int result = kExitUsage;
        std::error_code ignored;
        std::ifstream script;
        // Tested first because opening a directory as a stream can succeed on Linux. If the query
        // itself fails it gives false, and the open then decides.
        if (std::filesystem::is_directory(name, ignored)) {
            err << "tqhost: " << name << " is a directory, not a scenario\n";
        } else if (script.open(name), !script) {
            err << "tqhost: cannot open scenario " << name << '\n';
        } else {
            result = runScript(library, script, name, out, err);
        }
        ++counts[result];
        // The codes rise with severity, so results 0, 2 and 1 make the verb return 2.
        worst = std::max(worst, result);
    }
    if (split.words.size() > 2)
        out << split.words.size() - 1 << " scenarios: " << counts[kExitOk] << " passed, "
            << counts[kExitExpectationFailed] << " failed, " << counts[kExitUsage] << " stopped by an error\n";
    return worst;
}

}  // namespace tqhost
