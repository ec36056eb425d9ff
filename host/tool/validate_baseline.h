// `tqhost validate --baseline FILE`: the failures a pack is known to have, each
// with its reason, read from a JSON list of {"module", "check", "reason"}. A
// listed failure (or warning) is reported as known and does not fail the run;
// a listed check that passes is stale, which fails the run under --strict.
#pragma once

#include <string>
#include <vector>

#include "host/validate/validate_child.h"

namespace tqhost {

struct BaselineEntry {
    std::string module, check, reason;
};

class Baseline {
public:
    Baseline() = default;
    // HostError, one line naming the file, for a file that cannot be read,
    // is not JSON, is not a list of objects with the three texts, or lists
    // a module and check twice.
    explicit Baseline(const std::string& path);

    // HostError for an entry that names no module of `moduleIds` or no check of the battery.
    void requireNamesIn(const std::vector<std::string>& moduleIds) const;

    // The report as the baseline sees it: a listed failure or warning becomes
    // known, a listed pass stale, each with the entry's reason; a listed skip
    // stays a skip (the check could not tell).
    Report applied(Report report) const;

private:
    const BaselineEntry* find(const std::string& module, const std::string& check) const;

    std::string m_path;
    std::vector<BaselineEntry> m_entries;
};

}  // namespace tqhost
