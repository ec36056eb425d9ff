/*
 * Runs checks in child processes, so that one that crashes or hangs costs its own item and not the
 * run. runModules spreads modules over threads, runInChildren starts the tool again for a batch of
 * items, and validateChild, at the other end, runs them through runItem. The child prints a begin
 * line before a check and an end line with the result after it. A begin line without its end line
 * tells the parent where the child died, and a new child takes up the items that follow.
 */
#include "host/validate/validate_child.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>

#include "host/base/output_file.h"
#include "host/base/text.h"
#include "host/platform/platform.h"
#include "host/base/exit_code.h"
#include "host/validate/repro.h"

namespace tqhost {

namespace {

// The tab that ends a mark also parts it from the next field, so the check's name is parts[1] when
// runInChildren splits the line.
constexpr const char* kBeginMark = "@tq-begin\t";
constexpr const char* kEndMark = "@tq-end\t";
constexpr std::string_view kReproOption = "--repro=";

// "; last output: ..." with what the child wrote last, or nothing.
std::string lastOutputOf(const ChildRun& run) {
    const std::string tail = lastLines(run.err + run.out, 4);
    return tail.empty() ? "" : "; last output: " + tail;
}

// The seed of a check's repetition, which replays it.
std::string seedAlone(uint32_t seed, const Item& item) {
    const std::string replaySeed = std::to_string(repetitionSeed(seed, item.repetition));
    return "its seed " + replaySeed + " replays it (--seed " + replaySeed + ")";
}

// The recording lives in the child's memory, in runItem, and is gone with the process, so the
// parent can offer the seed alone.
std::string noScenarioOfAChildThatEnded(uint32_t seed, const Item& item) {
    return "no scenario: the process ended inside the check; " + seedAlone(seed, item);
}

}  // namespace

std::string endedBadlyAfter(const ChildRun& run, const std::string& after) {
    return (run.timedOut ? "the child process did not end after " + after + ": " + run.ending
                         : "the child process ended (" + run.ending + ") after " + after + ", while the pack was unloaded") +
           lastOutputOf(run);
}

std::string secondsText(double value) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(3);
    text << value;
    return text.str();
}

namespace {

// The scenario of a failed check written into `dir`; "scenario PATH", or why there is none.
std::string writeRepro(const Library& library, const ModuleInfo& module, uint32_t seed, bool quick, const Item& item,
                       const Recording& recording, const std::string& reason, const std::string& dir) {
    if (const Check* check = findCheck(item.check); check != nullptr && check->drivesNoHalf != nullptr)
        return std::string("no scenario: ") + check->drivesNoHalf + "; it fails alike with any seed";
    const std::string replaySeed = std::to_string(repetitionSeed(seed, item.repetition));
    // An exception while shrinking or writing becomes the text of the replay field; the check
    // stays failed with its own reason.
    try {
        const std::optional<std::string> text = reproScenario(
            library, recording,
            {module.id + " failed " + item.check + " with the seed " + replaySeed + ": tqhost validate LIB --module " +
                 quotedText(module.id) + " --include \"^" + item.check + "$\" --seed " + replaySeed +
                 (quick ? " --quick" : ""),
             "reason: " + reason});
        if (!text) return "no scenario: a scenario cannot play this check's drive; " + seedAlone(seed, item);
        OutputFile file((std::filesystem::path(dir) / reproFileName(module.id, item.check, item.repetition)).string());
        file.stream() << *text;
        file.commit();
        return "scenario " + file.path();
    } catch (const std::exception& error) {
        return std::string("no scenario: ") + error.what() + "; " + seedAlone(seed, item);
    }
}

}  // namespace

