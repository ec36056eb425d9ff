// The report of `tqhost validate`: a line per module with its counts and a
// line for each check that did not simply pass (failed, warning, known,
// stale or skipped, with its reason); with --verbose a line per check, in
// aligned columns; with --json a JSON object per check and line. The totals
// at the end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/validate/validate_child.h"

namespace tqhost {

struct PrintOptions {
    bool json = false;
    bool verbose = false;     // the text report has a line per check
    bool onlyFailed = false;  // only failed checks are shown (and, with strict, warnings); the totals count all
    int repeat = 1;           // above 1, reports name their repetition and its seed
    bool strict = false;      // a warning, or a stale baseline entry, fails the run
};

class Printer {
public:
    Printer(const PrintOptions& options, std::ostream& out) : m_options(options), m_out(out) {}

    // The first line: the pack, the seed and how many modules and checks; the
    // names set the widths of the columns.
    void start(const std::string& library, uint32_t seed, const std::vector<std::string>& modules,
               const std::vector<std::string>& checks);
    // The reports come module after module, each module's checks together.
    void add(const Report& report);
    // The totals; the exit code of the run.
    int finish(double elapsed);

private:
    bool failsTheRun(Outcome outcome) const;
    std::string checkColumns(const Report& report) const;
    void printCheck(const Report& report);
    void printModule();

    const PrintOptions m_options;
    std::ostream& m_out;
    uint32_t m_seed = 0;
    size_t m_moduleWidth = 0, m_checkWidth = 0;
    size_t m_reportsPerModule = 0;
    std::vector<Report> m_module;  // the reports of the module not yet printed (the default report)
    int m_counts[6] = {};          // by Outcome
};

// `tqhost validate --list`: each check's name and what it proves.
void printCheckList(std::ostream& out, bool json);

// The reports as JUnit XML: a test suite per module, a test case per check
// (with " #N" under --repeat), its failure or its skipping with the reason
// (a known failure is skipped with the baseline's reason); a warning, a
// stale baseline entry and a pass with figures are passed test cases with
// those as their standard output.
void writeJUnit(std::ostream& out, const std::string& library, uint32_t seed, const std::vector<Report>& reports,
                bool repetitions);

}  // namespace tqhost
