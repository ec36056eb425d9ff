// CSV files of the tool: a field quoted when it must be, and the control
// reports of a render written as they come, a row each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "host/base/output_file.h"

namespace tqhost {

// The text in double quotes, each quote in it doubled.
std::string quotedCsvField(const std::string& text);
// The text as it is, or quoted (quotedCsvField) when it holds a comma, a
// quote, a carriage return or a line break.
std::string csvField(const std::string& text);

// The --control-out file: opened before the first frame, a row per report,
// its pin name always quoted; "-" streams the rows to standard output.
class ControlCsvFile {
public:
    ControlCsvFile(const std::string& path, int sampleRate, std::ostream& standardOutput);
    void add(uint32_t clock, const std::string& pin, double value);
    size_t rows() const { return m_rows; }
    OutputFile& file() { return m_file; }

private:
    OutputFile m_file;
    int m_sampleRate;
    size_t m_rows = 0;
};

}  // namespace tqhost