Report runItem(const Library& library, const ModuleInfo& module, uint32_t seed, bool quick, const Item& item,
               const std::string& reproDir) {
    const Check* check = findCheck(item.check);
    if (check == nullptr) throw HostError("no check \"" + item.check + "\"");
    Recording recording;
    // The generator is seeded per item, so a check starts from the same numbers whether or not
    // others ran before it. Without a scenario directory the recording is null, which tells a
    // check to record nothing.
    CheckContext context{library, module, std::mt19937(checkSeed(seed, module.id, item.check, item.repetition)), quick,
                         {}, reproDir.empty() ? nullptr : &recording};
    const auto begun = std::chrono::steady_clock::now();
    const CheckResult result = runCheck(*check, context);
    // Taken before writeRepro, so the time spent on shrinking a scenario does not count as the
    // check's.
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    Report report{module.id, item, result.outcome, spent, oneLine(result.message), {}};
    if (!reproDir.empty() && result.outcome == Outcome::Failed)
        report.replay = writeRepro(library, module, seed, quick, item, recording, report.message, reproDir);
    return report;
}

void runInChildren(const ChildPlan& plan, const ProbedModule& module, std::vector<Item> items,
                   const std::function<void(const Report&)>& report) {
    // Fixed before the loop: unless each check has its own child, one started after a crash takes
    // all that is left, as min caps the count. A pass removes at least one item, so the loop ends.
    const size_t perChild = plan.childPerCheck ? 1 : items.size();
    while (!items.empty()) {
        const size_t count = std::min(perChild, items.size());
        std::vector<std::string> args = {toolExecutable(), kChildFlag, "validate", plan.library,
                                         std::to_string(module.index), std::to_string(plan.seed),
                                         plan.quick ? "quick" : "full"};
        // validateChild looks for this option in one place, right after the mode, so it must come
        // before the items.
        if (!plan.reproDir.empty()) args.push_back(std::string(kReproOption) + plan.reproDir);
        for (size_t i = 0; i < count; ++i) args.push_back(items[i].check + "#" + std::to_string(items[i].repetition));
        const auto childStarted = std::chrono::steady_clock::now();
        const ChildRun run = runChild(args, plan.timeoutMs, kBeginMark);
        double reported = 0.0;

        // Each report is handed on once the next one is read, so that the
        // last one can still take in how the child ended.
        std::optional<Report> last;
        size_t done = 0;
        std::optional<Item> begun;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> parts = tabFields(line);
            if (line.rfind(kBeginMark, 0) == 0 && parts.size() >= 3) begun = Item{parts[1], std::stoi(parts[2])};
            if (line.rfind(kEndMark, 0) != 0 || parts.size() < 5) continue;
            const Outcome outcome = outcomeOfName(parts[3]);
            if (last) report(*last);
            last = Report{module.id, Item{parts[1], std::stoi(parts[2])}, outcome, std::stod(parts[4]),
                          parts.size() > 5 ? parts[5] : "", parts.size() > 6 ? parts[6] : ""};
            reported += std::stod(parts[4]);
            begun.reset();
            ++done;
        }
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - childStarted).count();
        if (done == count) {
            // A child that ends badly after its last check, while the pack is
            // unloaded, fails that check unless it failed already.
            if (!(run.exited && run.exitCode == kExitOk) && last->outcome != Outcome::Failed) {
                last->outcome = Outcome::Failed;
                // Adds the time that no end line accounts for: a child that lived 12 s with 9.5 s
                // reported adds 2.5 s. The floor at 0 covers rounding in the reported seconds.
                last->seconds += std::max(0.0, spent - reported);
                last->message = endedBadlyAfter(run, "the check");
            }
            report(*last);
            items.erase(items.begin(), items.begin() + static_cast<long>(count));
            continue;
        }
        if (last) report(*last);
        // The child ended inside a check, or before it began one.
        const std::string ending = !run.started ? "the child process could not start: " + run.ending
                                   : run.timedOut ? "the check did not end: " + run.ending
                                                  : "the child process ended (" + run.ending + ") inside the check";
        // The child takes the items in order, so if no check was open the next in line,
        // items[done], is blamed. For A, B, C, D with the end inside B, done is 1 and begun is B:
        // A keeps its report, B fails, two items are erased and a new child gets C and D.
        const Item failed = begun.value_or(items[done]);
        report({module.id, failed, Outcome::Failed, std::max(0.0, spent - reported), ending + lastOutputOf(run),
                plan.reproDir.empty() ? "" : noScenarioOfAChildThatEnded(plan.seed, failed)});
        items.erase(items.begin(), items.begin() + static_cast<long>(done + 1));
        if (!begun) {
            // Nothing could run in that child; the rest would end the same way.
            for (const Item& rest : items)
                report({module.id, rest, Outcome::Failed, 0.0, "not run: " + ending, {}});
            break;
        }
    }
}

