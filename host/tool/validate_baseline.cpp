/*
 * Reads a JSON list of known failures and relabels validation reports by it. The constructor
 * throws HostError at the first entry that breaks the form, so a finished Baseline holds only
 * complete, distinct entries. Names are checked apart from that, by requireNamesIn, because the
 * module ids come from the caller. applied then looks a report up by module and check and changes
 * its outcome where an entry fits.
 */
#include "host/tool/validate_baseline.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "host/base/host_error.h"
#include "host/base/text.h"
#include "host/tool/json_text.h"

namespace tqhost {

namespace {

// The text of `key` in the entry at `index`, or why there is none.
std::string entryText(const Json& entry, const char* key, size_t index, const std::string& path) {
    const auto found = entry.find(key);
    const std::string where = path + ": entry " + std::to_string(index + 1);
    if (found == entry.end()) throw HostError(where + " has no \"" + key + "\"");
    if (!found->is_string()) throw HostError(where + ": \"" + key + "\" is not a text");
    const std::string text = found->get<std::string>();
    if (text.empty()) throw HostError(where + ": \"" + key + "\" is empty");
    return text;
}

}  // namespace

Baseline::Baseline(const std::string& path) : m_path(path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw HostError("cannot open the baseline " + path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // With exceptions turned off the parser returns a discarded value for bad text, an empty file
    // included, and the next line makes it a HostError naming the file.
    const Json list = Json::parse(text, nullptr, false);
    if (list.is_discarded()) throw HostError(path + " is not JSON");
    if (!list.is_array()) throw HostError(path + " is not a JSON list of {\"module\", \"check\", \"reason\"}");
    for (size_t index = 0; index < list.size(); ++index) {
        const Json& entry = list[index];
        if (!entry.is_object())
            throw HostError(path + ": entry " + std::to_string(index + 1) +
                            " is not an object of \"module\", \"check\" and \"reason\"");
        // Unknown keys are refused before the texts are read, so a misspelt "chekc" is reported by
        // that name and not as a missing "check".
        for (const auto& [key, value] : entry.items())
            if (key != "module" && key != "check" && key != "reason")
                throw HostError(path + ": entry " + std::to_string(index + 1) + " has the unknown key " +
                                echoText(key));
        BaselineEntry read{entryText(entry, "module", index, path), entryText(entry, "check", index, path),
                           entryText(entry, "reason", index, path)};
        // m_entries holds only the entries before this one, so a repeated pair is reported at its
        // later place.
        if (find(read.module, read.check))
            throw HostError(path + ": entry " + std::to_string(index + 1) + " lists " + echoText(read.module) + " " +
                            echoText(read.check) + " a second time");
        m_entries.push_back(std::move(read));
    }
}

void Baseline::requireNamesIn(const std::vector<std::string>& moduleIds) const {
    for (const BaselineEntry& entry : m_entries) {
        if (std::find(moduleIds.begin(), moduleIds.end(), entry.module) == moduleIds.end())
            throw HostError(m_path + ": the pack has no module " + echoText(entry.module));
        if (!findCheck(entry.check))
            throw HostError(m_path + ": there is no check " + echoText(entry.check) + " (see tqhost validate --list)");
    }
}

Report Baseline::applied(Report report) const {
    const BaselineEntry* entry = find(report.module, report.item.check);
    if (!entry) return report;
    // Only a changed outcome takes the entry's reason; a listed skip leaves through the last
    // branch untouched.
    if (report.outcome == Outcome::Failed || report.outcome == Outcome::Warning) report.outcome = Outcome::Known;
    else if (report.outcome == Outcome::Passed) report.outcome = Outcome::Stale;
    else return report;
    report.reason = entry->reason;
    return report;
}

// The pointer leads into m_entries and is good only while that vector is unchanged; null means the
// pair is not listed.
const BaselineEntry* Baseline::find(const std::string& module, const std::string& check) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const BaselineEntry& entry) {
        return entry.module == module && entry.check == check;
    });
    return found == m_entries.end() ? nullptr : &*found;
}

}  // namespace tqhost
