/*
 * Prints validation reports as text or JSON lines, and writes a finished list of them as JUnit
 * XML. A Printer expects start first, then add for each report, then finish: start fixes the
 * column widths, the seed and the number of reports per module that the later calls use. In the
 * default text report add collects a module's reports and printModule writes them together; with
 * JSON or verbose output printCheck writes a report as it arrives. finish turns the totals kept by
 * add into the exit code. writeJUnit needs no Printer and works on the whole list at once.
 */
#include "host/tool/validate_printer.h"

#include "host/tool/json_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

#include "host/base/text.h"
#include "host/media/svg_plot.h"
#include "host/base/exit_code.h"
#include "host/tool/verbs.h"
#include "host/validate/validate_checks.h"

namespace tqhost {

namespace {

// The text padded with spaces to `width`, and the two spaces between columns.
std::string column(std::string text, size_t width) {
    // Taking the larger length keeps a long text whole: at width 4, "ab" becomes six characters
    // with the gap, and a five-letter text seven.
    text.resize(std::max(width, text.size()), ' ');
    return text + "  ";
}

size_t widest(const std::vector<std::string>& texts) {
    size_t width = 0;
    for (const std::string& text : texts) width = std::max(width, text.size());
    return width;
}

// Seconds to the millisecond, as the text reports show them.
double milliseconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// What a report says after its check's name: the check's own message, or,
// under a baseline, the entry's reason with it.
std::string reportText(const Report& report) {
    switch (report.outcome) {
        case Outcome::Known:
            return report.reason + (report.message.empty() ? "" : " (the check: " + report.message + ")");
        case Outcome::Stale:
            return "listed as known (" + report.reason + "), but the check passed: take it out of the baseline";
        default: return report.message;
    }
}

// "3 passed, 1 failed": every outcome that came, passed always.
std::string countsText(const int (&counts)[6]) {
    // Slot 0 is Passed; the other outcomes are left out at zero, so {3, 0, 1, 0, 0, 0} gives "3
    // passed, 1 skipped".
    std::string text = std::to_string(counts[0]) + " passed";
    for (Outcome outcome : {Outcome::Failed, Outcome::Warning, Outcome::Known, Outcome::Stale, Outcome::Skipped}) {
        const int count = counts[static_cast<int>(outcome)];
        if (count > 0) text += ", " + std::to_string(count) + " " + outcomeName(outcome);
    }
    return text;
}

}  // namespace

void Printer::start(const std::string& library, uint32_t seed, const std::vector<std::string>& modules,
                    const std::vector<std::string>& checks) {
    m_seed = seed;
    m_moduleWidth = widest(modules);
    // Under repetition the column also needs room for " #" and the highest number: 20 repetitions
    // add 2 + 2 characters.
    m_checkWidth = widest(checks) + (m_options.repeat > 1 ? 2 + std::to_string(m_options.repeat).size() : 0);
    // add prints a module as soon as this many reports are in: 5 checks repeated 3 times make 15.
    m_reportsPerModule = checks.size() * static_cast<size_t>(m_options.repeat);
    if (m_options.json) {
        Json first{{"library", library}, {"seed", seed}, {"modules", modules.size()}, {"checks", checks.size()}};
        if (m_options.repeat > 1) first["repeat"] = m_options.repeat;
        m_out << jsonText(first) << '\n';
    } else {
        m_out << "tqhost validate " << library << ": seed " << seed << ", " << counted(modules.size(), "module") << ", "
              << counted(checks.size(), "check") << " each";
        if (m_options.repeat > 1) m_out << ", " << m_options.repeat << " times, each with the seed shown";
        m_out << '\n';
    }
    m_out.flush();
}

// Known and skipped results do not fail a run, strict or not. finish applies the same rule to the
// totals, so both must change together, or the reports shown and the exit code disagree.
bool Printer::failsTheRun(Outcome outcome) const {
    return outcome == Outcome::Failed || (m_options.strict && (outcome == Outcome::Warning || outcome == Outcome::Stale));
}

void Printer::add(const Report& report) {
    // Counted before any filter, so the totals include the reports that onlyFailed hides.
    ++m_counts[static_cast<int>(report.outcome)];
    if (!m_options.json && !m_options.verbose) {
        // The first report of the next module closes one that sent fewer reports than expected;
        // without this both would be printed under one name.
        if (!m_module.empty() && m_module.front().module != report.module) printModule();
        m_module.push_back(report);
        if (m_module.size() == m_reportsPerModule) printModule();
        return;
    }
    if (!m_options.onlyFailed || failsTheRun(report.outcome)) printCheck(report);
}

// The check's column, with " #N" and the seed's column under --repeat.
std::string Printer::checkColumns(const Report& report) const {
    if (m_options.repeat == 1) return column(report.item.check, m_checkWidth);
    // Fifteen characters hold "seed " and the ten digits of the largest 32-bit seed, 4294967295,
    // so the columns after it stay aligned.
    return column(report.item.check + " #" + std::to_string(report.item.repetition), m_checkWidth) +
           column("seed " + std::to_string(repetitionSeed(m_seed, report.item.repetition)), 15);
}

void Printer::printCheck(const Report& report) {
    const bool repeating = m_options.repeat > 1;
    const uint32_t seed = repetitionSeed(m_seed, report.item.repetition);
    if (m_options.json) {
        Json line{{"module", report.module}, {"check", report.item.check}};
        if (repeating) line["repetition"] = report.item.repetition, line["seed"] = seed;
        line["result"] = outcomeName(report.outcome);
        line["seconds"] = milliseconds(report.seconds);
        // JSON keeps the check's message and the baseline's reason in separate fields, while the
        // text line joins them through reportText.
        line["message"] = report.message;
        if (!report.reason.empty()) line["reason"] = report.reason;
        if (!report.replay.empty()) line["replay"] = report.replay;
        m_out << jsonText(line) << '\n';
    } else {
        std::string line = outcomeName(report.outcome);
        line.resize(8, ' ');  // "skipped" and one space
        line += column(report.module, m_moduleWidth) + checkColumns(report);
        std::string seconds = secondsText(report.seconds) + " s";
        // Right-aligned to 8 characters: "0.25 s" gets two spaces in front, and a longer text
        // stays whole.
        line += std::string(seconds.size() < 8 ? 8 - seconds.size() : 0, ' ') + seconds;
        const std::string text = reportText(report);
        if (!text.empty()) line += "  " + text;
        if (!report.replay.empty()) line += " [" + report.replay + "]";
        m_out << line << '\n';
    }
    // Flushing after each report lets a reader of a pipe follow the run while later checks are
    // still working.
    m_out.flush();
}

// The default report of one module: its counts, then a line for each check
// that did not simply pass, with its reason (and, under --repro, its scenario file or why there is none).
void Printer::printModule() {
    // Needs at least one collected report, because the heading takes its name from the first; add
    // and finish see to that.
    int counts[6] = {};
    double seconds = 0.0;
    // With onlyFailed the heading appears only if some report fails the run; its counts still
    // cover all of the module's reports.
    bool shown = !m_options.onlyFailed;
    for (const Report& report : m_module) {
        ++counts[static_cast<int>(report.outcome)];
        seconds += report.seconds;
        shown = shown || failsTheRun(report.outcome);
    }
    if (shown) {
        m_out << column(m_module.front().module, m_moduleWidth) << countsText(counts) << " in " << secondsText(seconds)
              << " s\n";
    }
    for (const Report& report : m_module) {
        if (report.outcome == Outcome::Passed || (m_options.onlyFailed && !failsTheRun(report.outcome))) continue;
        const std::string line = "  " + column(outcomeName(report.outcome), 7) + checkColumns(report);
        m_out << line << reportText(report) << '\n';
        // Padding by the length of the line's first part puts the replay text directly under the
        // report's text.
        if (!report.replay.empty()) m_out << std::string(line.size(), ' ') << report.replay << '\n';
    }
    m_out.flush();
    m_module.clear();
}

int Printer::finish(double elapsed) {
    // The last module is still waiting here if it sent fewer reports than expected, since no next
    // module came to close it.
    if (!m_module.empty()) printModule();
    // These positions follow the values of Outcome, which index m_counts in add; a reordered or
    // added outcome must be carried over here and to the arrays of six.
    const int passed = m_counts[0], failed = m_counts[1], skipped = m_counts[2], warned = m_counts[3],
              known = m_counts[4], stale = m_counts[5];
    const int total = passed + failed + skipped + warned + known + stale;
    if (m_options.json) {
        m_out << jsonText({{"total", total}, {"passed", passed}, {"failed", failed}, {"skipped", skipped},
                           {"warnings", warned}, {"known", known}, {"stale", stale}, {"seconds", milliseconds(elapsed)},
                           {"seed", m_seed}})
              << '\n';
    } else {
        m_out << counted(static_cast<size_t>(total), "check") << ": " << passed << " passed, " << failed
              << " failed, " << skipped << " skipped";
        if (warned > 0) m_out << ", " << counted(static_cast<size_t>(warned), "warning");
        if (known > 0) m_out << ", " << known << " known";
        if (stale > 0) m_out << ", " << stale << " stale";
        m_out << " in " << secondsText(elapsed) << " s (seed " << m_seed << ")\n";
    }
    // One stale entry and no failure give kExitOk, but kExitExpectationFailed under strict.
    return failed > 0 || (m_options.strict && (warned > 0 || stale > 0)) ? kExitExpectationFailed : kExitOk;
}

void printCheckList(std::ostream& out, bool json) {
    if (json) {
        Json list = Json::array();
        for (const Check& check : allChecks()) list.push_back({{"name", check.name}, {"proves", check.proves}});
        out << jsonText(list) << '\n';
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const Check& check : allChecks()) rows.push_back({check.name, check.proves});
    printTable(out, rows);
}

namespace {

// The figures of one JUnit suite or of the whole run. A known failure counts as skipped, a warning
// or stale entry only as a test: one report each of passed, failed, skipped, known and warning
// gives 5 tests, 1 failure and 2 skipped.
struct Totals {
    int tests = 0, failures = 0, skipped = 0;
    double seconds = 0.0;

