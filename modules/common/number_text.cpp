#include "modules/common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tq {

namespace {

constexpr bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipDigits(const char* p, const char* end)
{
    while (p != end && isDigit(*p))
        ++p;
    return p;
}

// Past the leading C white space and an optional sign of a field; `negative` tells the sign.
const char* skipSpaceAndSign(std::string_view field, bool& negative)
{
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p != end && isCSpace(*p))
        ++p;
    negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    return p;
}

// from_chars reports a range error without a value; strtod gives an infinity above DBL_MAX and
// zero below the smallest subnormal. Those two lie on either side of 1.0, so the decimal
// exponent of the leading nonzero digit (there is one, or the value would be zero) decides.
bool isOverflow(const char* digits, const char* pointOrEnd, const char* exponent, const char* end)
{
    const char* lead = digits;
    while (*lead == '0' || *lead == '.')
        ++lead;
    long long power = lead < pointOrEnd ? pointOrEnd - lead - 1 : -(lead - pointOrEnd);
    if (exponent != end) {  // 'e', optional sign, at least one digit
        const char* p = exponent + 1;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        long long e = 0;
        for (; p != end; ++p)
            if (e < 1000000)  // far beyond any double; keeps the count from overflowing
                e = e * 10 + (*p - '0');
        power += negative ? -e : e;
    }
    return power >= 0;
}

// The 32-bit x86 builds of libstdc++ (Linux and MinGW) compute from_chars' short path (up to 19
// digits times a power of ten up to 1e22) on the x87 unit, which rounds to 64 bits and then to
// double: a double rounding that misses the nearest double now and then ("6.8080417e+26").
// For the call the x87 is set to 53-bit precision, round to nearest, exceptions masked, so that
// product rounds once; the caller's control word comes back after. The other paths of from_chars
// use integers only.
class X87DoubleRounding {
public:
#if defined(__i386__)
    X87DoubleRounding() noexcept
    {
        constexpr std::uint16_t kDoubleNearestMasked = 0x027F;
        asm volatile("fnstcw %0" : "=m"(m_saved) : : "memory");
        asm volatile("fldcw %0" : : "m"(kDoubleNearestMasked) : "memory");
    }
    ~X87DoubleRounding() { asm volatile("fldcw %0" : : "m"(m_saved) : "memory"); }
    X87DoubleRounding(const X87DoubleRounding&) = delete;
    X87DoubleRounding& operator=(const X87DoubleRounding&) = delete;

private:
    std::uint16_t m_saved;
#endif
};

}  // namespace

double parseDecimalPrefix(std::string_view field) noexcept
{
    const char* const end = field.data() + field.size();
    bool negative = false;
    const char* p = skipSpaceAndSign(field, negative);
    // from_chars takes no '+', so the digits go in unsigned and the sign is applied after;
    // round-to-nearest is symmetric, so this equals strtod on the signed text.
    const char* const digits = p;
    const char* const pointOrEnd = skipDigits(p, end);
    const bool hasPoint = pointOrEnd != end && *pointOrEnd == '.';
    p = hasPoint ? skipDigits(pointOrEnd + 1, end) : pointOrEnd;
    if (p - digits == (hasPoint ? 1 : 0))  // no digit: "", "-", "." or "-."
        return 0.0;
    const char* const exponent = p;
    if (p != end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != end && (*q == '+' || *q == '-'))
            ++q;
        if (q != end && isDigit(*q))
            p = skipDigits(q, end);
    }
    const char* const numberEnd = p;  // == exponent when there is no exponent

    double value = 0.0;
    const X87DoubleRounding rounding{};
    if (std::from_chars(digits, numberEnd, value, std::chars_format::general).ec
        == std::errc::result_out_of_range)
        value = isOverflow(digits, pointOrEnd, exponent, numberEnd) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

std::int32_t parseIntegerPrefix(std::string_view field) noexcept
{
    const char* const end = field.data() + field.size();
    bool negative = false;
    const char* const p = skipSpaceAndSign(field, negative);
    // The magnitude goes in unsigned, so that 2147483648 still fits for INT32_MIN; from_chars
    // reads no digit as an error and leaves it at 0.
    std::uint32_t magnitude = 0;
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (std::from_chars(p, end, magnitude).ec == std::errc::result_out_of_range || magnitude > limit)
        magnitude = limit;
    return negative ? static_cast<std::int32_t>(0u - magnitude) : static_cast<std::int32_t>(magnitude);
}

std::size_t formatFixed6(char* out, double value) noexcept
{
    // to_chars spells non-finite values "inf", "-inf", "nan" and, for a NaN with the sign bit,
    // "-nan", as glibc's printf does; msvcrt's printf spells them otherwise, so both targets
    // give the glibc texts.
    return std::to_chars(out, out + kFixed6MaxLength, value, std::chars_format::fixed, 6).ptr - out;
}

void appendFixed6(std::string& text, double value)
{
    char buffer[kFixed6MaxLength];
    text.append(buffer, formatFixed6(buffer, value));
}

}  // namespace tq
