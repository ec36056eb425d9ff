// The report of `tqhost validate`: a line per check or, with --json, a JSON
// object per check, and the totals at the end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/validate/validate_child.h"

namespace tqhost {

struct PrintOptions {
    bool json = false;
    bool onlyFailed = false;  // only failed checks are shown; the totals count all
    bool repetitions = false;  // reports name their repetition
};

class Printer {
public:
    Printer(const PrintOptions& options, std::ostream& out) : m_options(options), m_out(out) {}

    // The first line: the pack, the seed and how many modules and checks.
    void start(const std::string& library, uint32_t seed, size_t modules, size_t checks);
    void add(const Report& report);
    // The totals; the exit code of the run.
    int finish(uint32_t seed, double elapsed);

private:
    const PrintOptions m_options;
    std::ostream& m_out;
    int m_counts[3] = {0, 0, 0};
};

// The reports as JUnit XML: a test suite per module, a test case per check
// (with " #N" under --repeat), its failure or its skipping with the reason.
void writeJUnit(std::ostream& out, const std::string& library, uint32_t seed, const std::vector<Report>& reports,
                bool repetitions);

}  // namespace tqhost