    void add(const Report& report) {
        ++tests;
        failures += report.outcome == Outcome::Failed;
        skipped += report.outcome == Outcome::Skipped || report.outcome == Outcome::Known;
        seconds += report.seconds;
    }
    std::string attributes() const {
        return "tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
               "\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + secondsText(seconds) + "\"";
    }
};

}  // namespace

void writeJUnit(std::ostream& out, const std::string& library, uint32_t seed, const std::vector<Report>& reports,
                bool repetitions) {
    Totals all;
    std::vector<std::string> order;  // modules as they first come
    std::map<std::string, Totals> byModule;
    // The totals must be complete before anything is written, because the XML has them in the
    // opening tags, ahead of the test cases.
    for (const Report& report : reports) {
        // This test must come before byModule[...] creates the entry. The separate list keeps the
        // order of arrival, which the map, sorted by name, would lose.
        if (!byModule.count(report.module)) order.push_back(report.module);
        byModule[report.module].add(report);
        all.add(report);
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"" << xmlEscaped("tqhost validate " + library) << "\" " << all.attributes() << ">\n";
    for (const std::string& module : order) {
        out << "  <testsuite name=\"" << xmlEscaped(module) << "\" " << byModule[module].attributes() << ">\n"
            << "    <properties><property name=\"library\" value=\"" << xmlEscaped(library)
            << "\"/><property name=\"seed\" value=\"" << seed << "\"/></properties>\n";
        // The whole list is searched for each module, so here a module's reports need not stand
        // together.
        for (const Report& report : reports) {
            if (report.module != module) continue;
            std::string name = report.item.check;
            if (repetitions) name += " #" + std::to_string(report.item.repetition);
            out << "    <testcase classname=\"" << xmlEscaped(module) << "\" name=\"" << xmlEscaped(name) << "\" time=\""
                << secondsText(report.seconds) << "\"";
            if (report.outcome == Outcome::Passed && report.message.empty()) {
                out << "/>\n";
                continue;
            }
            if (report.outcome == Outcome::Passed || report.outcome == Outcome::Warning ||
                report.outcome == Outcome::Stale) {
                const std::string prefix = report.outcome == Outcome::Passed ? "" : outcomeName(report.outcome) + std::string(": ");
                out << ">\n      <system-out>" << xmlEscaped(prefix + reportText(report)) << "</system-out>\n    </testcase>\n";
                continue;
            }
            // Only failed, skipped and known reports get this far. The choice must agree with the
            // counting in Totals, or a suite's attributes contradict its test cases.
            const char* element = report.outcome == Outcome::Failed ? "failure" : "skipped";
            const std::string message = (report.outcome == Outcome::Known ? "known: " : "") + reportText(report);
            out << ">\n      <" << element << " message=\"" << xmlEscaped(message) << "\"/>\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

}  // namespace tqhost
