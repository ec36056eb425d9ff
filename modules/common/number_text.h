// The pack's number/text rules, shared by every module that reads or writes values as text:
// texts become numbers by the C library's atof and atoi rules, numbers become texts by its "%f"
// format.
// Both work on character ranges, allocate nothing (except appendFixed6) and ignore the process
// locale, so a host that sets a decimal-comma locale changes no result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

// The atof rule on a field (no terminating zero needed): skip leading C white space
// (space, \t \n \v \f \r), read the longest decimal prefix (sign, digits with an optional
// point, an exponent only if it has a digit) and ignore the rest; 0.0 if there is none.
// inf, nan and hexadecimal forms are not decimal numbers: "0x10" reads its "0", "inf" reads 0.0.
// Beyond the double range the result is strtod's: an infinity, or zero with the sign.
// [audio thread] [ui thread]
double parseDecimalPrefix(std::string_view field) noexcept;

// The same, rounded to the nearest 32-bit float from the double, as (float)atof(s) does.
inline float parseFloatPrefix(std::string_view field) noexcept
{
    return static_cast<float>(parseDecimalPrefix(field));
}

// The atoi rule on a field: skip leading C white space, an optional sign, then decimal digits up
// to the first other character; 0 if there is no digit. Beyond the 32-bit range the result is
// INT32_MAX or INT32_MIN, as the C library's strtol gives where long has 32 bits.
// [audio thread] [ui thread]
std::int32_t parseIntegerPrefix(std::string_view field) noexcept;

// Longest "%f" text of a double (or float): that of -DBL_MAX, 309 digits with sign, point and
// six decimals.
inline constexpr std::size_t kFixed6MaxLength = 317;

// The "%f" rule: writes printf("%f", value) as the C locale spells it into out, which must hold
// kFixed6MaxLength characters; no terminating zero. Returns the number of characters written.
// [audio thread] [ui thread]
std::size_t formatFixed6(char* out, double value) noexcept;

// Appends the "%f" text of value to text. [ui thread]
void appendFixed6(std::string& text, double value);

}  // namespace tq
