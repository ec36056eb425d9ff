#include "host/tool/verb_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

#include "host/base/numbers.h"
#include "host/base/text.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

UsageError notAFlagValue(const std::string& flag, const std::string& value) {
    return UsageError(flag + " is a flag: give it alone or as " + flag + "=yes|no, not " + quotedText(value));
}

}  // namespace

Arguments::Arguments(std::span<const OptionSpec> options, const std::vector<std::string>& args) {
    // An empty value after "=" is none: CLI11 takes "--json=" as the flag
    // alone, and "--out=" as an --out waiting for the next word.
    for (size_t i = 1; i < args.size() && args[i] != "--"; ++i)
        for (const OptionSpec& option : options)
            if (args[i] == std::string(option.name) + "=") {
                if (option.kind == OptionKind::flag) throw notAFlagValue(option.name, "");
                throw UsageError(std::string(option.name) + " needs a value");
            }
    CLI::App parser;
    parser.set_help_flag("-h,--help");
    parser.set_version_flag("--version");
    parser.allow_extras();  // reported below as an unknown option, in the tool's words
    parser.allow_windows_style_options(false);  // a word "/path" is a path on every system
    parser.add_option("words", m_words);
    std::map<std::string, size_t> flagCounts;
    for (const OptionSpec& option : options) {
        if (option.kind == OptionKind::flag) {
            parser.add_flag(option.name, flagCounts[option.name]);
            continue;
        }
        // One value per use: --set A=1 B=2 leaves B=2 a word, as it was given.
        parser.add_option(option.name, m_values[option.name])->allow_extra_args(false);
    }
    // CLI11 takes the words last first; it is handed them in order.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
    try {
        parser.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        m_request = Request::help;
        return;
    } catch (const CLI::CallForVersion&) {
        m_request = Request::version;
        return;
    } catch (const CLI::ArgumentMismatch& failure) {
        // "--out: 1 required TEXT missing": the option is named before the colon.
        const std::string what = failure.what();
        throw UsageError(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ConversionError& failure) {
        // Only a flag's value is converted: "Could not convert: --json = x".
        const std::string what = failure.what();
        const size_t name = what.find("--"), value = what.find(" = ");
        if (name == std::string::npos || value == std::string::npos) throw UsageError(what);
        throw notAFlagValue(what.substr(name, value - name), what.substr(value + 3));
    } catch (const CLI::ParseError& failure) {
        throw UsageError(failure.what());
    }
    for (const std::string& extra : parser.remaining())
        if (extra != "--") throw UsageError("unknown option " + extra);
    for (const auto& [name, count] : flagCounts) m_values[name].assign(count, "");
    for (const OptionSpec& option : options) {
        const std::vector<std::string>& given = m_values[option.name];
        if (option.kind == OptionKind::value && given.size() > 1)
            throw UsageError(std::string(option.name) + " is given more than once");
        // --out "" would read as no --out at all.
        if (option.kind != OptionKind::flag && std::find(given.begin(), given.end(), "") != given.end())
            throw UsageError(std::string(option.name) + " needs a value");
    }
}

const std::vector<std::string>& Arguments::values(std::string_view option) const {
    const auto found = m_values.find(option);
    // An undeclared name is a mistake in the verb's code, not in the user's input, hence no
    // UsageError.
    if (found == m_values.end()) throw std::logic_error("option " + std::string(option) + " is not declared");
    return found->second;
}

bool Arguments::has(std::string_view option) const { return !values(option).empty(); }

std::optional<std::string> Arguments::text(std::string_view option) const {
    const std::vector<std::string>& given = values(option);
    if (given.empty()) return std::nullopt;
    return given.front();
}

const std::vector<std::string>& Arguments::texts(std::string_view option) const { return values(option); }

std::optional<double> Arguments::number(std::string_view option) const {
    const std::optional<std::string> word = text(option);
    if (!word) return std::nullopt;
    const double limit = std::numeric_limits<double>::max();
    return readFinite(*word, option, -limit, limit);
}

std::optional<long long> Arguments::integer(std::string_view option, long long min, long long max) const {
    const std::optional<std::string> word = text(option);
    if (!word) return std::nullopt;
    return readWhole(*word, option, min, max);
}

std::string outputName(const std::string& path) { return path == kStandardOutput ? "standard output" : path; }

namespace {

// Whether two paths name one file (the same existing file, or the same place).
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code failure;
    if (std::filesystem::equivalent(a, b, failure)) return true;
    const std::filesystem::path placeA = std::filesystem::weakly_canonical(a, failure);
    if (failure) return false;
    const std::filesystem::path placeB = std::filesystem::weakly_canonical(b, failure);
    return !failure && placeA == placeB;
}

}  // namespace

void refuseSharedFiles(const std::vector<std::pair<const char*, std::string>>& files) {
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (!files[i].second.empty() && !files[j].second.empty() && sameFile(files[i].second, files[j].second))
                throw HostError(std::string(files[i].first) + " and " + files[j].first + " name the same file, " +
                                files[j].second);
}

}  // namespace tqhost
