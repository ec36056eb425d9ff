// The one reading of the numbers the tool takes from its user: scenario
// words, option values and CSV fields. A number is the whole text in
// std::from_chars form, a leading '+' allowed; "nan" and "inf" read as
// themselves. Every refusal is a HostError that names the token (echoed as
// text.h's echoText shows it) and what the number was for:
//   "x" is not a number (WHAT)
//   "nan" is not a finite number (WHAT)
//   "2.5" is not a whole number (WHAT)
//   "0" is out of range (WHAT: LOW to HIGH)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tqhost {

// The number, or nothing when the text is no number at all.
std::optional<double> parseNumber(std::string_view text);

// Any number, NaN and infinities included.
double readNumber(std::string_view token, std::string_view what);
// A value of a float: NaN, an infinity, or a finite number of the float range.
double readFloat(std::string_view token, std::string_view what);
// A finite number from `low` to `high`.
double readFinite(std::string_view token, std::string_view what, double low, double high);
// A whole number from `low` to `high` ("1e3" is 1000; no value past the range
// reaches an integer conversion).
long long readWhole(std::string_view token, std::string_view what, long long low, long long high);

// The checks of readFloat, readFinite and readWhole, on a number already read from `token`.
double requireFloat(double value, std::string_view token, std::string_view what);
double requireFinite(double value, std::string_view token, std::string_view what, double low, double high);
long long requireWhole(double value, std::string_view token, std::string_view what, long long low, long long high);

}  // namespace tqhost
