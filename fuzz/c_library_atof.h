// The pack's atof rule as the C library gives it: glibc's strtod in the C
// locale, on the text cut where strtod would start reading a form the rule
// leaves out (an infinity, a NaN, a hexadecimal number). The rule documents
// those as "0x10" reading its "0" and "inf" reading 0.0, which is exactly what
// strtod makes of the part before them. And the atoi rule: strtoll clamped to
// the 32-bit range, as strtol is where long has 32 bits.
#pragma once

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

inline bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool startsWithNoCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() < lowerWord.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lowerWord[i]) return false;
    }
    return true;
}

// Where, after white space and a sign, an infinity, a NaN or the "x" of a
// hexadecimal number begins; npos when the text has none of them there.
inline std::size_t extendedFormStart(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size() && isCSpace(text[p])) ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    const std::string_view rest = text.substr(p);
    if (startsWithNoCase(rest, "inf") || startsWithNoCase(rest, "nan")) return p;
    if (startsWithNoCase(rest, "0x")) return p + 1;
    return std::string_view::npos;
}

inline double cLocaleStrtod(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// The number the atof rule reads from a field (which may hold zero bytes:
// the number ends at the first, as in strtod).
inline double referenceAtof(std::string_view field) {
    return cLocaleStrtod(std::string(field.substr(0, extendedFormStart(field))));
}

// The number the atoi rule reads from a field (it ends at a zero byte too).
inline int32_t referenceAtoi(std::string_view field) {
    const long long wide = std::strtoll(std::string(field).c_str(), nullptr, 10);
    return static_cast<int32_t>(wide < INT32_MIN ? INT32_MIN : wide > INT32_MAX ? INT32_MAX : wide);
}

}  // namespace fuzz
