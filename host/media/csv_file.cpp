/*
 * Quotes text for CSV and writes control values as rows under a heading that the constructor puts
 * out.
 */
#include "host/media/csv_file.h"

#include <ostream>

#include "host/base/text.h"

namespace tqhost {

std::string quotedCsvField(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string csvField(const std::string& text) {
    return text.find_first_of(",\"\r\n") == std::string::npos ? text : quotedCsvField(text);
}

ControlCsvFile::ControlCsvFile(const std::string& path, int sampleRate, std::ostream& standardOutput)
    : m_file(path, OutputFile::Access::sequential, &standardOutput), m_sampleRate(sampleRate) {
    m_file.stream() << "clock,seconds,pin,value\n";
}

void ControlCsvFile::add(uint32_t clock, const std::string& pin, double value) {
    // Clock 24000 at a sample rate of 48000 gives 0.5 seconds. The value is narrowed to float
    // first, so a float 0.1 passed as a double prints as 0.1, not 0.10000000149011612.
    m_file.stream() << clock << ',' << shortestText(static_cast<double>(clock) / m_sampleRate) << ','
                    << quotedCsvField(pin) << ',' << shortestText(static_cast<float>(value)) << '\n';
    ++m_rows;
}

}  // namespace tqhost
