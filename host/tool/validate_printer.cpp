#include "host/tool/validate_printer.h"

#include <map>
#include <ostream>

#include "host/base/text.h"
#include "host/media/svg_plot.h"
#include "host/scenario/script.h"

namespace tqhost {

void Printer::start(const std::string& library, uint32_t seed, size_t modules, size_t checks) {
    if (m_options.json)
        m_out << "{\"library\":" << jsonString(library) << ",\"seed\":" << seed << ",\"modules\":" << modules
              << ",\"checks\":" << checks << "}\n";
    else
        m_out << "tqhost validate " << library << ": seed " << seed << ", " << modules << " modules, " << checks
              << " checks each\n";
    m_out.flush();
}

void Printer::add(const Report& report) {
    ++m_counts[static_cast<int>(report.outcome)];
    if (m_options.onlyFailed && report.outcome != Outcome::Failed) return;
    if (m_options.json) {
        m_out << "{\"module\":" << jsonString(report.module) << ",\"check\":" << jsonString(report.item.check);
        if (m_options.repetitions) m_out << ",\"repetition\":" << report.item.repetition;
        m_out << ",\"result\":\"" << outcomeName(report.outcome) << "\",\"seconds\":" << secondsText(report.seconds)
              << ",\"message\":" << jsonString(report.message) << "}\n";
    } else {
        std::string check = report.item.check;
        if (m_options.repetitions) check += " #" + std::to_string(report.item.repetition);
        std::string word = outcomeName(report.outcome);
        word.resize(8, ' ');
        m_out << word << report.module << "  " << check << "  (" << secondsText(report.seconds) << " s)"
              << (report.message.empty() ? "" : ": " + report.message) << '\n';
    }
    m_out.flush();
}

int Printer::finish(uint32_t seed, double elapsed) {
    const int passed = m_counts[0], failed = m_counts[1], skipped = m_counts[2];
    if (m_options.json)
        m_out << "{\"total\":" << passed + failed + skipped << ",\"passed\":" << passed << ",\"failed\":" << failed
              << ",\"skipped\":" << skipped << ",\"seconds\":" << secondsText(elapsed) << ",\"seed\":" << seed << "}\n";
    else
        m_out << passed + failed + skipped << " checks: " << passed << " passed, " << failed << " failed, "
              << skipped << " skipped in " << secondsText(elapsed) << " s (seed " << seed << ")\n";
    return failed > 0 ? kExitExpectationFailed : kExitOk;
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
