// The words of a scenario line and what they name: the tokenizer (quoted
// text with its escapes), pin references with an optional sample index,
// statuses, and numbers as scenarios show and compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/pin_table.h"

namespace tqhost::scenario {

struct Token {
    std::string text;
    bool quoted = false;
    std::string suffix;  // what follows a closing quote directly, e.g. "[3]"
    size_t begin = 0, end = 0;  // where it stands in the line
};

// The most frames one process call of a scenario gets.
inline constexpr long long kMaxBlockSize = 1 << 20;

// The words of one line, up to a # that begins a word; quoted text may hold
// \n, \t, \r, \", \\ and \xNN. HostError when a quote or an escape is bad,
// and for a NUL byte in the line.
std::vector<Token> tokenize(std::string_view line);

// A number for a pin: a number, yes/no, or the name of one of its list entries.
double parseValue(const Token& token, const PinEntry& pin);
// one-shot, streaming, stopped or a number.
int32_t parseStatus(const Token& token);
// A whole number of the int32_t range, named `what` when it is not one.
int32_t parseInt32(const Token& token, const char* what);

// The value as scenarios show it: float pins at float precision.
std::string formatNumber(double value, int32_t datatype);
// Whether `expect` holds: within 1e-5, relative above 1; NaN and infinities exactly.
bool closeEnough(double actual, double expected);

// A pin named in a script, and the sample it names, if any.
struct PinRef {
    int table = 0;
    std::optional<size_t> sample;
};

// A pin by name or table index, with [N] for one sample of an audio pin.
PinRef parsePin(const Token& token, const std::vector<PinEntry>& pins);

}  // namespace tqhost::scenario
