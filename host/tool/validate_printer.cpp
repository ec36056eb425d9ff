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

}  // namespace

void Printer::start(const std::string& library, uint32_t seed, const std::vector<std::string>& modules,
                    const std::vector<std::string>& checks) {
    m_seed = seed;
    m_moduleWidth = widest(modules);
    m_checkWidth = widest(checks) + (m_options.repeat > 1 ? 2 + std::to_string(m_options.repeat).size() : 0);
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

void Printer::add(const Report& report) {
    ++m_counts[static_cast<int>(report.outcome)];
    if (m_options.onlyFailed && report.outcome != Outcome::Failed) return;
    const bool repeating = m_options.repeat > 1;
    const uint32_t seed = repetitionSeed(m_seed, report.item.repetition);
    if (m_options.json) {
        Json line{{"module", report.module}, {"check", report.item.check}};
        if (repeating) line["repetition"] = report.item.repetition, line["seed"] = seed;
        line["result"] = outcomeName(report.outcome);
        line["seconds"] = milliseconds(report.seconds);
        line["message"] = report.message;
        m_out << jsonText(line) << '\n';
    } else {
        std::string check = report.item.check;
        if (repeating) check += " #" + std::to_string(report.item.repetition);
        std::string line = outcomeName(report.outcome);
        line.resize(8, ' ');  // "skipped" and one space
        line += column(report.module, m_moduleWidth) + column(check, m_checkWidth);
        if (repeating) line += column("seed " + std::to_string(seed), 15);
        std::string seconds = secondsText(report.seconds) + " s";
        line += std::string(seconds.size() < 8 ? 8 - seconds.size() : 0, ' ') + seconds;
        if (!report.message.empty()) line += "  " + report.message;
        m_out << line << '\n';
    }
    m_out.flush();
}

int Printer::finish(double elapsed) {
    const int passed = m_counts[0], failed = m_counts[1], skipped = m_counts[2];
    if (m_options.json)
        m_out << jsonText({{"total", passed + failed + skipped}, {"passed", passed}, {"failed", failed},
                           {"skipped", skipped}, {"seconds", milliseconds(elapsed)}, {"seed", m_seed}})
              << '\n';
    else
        m_out << counted(static_cast<size_t>(passed + failed + skipped), "check") << ": " << passed << " passed, "
              << failed << " failed, " << skipped << " skipped in " << secondsText(elapsed) << " s (seed " << m_seed
              << ")\n";
    return failed > 0 ? kExitExpectationFailed : kExitOk;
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

struct Totals {
    int tests = 0, failures = 0, skipped = 0;
    double seconds = 0.0;

    void add(const Report& report) {
        ++tests;
        failures += report.outcome == Outcome::Failed;
        skipped += report.outcome == Outcome::Skipped;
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
    for (const Report& report : reports) {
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
        for (const Report& report : reports) {
            if (report.module != module) continue;
            std::string name = report.item.check;
            if (repetitions) name += " #" + std::to_string(report.item.repetition);
            out << "    <testcase classname=\"" << xmlEscaped(module) << "\" name=\"" << xmlEscaped(name) << "\" time=\""
                << secondsText(report.seconds) << "\"";
            if (report.outcome == Outcome::Passed) {
                out << "/>\n";
                continue;
            }
            const char* element = report.outcome == Outcome::Failed ? "failure" : "skipped";
            out << ">\n      <" << element << " message=\"" << xmlEscaped(report.message) << "\"/>\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

}  // namespace tqhost
