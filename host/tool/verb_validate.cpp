// tqhost validate: the battery of validate_checks.cpp over every module of a
// pack, each module (or each check) in a child process of the tool.
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>

#include "host/validate/isolation.h"
#include "host/platform/platform.h"
#include "host/scenario/script.h"
#include "host/media/text_output.h"
#include "host/validate/validate_checks.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

constexpr const char* kBeginMark = "@tq-begin\t";
constexpr const char* kEndMark = "@tq-end\t";

}  // namespace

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

// One run of one check on one module.
struct Item {
    std::string check;
    int repetition = 1;
};

struct Report {
    std::string module;
    Item item;
    Outcome outcome = Outcome::Passed;
    double seconds = 0.0;
    std::string message;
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
        auto number = [&](long long low, long long high) {
            const std::string& text = value();
            const auto parsed = integerText(text);
            if (!parsed || *parsed < low || *parsed > high)
                throw UsageError(arg + " takes a whole number from " + std::to_string(low) + " to " +
                                 std::to_string(high) + ", not \"" + text + "\"");
            return *parsed;
        };
        auto pattern = [&]() {
            const std::string& text = value();
            try {
                return std::regex(text);
            } catch (const std::regex_error&) {
                throw UsageError(arg + ": \"" + text + "\" is not a regular expression");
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
            else throw UsageError("--isolate takes module, test or none, not \"" + mode + "\"");
        } else if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
        else if (options.library.empty()) options.library = arg;
        else throw UsageError("one pack at a time; \"" + arg + "\" is a second one");
    }
    if (options.library.empty() && !options.list) throw UsageError("no pack given");
    return options;
}

bool selected(const Options& options, const std::string& name) {
    auto matches = [&](const std::regex& re) { return std::regex_search(name, re); };
    if (!options.include.empty() && std::none_of(options.include.begin(), options.include.end(), matches)) return false;
    return std::none_of(options.exclude.begin(), options.exclude.end(), matches);
}

std::string seconds(double value) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(3);
    text << value;
    return text.str();
}

class Printer {
public:
    Printer(const Options& options, std::ostream& out) : m_options(options), m_out(out) {}

    void start(const std::string& library, uint32_t seed, size_t modules, size_t checks) {
        if (m_options.json)
            m_out << "{\"library\":" << jsonString(library) << ",\"seed\":" << seed << ",\"modules\":" << modules
                  << ",\"checks\":" << checks << "}\n";
        else
            m_out << "tqhost validate " << library << ": seed " << seed << ", " << modules << " modules, " << checks
                  << " checks each\n";
        m_out.flush();
    }

    void add(const Report& report) {
        ++m_counts[static_cast<int>(report.outcome)];
        if (m_options.onlyFailed && report.outcome != Outcome::Failed) return;
        if (m_options.json) {
            m_out << "{\"module\":" << jsonString(report.module) << ",\"check\":" << jsonString(report.item.check);
            if (m_options.repeat > 1) m_out << ",\"repetition\":" << report.item.repetition;
            m_out << ",\"result\":\"" << outcomeName(report.outcome) << "\",\"seconds\":" << seconds(report.seconds)
                  << ",\"message\":" << jsonString(report.message) << "}\n";
        } else {
            std::string check = report.item.check;
            if (m_options.repeat > 1) check += " #" + std::to_string(report.item.repetition);
            std::string word = outcomeName(report.outcome);
            word.resize(8, ' ');
            m_out << word << report.module << "  " << check << "  (" << seconds(report.seconds) << " s)"
                  << (report.message.empty() ? "" : ": " + report.message) << '\n';
        }
        m_out.flush();
    }

    int finish(uint32_t seed, double elapsed) {
        const int passed = m_counts[0], failed = m_counts[1], skipped = m_counts[2];
        if (m_options.json)
            m_out << "{\"total\":" << passed + failed + skipped << ",\"passed\":" << passed << ",\"failed\":" << failed
                  << ",\"skipped\":" << skipped << ",\"seconds\":" << seconds(elapsed) << ",\"seed\":" << seed << "}\n";
        else
            m_out << passed + failed + skipped << " checks: " << passed << " passed, " << failed << " failed, "
                  << skipped << " skipped in " << seconds(elapsed) << " s (seed " << seed << ")\n";
        return failed > 0 ? kExitExpectationFailed : kExitOk;
    }

private:
    const Options& m_options;
    std::ostream& m_out;
    int m_counts[3] = {0, 0, 0};
};

