/*
 * Splits a scenario line into tokens and turns single tokens into pin values, statuses, whole
 * numbers and pin references. tokenize runs first and keeps with each token whether it was quoted
 * and what followed the closing quote; parsePin needs both to tell a pin's name from a sample
 * index, while the other token readers use the text alone. What tokenize and parsePin cannot
 * accept ends in a HostError. No state is kept between calls.
 */
#include "host/scenario/tokens.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "host/base/numbers.h"
#include "host/base/text.h"
#include "host/engine/pin_value.h"

namespace tqhost::scenario {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isFloatPin(int32_t datatype) { return datatype == DT_REAL || datatype == DT_FSAMPLE; }

}  // namespace

std::vector<Token> tokenize(std::string_view line) {
    if (const size_t nul = line.find('\0'); nul != std::string_view::npos)
        throw HostError("the line holds a NUL byte (column " + std::to_string(nul + 1) + ")");
    std::vector<Token> tokens;
    size_t i = 0;
    while (true) {
        while (i < line.size() && isSpace(line[i])) ++i;
        // A # counts only where a word would begin, so a#b stays one word. An empty or blank line
        // gives no tokens.
        if (i == line.size() || line[i] == '#') return tokens;
        Token token;
        token.begin = i;
        if (line[i] != '"') {
            while (i < line.size() && !isSpace(line[i])) token.text += line[i++];
            token.end = i;
            tokens.push_back(std::move(token));
            continue;
        }
        token.quoted = true;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                token.text += line[i];
                continue;
            }
            // A backslash as the last character leaves i at the end of the line, so the check
            // after the loop reports text that does not end.
            if (++i == line.size()) break;
            switch (line[i]) {
                case 'n': token.text += '\n'; break;
                case 't': token.text += '\t'; break;
                case 'r': token.text += '\r'; break;
                case '"': token.text += '"'; break;
                case '\\': token.text += '\\'; break;
                case 'x': {  // \xNN, as quotedText writes other control bytes
                    unsigned code = 0;
                    // i stands on the x, so the digits are at i + 1 and i + 2 and both must lie in
                    // the line. from_chars may stop early: in \x4" it reads only the 4, and the
                    // check of end refuses that.
                    const auto [end, error] = i + 2 < line.size()
                                                  ? std::from_chars(line.data() + i + 1, line.data() + i + 3, code, 16)
                                                  : std::from_chars_result{nullptr, std::errc::invalid_argument};
                    if (error != std::errc() || end != line.data() + i + 3)
                        throw HostError("\\x needs two hex digits in quoted text");
                    token.text += static_cast<char>(code);
                    i += 2;
                    break;
                }
                default: throw HostError(std::string("unknown escape \\") + line[i] + " in quoted text");
            }
        }
        if (i >= line.size()) throw HostError("quoted text does not end");
        // Everything from the closing quote to the next blank goes to the suffix: "A"[3] gives the
        // text A and the suffix [3].
        for (++i; i < line.size() && !isSpace(line[i]);) token.suffix += line[i++];
        token.end = i;
        tokens.push_back(std::move(token));
    }
}

double parseValue(const Token& token, const PinEntry& pin) { return parsePinValue(token.text, pin); }

int32_t parseStatus(const Token& token) {
    if (token.text == "stopped") return PS_STOPPED;
    if (token.text == "one-shot") return PS_ONE_SHOT;
    if (token.text == "streaming") return PS_STREAMING;
    // Only a number goes on to parseInt32, so other words get the message that lists the statuses.
    if (parseNumber(token.text)) return parseInt32(token, "status");
    throw HostError(echoText(token.text) + " is not a status (one-shot, streaming, stopped or a number)");
}

int32_t parseInt32(const Token& token, const char* what) {
    return static_cast<int32_t>(
        readWhole(token.text, what, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string formatNumber(double value, int32_t datatype) {
    // 0.1f widened to a double is 0.10000000149011612; narrowing it again lets a float pin show
    // 0.1.
    return isFloatPin(datatype) ? shortestText(static_cast<float>(value)) : shortestText(value);
}

bool closeEnough(double actual, double expected) {
    if (std::isnan(expected)) return std::isnan(actual);
    // Infinity minus infinity is NaN, which would fail the comparison below, so infinities are
    // compared directly.
    if (std::isinf(expected)) return actual == expected;
    // The tolerance stays at 1e-5 up to 1 and grows above it: an expected 200 allows 0.002. A NaN
    // in actual fails here.
    return std::fabs(actual - expected) <= 1e-5 * std::max(1.0, std::fabs(expected));
}

PinRef parsePin(const Token& token, const std::vector<PinEntry>& pins) {
    std::string name = token.text;
    std::string suffix = token.suffix;
    // A bare word carries the index in its text: IN[3] splits into IN and [3]. In a quoted token a
    // [ belongs to the name, and the index is already in the suffix.
    if (!token.quoted) {
        const size_t open = name.find('[');
        if (open != std::string::npos) {
            suffix = name.substr(open);
            name.resize(open);
        }
    }
    PinRef ref;
    ref.table = token.quoted ? findPin(pins, name) : settingPin(pins, name);
    if (!suffix.empty()) {
        // For a suffix of one character this gives an empty view, not an exception, and the size
        // check below refuses it.
        const std::string_view inside = std::string_view(suffix).substr(1, suffix.size() - 2);
        if (suffix.size() <= 2 || suffix.front() != '[' || suffix.back() != ']' || !parseNumber(inside))
            throw HostError(echoText(suffix) + " after a pin is not a sample index [N]");
        const long long sample = readWhole(inside, "sample index", 0, kMaxBlockSize - 1);
        if (pins[ref.table].datatype != DT_FSAMPLE)
            throw HostError(quotedText(pins[ref.table].name) + " is not an audio pin; it has no samples");
        ref.sample = static_cast<size_t>(sample);
    }
    return ref;
}

}  // namespace tqhost::scenario
