// tqhost list LIB [--json]: the catalogue, and whether each module's halves can be made.
#include <ostream>

#include "host/validate/isolation.h"
#include "host/engine/library.h"
#include "host/platform/platform.h"
#include "host/base/exit_code.h"
#include "host/base/text.h"
#include "host/tool/json_text.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

// Prints a pack's catalogue as a table or, with --json, as one object, both built from the same
// two sources. list first gets a Probe from requireLoadable, then opens the pack as a Library; the
// probe supplies what went wrong with each half, the library everything else, and the two are
// joined by position. The Verb at the end ties the usage text, the options and list together for
// the caller.
const char* const kUsage =
    "usage: tqhost list LIB [--json]\n"
    "  The file version, where the file has a version resource, then the catalogue of the pack:\n"
    "  index, id, name, flag words, SDK version, about text, and HALVES:\n"
    "  \"ok\" when both halves of the module can be created and closed, otherwise which cannot.\n"
    "  --json   one JSON object: the file version (null without one) and an array of the modules, each\n"
    "           with the reason when a half cannot be created\n";

// An empty problem string means that half could be made. Past the first two tests exactly one is
// set, so an empty dspProblem leaves the GUI as the half that failed: "no GUI".
std::string halvesText(const ProbedModule& module) {
    if (module.dspProblem.empty() && module.guiProblem.empty()) return "ok";
    if (!module.dspProblem.empty() && !module.guiProblem.empty()) return "no DSP, no GUI";
    return module.dspProblem.empty() ? "no GUI" : "no DSP";
}

Json problemJson(const std::string& problem) { return problem.empty() ? Json(nullptr) : Json(problem); }

int list(const Arguments& args, std::ostream& out, std::ostream&) {
    if (args.words().size() != 1) throw UsageError("give one pack");
    const Probe probe = requireLoadable(args.words()[0], true);
    const Library library(args.words()[0]);
    const std::vector<ModuleInfo>& modules = library.modules();
    const std::optional<std::string> version = platform::fileVersion(library.path());
    if (args.has("--json")) {
        // Starting from an explicit array, a pack without modules still yields an empty list
        // rather than null.
        Json list = Json::array();
        for (size_t i = 0; i < modules.size(); ++i) {
            const ModuleInfo& module = modules[i];
            // Paired by loop position, not by module.index; at() throws if the probe holds fewer
            // modules than the library.
            const ProbedModule& probed = probe.modules.at(i);
            list.push_back({{"index", module.index},
                            {"id", module.id},
                            {"name", module.name},
                            {"about", module.about},
                            {"flags1", module.flags1},
                            {"flags2", module.flags2},
                            {"sdkVersion", module.sdkVersion},
                            {"dspProblem", problemJson(probed.dspProblem)},
                            {"guiProblem", problemJson(probed.guiProblem)}});
        }
        out << jsonText({{"fileVersion", version ? Json(*version) : Json(nullptr)}, {"modules", list}}) << '\n';
        return kExitOk;
    }
    // Without a version the table has no such line, while the JSON keeps the key with null.
    if (version) out << "file version " << *version << '\n';
    std::vector<std::vector<std::string>> rows = {{"INDEX", "ID", "NAME", "FLAGS1", "FLAGS2", "SDK", "HALVES", "ABOUT"}};
    for (size_t i = 0; i < modules.size(); ++i) {
        const ModuleInfo& module = modules[i];
        rows.push_back({std::to_string(module.index), module.id, module.name, std::to_string(module.flags1),
                        std::to_string(module.flags2), std::to_string(module.sdkVersion),
                        halvesText(probe.modules.at(i)), quotedText(module.about)});
    }
    printTable(out, rows);
    return kExitOk;
}

// Arguments::has throws std::logic_error for an option that is not declared here.
const OptionSpec kOptions[] = {{"--json", OptionKind::flag}};

}  // namespace

const Verb kListVerb{"list", kUsage, kOptions, &list, "list LIB [--json]\tlist the modules of a pack"};

}  // namespace tqhost
