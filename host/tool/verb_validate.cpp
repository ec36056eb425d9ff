// tqhost validate: the battery of host/validate over every module of a pack,
// each module (or each check) in a child process of the tool (validate_child.h).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <thread>

#include "host/base/numbers.h"
#include "host/base/output_file.h"
#include "host/platform/platform.h"
#include "host/base/exit_code.h"
#include "host/tool/validate_baseline.h"
#include "host/tool/validate_printer.h"
#include "host/tool/verbs.h"
#include "host/validate/isolation.h"
#include "host/validate/validate_checks.h"
#include "host/validate/validate_child.h"

namespace tqhost {

namespace {

// Runs the selected checks over the selected modules of a pack and turns their reports into an
// exit code. The command line becomes an Options value, the pack is probed, and modules and checks
// are settled before any check runs. Reports then come either from this process or from child
// processes, and both ways feed one callback that applies the baseline, prints the report and
// keeps it if a JUnit file is wanted. The printer decides the exit code at the end, and the JUnit
// file is written after that.
const char* const kUsage =
    "usage: tqhost validate LIB [options]   run the battery of checks over every module of a pack\n"
    "       tqhost validate --list [--json] list the checks, one line each on what it proves\n"
    "options:\n"
    "  --seed N          seed of every random input (printed at the start; the same seed, the same run)\n"
    "  --repeat N        run every check N times, each with its own seed (shown; --seed S replays it)\n"
    "  --include RE      only checks whose name matches the regular expression (repeatable): ECMAScript\n"
    "                    syntax, found anywhere in the name (^...$ for all of it), no back-references\n"
    "  --exclude RE      no check whose name matches it (repeatable)\n"
    "  --module ID       only this module, by id, name or index (repeatable)\n"
    "  --only-failed     report only the checks that fail the run (the totals count all)\n"
    "  --verbose         a line for every check; by default a line for each module with its counts and\n"
    "                    one for each check that did not simply pass, with its reason\n"
    "  --json            one JSON object per check, then one with the totals; with --list, one array\n"
    "  --quick           a smaller battery: fewer rates, block sizes and rounds\n"
    "  --timeout-ms N    a check that runs longer is killed and failed (default 10000)\n"
    "  --isolate module|test|none   a child process per module (default), per check, or none: every\n"
    "                    check in this process, for a debugger (a crash then ends the run)\n"
    "  --jobs N          validate N modules at once, each in its child processes (default: the number of\n"
    "                    cores); the report keeps the catalogue's order\n"
    "  --junit FILE      also write the results to FILE as JUnit XML (\"-\": standard output, the report\n"
    "                    then on standard error; not with --list)\n"
    "  --baseline FILE   the known failures: a JSON list of {\"module\", \"check\", \"reason\"}; a listed\n"
    "                    failure (or warning) is reported known, with the reason, and does not fail the\n"
    "                    run; a listed check that passes is reported stale\n"
    "  --strict          a warning (a module over its real-time budget) or a stale baseline entry fails\n"
    "                    the run as a failed check does\n"
    "  --repro DIR       write each failure a scenario replays as DIR/MODULE.CHECK.run, shrunk to the steps that\n"
    "                    still fail (tqhost run LIB FILE plays it); the report names it, or says why there is none\n"
    "exit codes: 0 no check failed but known ones, 1 a check failed (or, with --strict, warned or was\n"
    "            stale), 2 usage, load or baseline error\n";

// The command line in checked form, filled by readOptions. An optional without a value means the
// option was not given; an empty include or modules list means no restriction, and an empty
// reproDir means no scenarios are written.
struct Options {
    std::string library;
    // Without a value, validate draws a seed and has it printed at the start.
    std::optional<uint32_t> seed;
    int repeat = 1;
    std::vector<std::regex> include, exclude;
    std::vector<std::string> modules;
    bool onlyFailed = false, json = false, verbose = false, quick = false, list = false, strict = false;
    enum class Isolation { Module, Test, None } isolation = Isolation::Module;
    int timeoutMs = kDefaultTimeoutMs;
    // readOptions replaces this with --jobs or the number of cores.
    int jobs = 1;
    std::optional<std::string> junit;
    std::optional<std::string> baseline;
    std::string reproDir;
};

// The filters are ECMAScript regular expressions matched by libstdc++'s
// polynomial engine (a GNU extension): a match takes time bounded by a
// polynomial in the lengths of pattern and name, where the default
// backtracking one could take hours on a pattern like ([a-z-]*)*X. The
// polynomial engine takes no back-references.
std::vector<std::regex> patterns(const Arguments& args, std::string_view option) {
    // Compiled once here and reused for every check name, in the order given on the command line.
    std::vector<std::regex> compiled;
    for (const std::string& text : args.texts(option)) {
        try {
            compiled.emplace_back(text, std::regex::ECMAScript | std::regex_constants::__polynomial);
        } catch (const std::regex_error& failure) {
            // Turned into a UsageError that names the option and the pattern. With the polynomial
            // engine a back-reference such as (a)\1 is reported as error_complexity and gets its
            // own wording; an unclosed bracket gets the general one.
            throw UsageError(std::string(option) + ": " + echoText(text) +
                             (failure.code() == std::regex_constants::error_complexity
                                  ? " holds a back-reference, which the filters do not take"
                                  : " is not a regular expression"));
        }
    }
    return compiled;
}

// A missing --isolate counts as "module"; a word other than the three is refused rather than
// replaced by the default.
Options::Isolation isolation(const Arguments& args) {
    const std::string mode = args.text("--isolate").value_or("module");
    if (mode == "module") return Options::Isolation::Module;
    if (mode == "test") return Options::Isolation::Test;
    if (mode == "none") return Options::Isolation::None;
    throw UsageError("--isolate takes module, test or none, not " + quotedText(mode));
}

// Checks the options against each other as well as singly: --list runs no checks, so it is refused
// together with --junit, --baseline or --repro, and it is the one form that needs no pack. A
// refusal is thrown as UsageError, before any file is read or pack loaded.
Options readOptions(const Arguments& args) {
    Options options;
    options.list = args.has("--list");
    if (options.list && args.has("--junit")) throw UsageError("--junit writes the results of a run; --list runs no check");
    if (args.words().size() > 1) throw UsageError("one pack at a time; " + quotedText(args.words()[1]) + " is a second one");
    if (args.words().empty() && !options.list) throw UsageError("no pack given");
    if (!args.words().empty()) options.library = args.words()[0];
    // The upper bound is the largest uint32_t, 4294967295, so the cast keeps the seed exactly.
    if (auto seed = args.integer("--seed", 0, 0xFFFFFFFFLL)) options.seed = static_cast<uint32_t>(*seed);
    options.repeat = static_cast<int>(args.integer("--repeat", 1, 1000).value_or(1));
    // The bound of 86400000 ms is 24 hours and fits an int.
    options.timeoutMs = static_cast<int>(args.integer("--timeout-ms", 1, 86400000).value_or(kDefaultTimeoutMs));
    options.include = patterns(args, "--include");
    options.exclude = patterns(args, "--exclude");
    options.modules = args.texts("--module");
    options.onlyFailed = args.has("--only-failed");
    options.json = args.has("--json");
    options.verbose = args.has("--verbose");
    options.quick = args.has("--quick");
    options.strict = args.has("--strict");
    options.isolation = isolation(args);
    // hardware_concurrency may return 0 when the number is not known; max makes that one job.
    const long long cores = std::max(1u, std::thread::hardware_concurrency());
    options.jobs = static_cast<int>(args.integer("--jobs", 1, 1024).value_or(cores));
    options.junit = args.text("--junit");
    options.baseline = args.text("--baseline");
    if (options.list && options.baseline) throw UsageError("--baseline judges the results of a run; --list runs no check");
    options.reproDir = args.text("--repro").value_or("");
    if (options.list && !options.reproDir.empty()) throw UsageError("--repro writes the failures of a run; --list runs no check");
    return options;
}

// A name must match at least one include pattern, if there are any, and no exclude pattern, so an
// exclusion wins. With --include dsp --exclude protocol, "dsp-process-protocol" passes the first
// test and is dropped by the second. regex_search accepts a match anywhere in the name.
bool selected(const Options& options, const std::string& name) {
    auto matches = [&](const std::regex& re) { return std::regex_search(name, re); };
    if (!options.include.empty() && std::none_of(options.include.begin(), options.include.end(), matches)) return false;
    return std::none_of(options.exclude.begin(), options.exclude.end(), matches);
}

int validate(const Arguments& args, std::ostream& out, std::ostream& err) {
    const Options options = readOptions(args);
    // Answered before the pack is probed, so the list needs no loadable pack.
    if (options.list) {
        printCheckList(out, options.json);
        return kExitOk;
    }
    const auto started = std::chrono::steady_clock::now();
    // Built before the probe, so a baseline that cannot be taken ends the run before the pack is
    // loaded.
    const Baseline baseline = options.baseline ? Baseline(*options.baseline) : Baseline();
    const Probe probe = requireLoadable(options.library);
    // These point into probe.modules, so probe has to stay alive and unchanged until the last
    // check is done.
    std::vector<const ProbedModule*> modules;
    for (const std::string& wanted : options.modules) {
        // The id and name are compared in escaped form, the index as plain decimal text: "3" finds
        // index 3, "03" does not. The first module in the probe's order that fits in one of the
        // three ways is taken.
        const std::string escaped = escapeText(wanted);
        auto found = std::find_if(probe.modules.begin(), probe.modules.end(), [&](const ProbedModule& module) {
            return module.id == escaped || module.name == escaped || std::to_string(module.index) == wanted;
        });
        if (found == probe.modules.end()) {
            err << "tqhost validate: no module " << echoText(wanted) << " in " << options.library << " ("
                << counted(probe.modules.size(), "module") << "; give an id, a name or an index)\n";
            // Returned rather than thrown as a UsageError, which would be answered with the whole
            // usage text.
            return kExitUsage;
        }
        modules.push_back(&*found);
    }
    if (options.modules.empty())
        for (const ProbedModule& module : probe.modules) modules.push_back(&module);
    // Takes the ids of the whole pack, not of the chosen modules, so a baseline written for the
    // full pack can still be used with --module.
    std::vector<std::string> packIds;
    for (const ProbedModule& module : probe.modules) packIds.push_back(module.id);
    baseline.requireNamesIn(packIds);

    // One item per check and repetition, with the repetitions of a check side by side and numbered
    // from 1: two checks with --repeat 3 make six items. The names in checks appear once, whatever
    // the repeat count.
    std::vector<Item> items;
    std::vector<std::string> checks;
    for (const Check& check : allChecks()) {
        if (!selected(options, check.name)) continue;
        checks.push_back(check.name);
        for (int repetition = 1; repetition <= options.repeat; ++repetition) items.push_back({check.name, repetition});
    }
    // An empty selection is an error, since a run without checks would otherwise end with nothing
    // failed.
    if (items.empty()) {
        err << "tqhost validate: no check matches the --include and --exclude patterns (see tqhost validate --list)\n";
        return kExitUsage;
    }
    // Opened before the first check, put in place after the last; with the
    // JUnit file on standard output, the report goes to standard error.
    std::optional<OutputFile> junit;
    if (options.junit) junit.emplace(*options.junit, OutputFile::Access::sequential, &out);
    if (!options.reproDir.empty()) {
        std::error_code error;
        // A folder that already exists is not an error here. Making it before the first check
        // means a bad path is found at once and not at the first failure.
        std::filesystem::create_directories(options.reproDir, error);
        if (error) throw HostError("cannot make the folder " + quotedText(options.reproDir) + ": " + error.message());
    }
    const uint32_t seed = options.seed.value_or(std::random_device{}());
    Printer printer({options.json, options.verbose, options.onlyFailed, options.repeat, options.strict},
                    options.junit == kStandardOutput ? err : out);
    std::vector<std::string> moduleIds;
    for (const ProbedModule* module : modules) moduleIds.push_back(module->id);
    printer.start(options.library, seed, moduleIds, checks);
    std::vector<Report> reports;
    // The baseline is applied before the report is printed or stored, so the printer's totals and
    // the JUnit file see the same judgement. Reports are kept in memory only when a JUnit file
    // will need them.
    auto add = [&](const Report& checked) {
        const Report report = baseline.applied(checked);
        printer.add(report);
        if (options.junit) reports.push_back(report);
    };
    if (options.isolation == Options::Isolation::None) {
        prepareForFaults();  // a crash ends the tool with its status (a debugger still sees it first)
        // Loaded once in this process and shared by all items. The time limit and the number of
        // jobs are not passed on in this branch; they belong to the child processes.
        const Library library(options.library);
        for (const ProbedModule* module : modules)
            for (const Item& item : items) add(runItem(library, *library.findByIndex(module->index), seed, options.quick, item,
                                                        options.reproDir));
    } else {
        // Carries what the children need to repeat the choices made here; the flag after quick
        // asks for a child per check instead of one per module.
        const ChildPlan plan{options.library, seed, options.quick, options.isolation == Options::Isolation::Test,
                             options.timeoutMs, options.reproDir};
        runModules(plan, modules, items, options.jobs, add);
    }
    // finish gets the elapsed seconds from a steady clock, which changes to the system time do not
    // disturb, and its result is the verb's exit code.
    const int exitCode =
        printer.finish(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!junit) return exitCode;
    // Written from the stored reports once the run is over. Writing it does not alter the exit
    // code, but an exception here or in commit leaves the verb without returning one.
    writeJUnit(junit->stream(), options.library, seed, reports, options.repeat > 1);
    junit->commit();
    return exitCode;
}

const OptionSpec kOptions[] = {
    {"--seed", OptionKind::value},      {"--repeat", OptionKind::value},  {"--include", OptionKind::repeated},
    {"--exclude", OptionKind::repeated}, {"--module", OptionKind::repeated}, {"--only-failed", OptionKind::flag},
    {"--json", OptionKind::flag},       {"--quick", OptionKind::flag},    {"--timeout-ms", OptionKind::value},
    {"--isolate", OptionKind::value},   {"--list", OptionKind::flag},     {"--jobs", OptionKind::value},
    {"--junit", OptionKind::value},     {"--strict", OptionKind::flag},   {"--verbose", OptionKind::flag},
    {"--baseline", OptionKind::value},  {"--repro", OptionKind::value},
};

}  // namespace

const Verb kValidateVerb{"validate", kUsage, kOptions, &validate,
                         "validate LIB [options]\tcheck every module of a pack (tqhost validate --help)"};

}  // namespace tqhost