void runModules(const ChildPlan& plan, const std::vector<const ProbedModule*>& modules, const std::vector<Item>& items,
                int jobs, const std::function<void(const Report&)>& report) {
    if (jobs <= 1 || modules.size() <= 1) {
        for (const ProbedModule* module : modules) runInChildren(plan, *module, items, report);
        return;
    }
    // One module's results on their way from a worker to the calling thread, which alone calls
    // report when there are several workers.
    struct Done {
        bool done = false;
        std::vector<Report> reports;
        std::exception_ptr error;
    };
    std::vector<Done> done(modules.size());
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < modules.size(); i = next++) {
            Done result;
            try {
                runInChildren(plan, *modules[i], items, [&](const Report& one) { result.reports.push_back(one); });
            } catch (...) {
                // An exception that left a thread's function would end the whole process, so it
                // travels in the slot, along with the reports gathered before it.
                result.error = std::current_exception();
            }
            result.done = true;
            const std::lock_guard lock(mutex);
            // Reports and flag are stored together under the lock, so the waiting thread never
            // sees a half-filled slot. The children ran before the lock was taken, so modules do
            // run side by side.
            done[i] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (size_t j = 0; j < std::min(static_cast<size_t>(jobs), modules.size()); ++j) workers.emplace_back(work);
    std::exception_ptr error;
    for (size_t i = 0; i < modules.size(); ++i) {
        std::unique_lock lock(mutex);
        // Goes in module order: if module 2 ends before module 0, its reports wait in the slot
        // until those of 0 and 1 are out. The flag also covers a result stored before the wait
        // began.
        changed.wait(lock, [&] { return done[i].done; });
        // Moved out so that the lock can be released before report runs, and workers can store
        // results meanwhile.
        const Done result = std::move(done[i]);
        lock.unlock();
        for (const Report& one : result.reports) report(one);
        if (result.error && !error) error = result.error;
    }
    // Joined before rethrowing, since destroying a thread that is still joinable calls
    // std::terminate. The error kept is the first in module order, and the other modules' reports
    // are out by then.
    for (std::thread& worker : workers) worker.join();
    if (error) std::rethrow_exception(error);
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
        size_t first = 4;
        std::string reproDir;
        if (args.size() > first && args[first].starts_with(kReproOption))
            reproDir = args[first++].substr(kReproOption.size());
        for (size_t i = first; i < args.size(); ++i) {
            const size_t hash = args[i].rfind('#');
            const Item item{args[i].substr(0, hash), std::stoi(args[i].substr(hash + 1))};
            out << kBeginMark << item.check << '\t' << item.repetition << '\n';
            // Flushed before the check runs: text still in the buffer would be lost in a crash,
            // and the parent could not tell which check was open.
            out.flush();
            const Report report = runItem(library, *module, seed, args[3] == "quick", item, reproDir);
            // A line break inside a field would split the report, hence oneLine here and, for the
            // message, in runItem. The order of the fields is the one runInChildren indexes.
            out << kEndMark << item.check << '\t' << item.repetition << '\t' << outcomeName(report.outcome) << '\t'
                << secondsText(report.seconds) << '\t' << report.message << '\t' << oneLine(report.replay) << '\n';
            out.flush();
        }
        // This status says that the items ran, not that they passed; a failure travels in its end
        // line. The library is destroyed on the way out, after the last flush, so a crash there
        // reaches the parent as a bad ending with all end lines present.
        return kExitOk;
    } catch (const std::exception& error) {
        err << "tqhost: " << error.what() << '\n';
        return kExitUsage;
    }
}

}  // namespace tqhost
