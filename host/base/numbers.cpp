/*
 * Turns number text typed by a user into a double or a long long, and reports bad input as a
 * HostError built in refuse(). The read functions parse first and then hand the value to the
 * matching require function, together with the original token, so that the message echoes what was
 * typed. Only parseNumber() reports failure by returning nothing.
 */
#include "host/base/numbers.h"

#include <cmath>
#include <limits>

#include "host/base/host_error.h"
#include "host/base/text.h"

namespace tqhost {

namespace {

[[noreturn]] void refuse(std::string_view token, const std::string& problem, std::string_view what) {
    throw HostError(echoText(token) + " is " + problem + " (" + std::string(what) + ")");
}

// A bound as the user would write it: whole ones in full, the float range's
// as the float's shortest text.
std::string boundText(double bound) {
    // The 1e15 limit keeps the cast inside long long and sends infinities, which equal their own
    // trunc(), to the other branch.
    if (bound == std::trunc(bound) && std::fabs(bound) < 1e15) return std::to_string(static_cast<long long>(bound));
    const auto single = static_cast<float>(bound);
    return static_cast<double>(single) == bound ? shortestText(single) : shortestText(bound);
}
std::string boundText(long long bound) { return std::to_string(bound); }

template <class Number>
[[noreturn]] void outOfRange(std::string_view token, std::string_view what, Number low, Number high) {
    refuse(token, "out of range", std::string(what) + ": " + boundText(low) + " to " + boundText(high));
}

}  // namespace

std::optional<double> parseNumber(std::string_view text) {
    // std::from_chars takes no leading plus. One is removed, so "+5" reads as 5 while "++5" is
    // still refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return numberText(text);
}

double readNumber(std::string_view token, std::string_view what) {
    const std::optional<double> value = parseNumber(token);
    if (!value) refuse(token, "not a number", what);
    return *value;
}

double requireFinite(double value, std::string_view token, std::string_view what, double low, double high) {
    // This check must come first: NaN compares false with both bounds and would pass the range
    // test.
    if (!std::isfinite(value)) refuse(token, "not a finite number", what);
    if (value < low || value > high) outOfRange(token, what, low, high);
    return value;
}

long long requireWhole(double value, std::string_view token, std::string_view what, long long low, long long high) {
    // An infinity equals its own trunc(), so that comparison alone would let it through.
    if (!std::isfinite(value) || value != std::trunc(value)) refuse(token, "not a whole number", what);
    // Compared as doubles: the bounds the tool uses are below 2^53, exact in a double.
    if (value < static_cast<double>(low) || value > static_cast<double>(high)) outOfRange(token, what, low, high);
    // Converting a double outside long long's range is undefined, so the cast waits for the range
    // check.
    return static_cast<long long>(value);
}

double requireFloat(double value, std::string_view token, std::string_view what) {
    // NaN and infinities pass unchanged; a finite 1e39 is refused as out of range.
    if (std::isfinite(value))
        requireFinite(value, token, what, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    return value;
}

double readFloat(std::string_view token, std::string_view what) {
    return requireFloat(readNumber(token, what), token, what);
}

double readFinite(std::string_view token, std::string_view what, double low, double high) {
    return requireFinite(readNumber(token, what), token, what, low, high);
}

long long readWhole(std::string_view token, std::string_view what, long long low, long long high) {
    // Whole numbers in plain form are read exactly, also past 2^53.
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (const std::optional<long long> exact = integerText(digits)) {
        if (*exact < low || *exact > high) outOfRange(token, what, low, high);
        return *exact;
    }
    // "1e3" lands here because the integer read stops at the 'e', and becomes 1000 by way of a
    // double.
    return requireWhole(readNumber(token, what), token, what, low, high);
}

}  // namespace tqhost
