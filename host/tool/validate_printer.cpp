#include "host/tool/validate_printer.h"

#include <ostream>

#include "host/base/text.h"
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

}  // namespace tqhost
