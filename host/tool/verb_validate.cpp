// tqhost validate: the battery of host/validate over every module of a pack,
// each module (or each check) in a child process of the tool (validate_child.h).
#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <random>
#include <regex>

#include "host/base/numbers.h"
#include "host/platform/platform.h"
#include "host/scenario/script.h"
#include "host/tool/validate_printer.h"
#include "host/tool/verbs.h"
#include "host/validate/isolation.h"
#include "host/validate/validate_checks.h"
#include "host/validate/validate_child.h"

namespace tqhost {

const char* const kValidateUsage =
    "usage: tqhost validate LIB [options]   run the battery of checks over every module of a pack\n"
    "       tqhost validate --list          list the checks, one line each on what it proves\n"
    "options:\n"
    "  --seed N          seed of every random input (printed at the start; the same seed, the same run)\n"
    "  --repeat N        run every check N times, each with its own seed\n"
    "  --include RE      only checks whose name matches the regular expression (repeatable)\n"
    "  --exclude RE      no check whose name matches it (repeatable)\n"
    "  --module ID       only this module, by id, name or index (repeatable)\n"
    "  --only-failed     report only failed checks (the totals count all)\n"
    "  --json            one JSON object per check, then one with the totals\n"
    "  --quick           a smaller battery: fewer rates, block sizes and rounds\n"
    "  --timeout-ms N    a check that runs longer is killed and failed (default 10000)\n"
    "  --isolate module|test|none   a child process per module (default), per check, or none: every\n"
    "                    check in this process, for a debugger (a crash then ends the run)\n"
    "exit codes: 0 every check passed or was skipped, 1 a check failed, 2 usage or load error\n";

namespace {

struct Options {
    std::string library;
    std::optional<uint32_t> seed;
    int repeat = 1;
    std::vector<std::regex> include, exclude;
    std::vector<std::string> modules;
    bool onlyFailed = false, json = false, quick = false, list = false;
    enum class Isolation { Module, Test, None } isolation = Isolation::Module;
    int timeoutMs = kDefaultTimeoutMs;
};

// Options in any order; a usage problem is thrown as UsageError.
Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        auto number = [&](long long low, long long high) { return readWhole(value(), arg, low, high); };
        auto pattern = [&]() {
            const std::string& text = value();
            try {
                return std::regex(text);
            } catch (const std::regex_error&) {
                throw UsageError(arg + ": " + echoText(text) + " is not a regular expression");
            }
        };
        if (arg == "--seed") options.seed = static_cast<uint32_t>(number(0, 0xFFFFFFFFLL));
        else if (arg == "--repeat") options.repeat = static_cast<int>(number(1, 1000));
        else if (arg == "--timeout-ms") options.timeoutMs = static_cast<int>(number(1, 86400000));
        else if (arg == "--include") options.include.push_back(pattern());
        else if (arg == "--exclude") options.exclude.push_back(pattern());
        else if (arg == "--module") options.modules.push_back(value());
        else if (arg == "--only-failed") options.onlyFailed = true;
        else if (arg == "--json") options.json = true;
        else if (arg == "--quick") options.quick = true;
        else if (arg == "--list") options.list = true;
        else if (arg == "--isolate") {
            const std::string& mode = value();
            if (mode == "module") options.isolation = Options::Isolation::Module;
            else if (mode == "test") options.isolation = Options::Isolation::Test;
            else if (mode == "none") options.isolation = Options::Isolation::None;
            else throw UsageError("--isolate takes module, test or none, not " + echoText(mode));
        } else if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
        else if (options.library.empty()) options.library = arg;
        else throw UsageError("one pack at a time; " + echoText(arg) + " is a second one");
    }
    if (options.library.empty() && !options.list) throw UsageError("no pack given");
    return options;
}

bool selected(const Options& options, const std::string& name) {
    auto matches = [&](const std::regex& re) { return std::regex_search(name, re); };
    if (!options.include.empty() && std::none_of(options.include.begin(), options.include.end(), matches)) return false;
    return std::none_of(options.exclude.begin(), options.exclude.end(), matches);
}

void listChecks(std::ostream& out) {
    size_t width = 0;
    for (const Check& check : allChecks()) width = std::max(width, std::string_view(check.name).size());
    for (const Check& check : allChecks()) {
        std::string name = check.name;
        name.resize(width + 2, ' ');
        out << name << check.proves << '\n';
    }
}

}  // namespace

int validateVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Options options = parseOptions(args);
    if (options.list) {
        listChecks(out);
        return kExitOk;
    }
    const auto started = std::chrono::steady_clock::now();
    const Probe probe = probeLibrary(options.library, false);
    if (!probe.loaded) {
        err << "tqhost: " << probe.problem << '\n';
        return kExitUsage;
    }
    std::vector<const ProbedModule*> modules;
    for (const std::string& wanted : options.modules) {
        const std::string escaped = escapeText(wanted);
        auto found = std::find_if(probe.modules.begin(), probe.modules.end(), [&](const ProbedModule& module) {
            return module.id == escaped || module.name == escaped || std::to_string(module.index) == wanted;
        });
        if (found == probe.modules.end()) {
            err << "tqhost validate: no module " << echoText(wanted) << " in " << options.library << " ("
                << probe.modules.size() << " modules; give an id, a name or an index)\n";
            return kExitUsage;
        }
        modules.push_back(&*found);
    }
    if (options.modules.empty())
        for (const ProbedModule& module : probe.modules) modules.push_back(&module);

    std::vector<Item> items;
    size_t checks = 0;
    for (const Check& check : allChecks()) {
        if (!selected(options, check.name)) continue;
        ++checks;
        for (int repetition = 1; repetition <= options.repeat; ++repetition) items.push_back({check.name, repetition});
    }
    if (items.empty()) {
        err << "tqhost validate: no check matches the --include and --exclude patterns (see tqhost validate --list)\n";
        return kExitUsage;
    }
    const uint32_t seed = options.seed.value_or(std::random_device{}());
    Printer printer({options.json, options.onlyFailed, options.repeat > 1}, out);
    printer.start(options.library, seed, modules.size(), checks);
    if (options.isolation == Options::Isolation::None) {
        prepareForFaults();  // a crash ends the tool with its status (a debugger still sees it first)
        const Library library(options.library);
        for (const ProbedModule* module : modules)
            for (const Item& item : items) printer.add(runItem(library, *library.findByIndex(module->index), seed, options.quick, item));
    } else {
        const ChildPlan plan{options.library, seed, options.quick, options.isolation == Options::Isolation::Test,
                             options.timeoutMs};
        for (const ProbedModule* module : modules)
            runInChildren(plan, *module, items, [&](const Report& report) { printer.add(report); });
    }
    return printer.finish(seed, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace tqhost