// Runs the items in one child after the other, starting a new child after
// one died, until every item has a report. The unload check is judged from
// how the children that reported all their items ended.
void runIsolated(const Options& options, uint32_t seed, const ProbedModule& module, std::vector<Item> items,
                 Printer& printer) {
    const auto firstUnload = std::stable_partition(items.begin(), items.end(),
                                                   [](const Item& item) { return item.check != kUnloadCheck; });
    const std::vector<Item> unloads(firstUnload, items.end());
    items.erase(firstUnload, items.end());
    bool unloadSeen = false;
    std::string unloadFault;  // how the first child that ended badly after its last item ended
    double unloadSeconds = 0.0;
    const size_t perChild = options.isolation == Options::Isolation::Test ? 1 : items.size();
    while (!items.empty()) {
        const size_t count = std::min(perChild, items.size());
        std::vector<std::string> args = {toolExecutable(), kChildFlag, "validate", options.library,
                                         std::to_string(module.index), std::to_string(seed),
                                         options.quick ? "quick" : "full"};
        for (size_t i = 0; i < count; ++i) args.push_back(items[i].check + "#" + std::to_string(items[i].repetition));
        const auto childStarted = std::chrono::steady_clock::now();
        const ChildRun run = runChild(args, options.timeoutMs, kBeginMark);
        double reported = 0.0;

        size_t done = 0;
        std::optional<Item> begun;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> parts;
            std::istringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
            if (line.rfind(kBeginMark, 0) == 0 && parts.size() >= 3) begun = Item{parts[1], std::stoi(parts[2])};
            if (line.rfind(kEndMark, 0) != 0 || parts.size() < 5) continue;
            const Outcome outcome = parts[3] == "passed" ? Outcome::Passed
                                    : parts[3] == "failed" ? Outcome::Failed
                                                           : Outcome::Skipped;
            printer.add({module.id, Item{parts[1], std::stoi(parts[2])}, outcome, std::stod(parts[4]),
                         parts.size() > 5 ? parts[5] : ""});
            reported += std::stod(parts[4]);
            begun.reset();
            ++done;
        }
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - childStarted).count();
        const std::string tail = lastLines(run.err + run.out, 4);
        const std::string lastOutput = tail.empty() ? "" : "; last output: " + tail;
        if (done == count) {
            unloadSeen = true;
            unloadSeconds += std::max(0.0, spent - reported);
            if (!(run.exited && run.exitCode == kExitOk) && unloadFault.empty())
                unloadFault = (run.timedOut ? "the child process did not end after " + items[count - 1].check + ": " +
                                                  run.ending
                                            : "the child process ended (" + run.ending + ") after " +
                                                  items[count - 1].check + ", while the pack was unloaded") +
                              lastOutput;
            items.erase(items.begin(), items.begin() + static_cast<long>(count));
            continue;
        }
        // The child ended inside a check, or before it began one.
        const std::string ending = !run.started ? "the child process could not start: " + run.ending
                                   : run.timedOut ? "the check did not end: " + run.ending
                                                  : "the child process ended (" + run.ending + ") inside the check";
        const Item failed = begun.value_or(items[done]);
        printer.add({module.id, failed, Outcome::Failed, std::max(0.0, spent - reported), ending + lastOutput});
        items.erase(items.begin(), items.begin() + static_cast<long>(done + 1));
        if (!begun) {
            // Nothing could run in that child; the rest would end the same way.
            for (const Item& rest : items)
                printer.add({module.id, rest, Outcome::Failed, 0.0, "not run: " + ending});
            break;
        }
    }
    for (const Item& unload : unloads) {
        if (!unloadFault.empty()) printer.add({module.id, unload, Outcome::Failed, unloadSeconds, unloadFault});
        else if (unloadSeen) printer.add({module.id, unload, Outcome::Passed, unloadSeconds, ""});
        else printer.add({module.id, unload, Outcome::Skipped, 0.0, "no child process got to the end of its checks"});
    }
}

// Runs one check on one module in this process.
Report runItem(const Library& library, const ModuleInfo& module, uint32_t seed, bool quick, const Item& item) {
    const Check* check = findCheck(item.check);
    if (check == nullptr) throw HostError("no check \"" + item.check + "\"");
    CheckContext context{library, module, std::mt19937(checkSeed(seed, module.id, item.check, item.repetition)), quick};
    const auto begun = std::chrono::steady_clock::now();
    const CheckResult result = runCheck(*check, context);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    return {module.id, item, result.outcome, spent, oneLine(result.message)};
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
            err << "tqhost validate: no module \"" << wanted << "\" in " << options.library << " ("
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
    Printer printer(options, out);
    printer.start(options.library, seed, modules.size(), checks);
    if (options.isolation == Options::Isolation::None) {
        const Library library(options.library);
        for (const ProbedModule* module : modules)
            for (const Item& item : items) printer.add(runItem(library, *library.findByIndex(module->index), seed, options.quick, item));
    } else {
        for (const ProbedModule* module : modules) runIsolated(options, seed, *module, items, printer);
    }
    return printer.finish(seed, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// tqhost --child validate LIB INDEX SEED quick|full CHECK#REPETITION...
int validateChild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 5) {
        err << "tqhost: a validate child needs LIB INDEX SEED MODE ITEMS\n";
        return kExitUsage;
    }
    try {
        const Library library(args[0]);
        const ModuleInfo* module = library.findByIndex(static_cast<uint32_t>(std::stoul(args[1])));
        if (module == nullptr) throw HostError("no module with index " + args[1]);
        const auto seed = static_cast<uint32_t>(std::stoul(args[2]));
        for (size_t i = 4; i < args.size(); ++i) {
            const size_t hash = args[i].rfind('#');
            const Item item{args[i].substr(0, hash), std::stoi(args[i].substr(hash + 1))};
            out << kBeginMark << item.check << '\t' << item.repetition << '\n';
            out.flush();
            const Report report = runItem(library, *module, seed, args[3] == "quick", item);
            out << kEndMark << item.check << '\t' << item.repetition << '\t' << outcomeName(report.outcome) << '\t'
                << seconds(report.seconds) << '\t' << report.message << '\n';
            out.flush();
        }
        return kExitOk;
    } catch (const std::exception& error) {
        err << "tqhost: " << error.what() << '\n';
        return kExitUsage;
    }
}

}  // namespace tqhost
