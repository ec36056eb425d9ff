// What the verbs share: their command line, read by one parser (CLI11), the
// names of their output files, and the refusal of two that name one file.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/output_file.h"

namespace tqhost {

enum class OptionKind {
    flag,      // --json
    value,     // --out FILE or --out=FILE, at most once
    repeated,  // --set PIN=VALUE, as often as wanted
};

struct OptionSpec {
    const char* name;  // "--out"
    OptionKind kind;
};

// A verb's command line after the verb: its words in order and its options
// in any order among them. Values are kept as text and read as numbers here,
// through the host's number parse, so every verb says the same about a bad one.
class Arguments {
public:
    enum class Request { run, help, version };  // --help (-h) and --version are every verb's

    // `args` starts with the verb. UsageError for an unknown option, a missing
    // value or a value option given twice.
    Arguments(std::span<const OptionSpec> options, const std::vector<std::string>& args);

    Request request() const { return m_request; }
    const std::vector<std::string>& words() const { return m_words; }
    bool has(std::string_view option) const;
    std::optional<std::string> text(std::string_view option) const;
    const std::vector<std::string>& texts(std::string_view option) const;  // of a repeated option
    std::optional<double> number(std::string_view option) const;
    std::optional<long long> integer(std::string_view option, long long min, long long max) const;

private:
    const std::vector<std::string>& values(std::string_view option) const;

    Request m_request = Request::run;
    std::vector<std::string> m_words;
    std::map<std::string, std::vector<std::string>, std::less<>> m_values;  // a flag: one empty value per use
};

// The output's name in a summary line: the path, or "standard output" for
// "-" (kStandardOutput; every output file is an OutputFile, output_file.h).
std::string outputName(const std::string& path);

// HostError when two of the files given (option, path; empty: not given) are
// one: the same existing file, or the same place.
void refuseSharedFiles(const std::vector<std::pair<const char*, std::string>>& files);

}  // namespace tqhost
