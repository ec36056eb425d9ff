// What the verbs render, sweep and doc share: reading their words (the
// positional ones first, then options with values) and writing their files.
#pragma once

#include <string>
#include <vector>

#include "host/engine/pin_value.h"

namespace tqhost {

class VerbOptions {
public:
    // `args` starts with the verb; UsageError when fewer than `positional` words follow it.
    VerbOptions(const std::vector<std::string>& args, size_t positional);

    const std::string& operator[](size_t i) const { return m_args.at(i + 1); }
    // The next option ("--out"), or false at the end; a word that is no option is a usage error.
    bool nextOption(std::string& option);
    // The option's value: the next word; as a number, finite (host/base/numbers.h).
    const std::string& text();
    double number();
    long long integer(long long min, long long max);
    [[noreturn]] void unknown() const;

private:
    const std::vector<std::string>& m_args;
    size_t m_at;
    std::string m_option;
};

// Writes the whole text; HostError, and no file left behind, when that fails.
void writeTextFile(const std::string& path, const std::string& content);

}  // namespace tqhost
