// The atof and "%f" rules of common/number_text: literal tables that hold on every target, and,
// on the Linux build, comparisons with the C library itself over many values.
#include "modules/common/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

using tq::appendFixed6;
using tq::formatFixed6;
using tq::kFixed6MaxLength;
using tq::parseDecimalPrefix;
using tq::parseFloatPrefix;
using tq::parseIntegerPrefix;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::string fixed6(double value)
{
    char buffer[kFixed6MaxLength];
    return std::string(buffer, formatFixed6(buffer, value));
}

// Bit patterns, so that -0.0 and 0.0 differ and a failure shows the exact values.
::testing::AssertionResult sameDouble(double expected, double actual)
{
    if (std::bit_cast<std::uint64_t>(expected) == std::bit_cast<std::uint64_t>(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << std::hexfloat << expected << ", got " << actual;
}

// ---- text to number --------------------------------------------------------------------------

struct PrefixCase {
    const char* text;
    double expected;
};

const PrefixCase kPrefixCases[] = {
    {"  +1.5e3xyz", 1500.0},
    {"-.5", -0.5},
    {"1.", 1.0},
    {".5", 0.5},
    {"-0", -0.0},
    {"-0.0e7", -0.0},
    {"2.5e1,-0.5x,", 25.0},
    {" 2.5e1 ", 25.0},
    {"-0.5x", -0.5},
    {"1.5E-3", 0.0015},
    {"1e5", 1e5},
    {"1e", 1.0},
    {"1e+", 1.0},
    {"1e-x", 1.0},
    {"1.e2", 100.0},
    {"\t\n 7", 7.0},
    {"\v\f\r8", 8.0},
    {"1,000", 1.0},  // a comma is no decimal point, whatever the locale
    {"000123.4500", 123.45},
    // no number at all
    {"", 0.0},
    {".", 0.0},
    {"-", 0.0},
    {"+", 0.0},
    {"-.", 0.0},
    {".e5", 0.0},
    {"+-1", 0.0},
    {"abc", 0.0},
    {"\x01" "5", 0.0},  // only the C white space is skipped
    // decimal numbers only
    {"0x10", 0.0},
    {"0x1p3", 0.0},
    {"-0x10", -0.0},
    {"inf", 0.0},
    {"-inf", 0.0},
    {"infinity", 0.0},
    {"nan", 0.0},
    {"NAN(123)", 0.0},
    // beyond the double range, as strtod
    {"1e400", kInf},
    {"-1e400", -kInf},
    {"1e99999999999999999999999", kInf},
    {"0.00001e314", kInf},          // 1e309
    {"1000000e303", kInf},          // 1e309
    {"1e-400", 0.0},
    {"-1e-400", -0.0},
    {"1e-99999999999999999999999", 0.0},
    {"123456e-330", 0.0},           // 1.2e-325, below half the smallest subnormal
    {"2.4703282292062327e-324", 0.0},
    // near the edges but inside
    {"0.001e311", 1e308},
    {"1.7976931348623157e308", DBL_MAX},
    {"4e-320", 4e-320},
    {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
    {"0.000000000000000000000000000001e-294", 0.0},  // 1e-325
    // short numbers that a product rounded twice (to 64 bits, then to double) gets wrong
    {"6.8080417e+26", 0x1.1992f200f7b5fp+89},
    {"-6.21614779e+23", -0x1.07439c00987fdp+79},
    {"5.12207939e+26", 0x1.a7b04002eb833p+88},
    {"323498654723e18", 0x1.0551f42f15ce9p+98},
};

TEST(ParseDecimalPrefix, ReadsTheLongestDecimalPrefix)
{
    for (const PrefixCase& c : kPrefixCases)
        EXPECT_TRUE(sameDouble(c.expected, parseDecimalPrefix(c.text))) << "text \"" << c.text << "\"";
}

TEST(ParseDecimalPrefix, StopsAtTheEndOfTheField)
{
    // Fields cut from larger buffers; what follows the field would extend the number.
    const std::string_view buffer = "9912.5e399,12345";
    EXPECT_TRUE(sameDouble(12.5, parseDecimalPrefix(buffer.substr(2, 4))));     // "12.5"
    EXPECT_TRUE(sameDouble(12.0, parseDecimalPrefix(buffer.substr(2, 3))));     // "12."
    EXPECT_TRUE(sameDouble(12.5, parseDecimalPrefix(buffer.substr(2, 5))));     // "12.5e"
    EXPECT_TRUE(sameDouble(12.5e3, parseDecimalPrefix(buffer.substr(2, 6))));   // "12.5e3"
    EXPECT_TRUE(sameDouble(kInf, parseDecimalPrefix(buffer.substr(2, 8))));     // "12.5e399"
    EXPECT_TRUE(sameDouble(12.0, parseDecimalPrefix(buffer.substr(11, 2))));    // "12" of "12345"
    EXPECT_TRUE(sameDouble(0.0, parseDecimalPrefix(buffer.substr(4, 1))));      // "."
    EXPECT_TRUE(sameDouble(0.0, parseDecimalPrefix(buffer.substr(11, 0))));     // empty
    EXPECT_TRUE(sameDouble(0.0, parseDecimalPrefix(std::string_view())));
    const char spaces[] = {' ', ' ', '7'};
    EXPECT_TRUE(sameDouble(0.0, parseDecimalPrefix(std::string_view(spaces, 2))));
}

struct IntegerCase {
    const char* text;
    std::int32_t expected;
};

// The atoi rule, with strtol's answer beyond the 32-bit range.
const IntegerCase kIntegerCases[] = {
    {"2", 2},
    {" 2", 2},
    {"\t\n\v\f\r 7", 7},
    {"2x", 2},
    {"3.7", 3},
    {"-1", -1},
    {"+4", 4},
    {"-0", 0},
    {"007", 7},
    {"1,2", 1},
    {"", 0},
    {"abc", 0},
    {"-", 0},
    {"+-1", 0},
    {"--1", 0},
    {"- 1", 0},
    {"x1", 0},
    {"\x01" "5", 0},  // only the C white space is skipped
    {"0x10", 0},
    {"1e3", 1},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", INT32_MAX},
    {"-2147483649", INT32_MIN},
    {"4294967296", INT32_MAX},
    {"99999999999999999999999", INT32_MAX},
    {"-99999999999999999999999", INT32_MIN},
};

TEST(ParseIntegerPrefix, ReadsTheAtoiPrefixAndSaturates)
{
    for (const IntegerCase& c : kIntegerCases)
        EXPECT_EQ(c.expected, parseIntegerPrefix(c.text)) << "text \"" << c.text << "\"";
    EXPECT_EQ(12, parseIntegerPrefix(std::string_view("12345").substr(0, 2))) << "the field ends where it is cut";
}

TEST(ParseFloatPrefix, RoundsTheDoubleToTheNearestFloat)
{
    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"0.1", 0.1f},
        {"-2.5", -2.5f},
        {"3.4028234663852886e38", FLT_MAX},
        {"1e39", std::numeric_limits<float>::infinity()},
        {"-1e39", -std::numeric_limits<float>::infinity()},
        {"1e-46", 0.0f},
        {"-1e-46", -0.0f},
        {"1e-40", 1e-40f},  // float subnormal
        // 1 + 2^-24 + 1e-26: a float read directly would round up to 1 + 2^-23, but the double
        // is 1 + 2^-24 exactly, a float tie that rounds to even.
        {"1.00000005960464477539062501", 1.0f},
        {"inf", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c.expected), std::bit_cast<std::uint32_t>(parseFloatPrefix(c.text)))
            << "text \"" << c.text << "\"";
}

#if defined(__i386__)
TEST(ParseDecimalPrefix, IgnoresAndKeepsTheCallersX87Mode)
{
    // A host may leave the x87 unit in any mode; this one rounds toward zero.
    std::uint16_t saved = 0;
    asm volatile("fnstcw %0" : "=m"(saved));
    const std::uint16_t towardZero = 0x0F7F;
    asm volatile("fldcw %0" : : "m"(towardZero));
    const double value = parseDecimalPrefix("6.8080417e+26");
    std::uint16_t after = 0;
    asm volatile("fnstcw %0" : "=m"(after));
    asm volatile("fldcw %0" : : "m"(saved));
    EXPECT_TRUE(sameDouble(0x1.1992f200f7b5fp+89, value));
    EXPECT_EQ(towardZero, after);
}
#endif

// ---- number to text --------------------------------------------------------------------------

TEST(FormatFixed6, WritesTheCLocalePercentFText)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {0.5, "0.500000"},
        {-1.0, "-1.000000"},
        {0.1234567, "0.123457"},
        {-1e-9, "-0.000000"},
        {5e-7, "0.000000"},        // the double lies just below the tie
        {2.5e-7, "0.000000"},
        {1.0000005, "1.000001"},   // the double lies just above the tie
        {1.5e-6, "0.000002"},
        {0.9999996, "1.000000"},   // the carry runs through every digit
        {9.9999996, "10.000000"},
        // exact binary ties (odd multiples of 1/128) round to even, and their neighbours away
        {0.0078125, "0.007812"},
        {0.0234375, "0.023438"},
        {-0.0078125, "-0.007812"},
        {1000000.0078125, "1000000.007812"},
        {std::nextafter(0.0078125, 1.0), "0.007813"},
        {std::nextafter(0.0234375, 0.0), "0.023437"},
        {1e22, "10000000000000000000000.000000"},
        {static_cast<double>(FLT_MAX), "340282346638528859811704183484516925440.000000"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, fixed6(c.value)) << std::hexfloat << "value " << c.value;
}

TEST(FormatFixed6, TheLongestTextFitsTheBuffer)
{
    const std::string text = fixed6(-DBL_MAX);
    EXPECT_EQ(kFixed6MaxLength, text.size());
    EXPECT_EQ("-179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000",
              text);
}

TEST(AppendFixed6, AppendsToTheText)
{
    std::string text = "x=";
    appendFixed6(text, 0.5);
    text += ',';
    appendFixed6(text, -DBL_MAX);
    EXPECT_EQ("x=0.500000," + fixed6(-DBL_MAX), text);
}

// ---- locale ----------------------------------------------------------------------------------

TEST(NumberText, ADecimalCommaLocaleChangesNothing)
{
    const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "German_Germany.1252", "German"};
    const char* chosen = nullptr;
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            chosen = name;
            break;
        }
    if (!chosen) {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    const double parsedPoint = parseDecimalPrefix("1.5");
    const double parsedComma = parseDecimalPrefix("1,5");
    const std::string text = fixed6(-1234.5);
    std::setlocale(LC_ALL, "C");
    std::printf("decimal-comma locale: %s\n", chosen);
    EXPECT_EQ(1.5, parsedPoint) << chosen;
    EXPECT_EQ(1.0, parsedComma) << chosen;
    EXPECT_EQ("-1234.500000", text) << chosen;
}

// ---- against the C library (Linux build: glibc is the reference) ------------------------------

#ifdef __linux__

// One engine per test, seeded from TQ_SEED when set (to replay a failure), else at random.
std::uint64_t testSeed()
{
    const char* fromEnvironment = std::getenv("TQ_SEED");
    const std::uint64_t seed = fromEnvironment ? std::strtoull(fromEnvironment, nullptr, 10)
                                               : (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
    std::printf("TQ_SEED=%llu\n", static_cast<unsigned long long>(seed));
    return seed;
}

class AgainstCLibrary : public ::testing::Test {
protected:
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
    const std::uint64_t seed = testSeed();
    std::mt19937_64 random{seed};
};

std::string libcFixed6(double value)
{
    char buffer[kFixed6MaxLength + 1];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

std::string libcText(const char* format, double value)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

void expectFormatMatches(double value, int& failures)
{
    const std::string expected = libcFixed6(value);
    const std::string actual = fixed6(value);
    if (expected != actual && ++failures <= 10)
        ADD_FAILURE() << std::hexfloat << "value " << value << ": printf \"" << expected << "\", ours \"" << actual << "\"";
}

void expectParseMatches(const std::string& text, int& failures)
{
    const double expected = std::strtod(text.c_str(), nullptr);
    const double actual = parseDecimalPrefix(text);
    const float expectedFloat = static_cast<float>(std::atof(text.c_str()));
    const float actualFloat = parseFloatPrefix(text);
    const bool same = std::bit_cast<std::uint64_t>(expected) == std::bit_cast<std::uint64_t>(actual)
                      && std::bit_cast<std::uint32_t>(expectedFloat) == std::bit_cast<std::uint32_t>(actualFloat);
    if (!same && ++failures <= 10)
        ADD_FAILURE() << std::hexfloat << "text \"" << text << "\": strtod " << expected << ", ours " << actual
                      << "; float " << expectedFloat << " vs " << actualFloat;
}

// strtol where long has 32 bits saturates exactly as the rule does; strtoll is clamped to match.
TEST_F(AgainstCLibrary, ReadsIntegersAsStrtol)
{
    const char alphabet[] = " \t+-0123456789x.9";
    std::uniform_int_distribution<int> length(0, 24), pick(0, sizeof alphabet - 2);
    for (int n = 0; n < 100000; ++n) {
        std::string text;
        for (int k = length(random); k > 0; --k) text += alphabet[pick(random)];
        const long long wide = std::strtoll(text.c_str(), nullptr, 10);
        const auto expected = static_cast<std::int32_t>(std::clamp<long long>(wide, INT32_MIN, INT32_MAX));
        ASSERT_EQ(expected, parseIntegerPrefix(text)) << "text \"" << text << "\"";
    }
}

TEST_F(AgainstCLibrary, FormatsEveryKindOfFloat)
{
    SCOPED_TRACE("TQ_SEED=" + std::to_string(seed));
    int failures = 0;
    for (int i = 0; i < 200000; ++i)
        expectFormatMatches(std::bit_cast<float>(static_cast<std::uint32_t>(random())), failures);
    EXPECT_EQ(0, failures);
}

TEST_F(AgainstCLibrary, FormatsEveryKindOfDouble)
{
    SCOPED_TRACE("TQ_SEED=" + std::to_string(seed));
    int failures = 0;
    std::uniform_real_distribution<double> panel(-1e7, 1e7);
    std::uniform_int_distribution<std::int64_t> odd(-(std::int64_t{1} << 52), std::int64_t{1} << 52);
    for (int i = 0; i < 100000; ++i) {
        expectFormatMatches(std::bit_cast<double>(random()), failures);  // whole range, inf, nan
        expectFormatMatches(panel(random), failures);
        // exact ties at the sixth decimal (odd multiples of 1/128) and their two neighbours
        const double tie = static_cast<double>(odd(random) | 1) / 128.0;
        expectFormatMatches(tie, failures);
        expectFormatMatches(std::nextafter(tie, kInf), failures);
        expectFormatMatches(std::nextafter(tie, -kInf), failures);
        // values a hair off a decimal tie, as typed numbers like 0.0000005 are
        const double decimalTie = (static_cast<double>(odd(random) % 100000000) + 0.5) / 1e6;
        expectFormatMatches(decimalTie, failures);
    }
    EXPECT_EQ(0, failures);
}

TEST_F(AgainstCLibrary, ParsesPrintedNumbers)
{
    SCOPED_TRACE("TQ_SEED=" + std::to_string(seed));
    int failures = 0;
    for (int i = 0; i < 50000; ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        const double d = std::bit_cast<double>(random());
        if (std::isfinite(f))
            for (const char* format : {"%.9g", "%f", "%.3e"})
                expectParseMatches(libcText(format, f), failures);
        if (std::isfinite(d))
            for (const char* format : {"%.17g", "%.16e", "%.20f"})
                expectParseMatches(libcText(format, d), failures);
    }
    EXPECT_EQ(0, failures);
}

// Random texts from the grammar of a decimal prefix, with the pieces that end it early: white
// space, signs, digit runs up to hundreds long, points, exponents with and without digits over
// and beyond the double range, and a tail of junk. No "0x", "inf" or "nan": there the C library
// reads what this rule does not.
TEST_F(AgainstCLibrary, ParsesRandomDecimalPrefixes)
{
    SCOPED_TRACE("TQ_SEED=" + std::to_string(seed));
    const std::string spaces = " \t\n\v\f\r";
    const std::string junk = " ,;+-.eEzk#0123456789";
    auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto digits = [&](std::string& text) {
        const std::size_t count = chance(5) ? random() % 400 : random() % 25;
        const bool zeros = chance(20);
        for (std::size_t i = 0; i < count; ++i)
            text += zeros && i + 2 < count ? '0' : static_cast<char>('0' + random() % 10);
    };
    int failures = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        while (chance(20))
            text += pick(spaces);
        if (chance(40))
            text += chance(50) ? '-' : '+';
        digits(text);
        if (chance(60)) {
            text += '.';
            digits(text);
        }
        if (chance(50)) {
            text += chance(50) ? 'e' : 'E';
            if (chance(60))
                text += chance(50) ? '-' : '+';
            if (chance(90))
                text += std::to_string(random() % (chance(10) ? 100000 : 700));
        }
        while (chance(30))
            text += pick(junk);
        if (text.find_first_of("xX") == std::string::npos)  // "0x" is read differently on purpose
            expectParseMatches(text, failures);
    }
    EXPECT_EQ(0, failures);
}

#endif  // __linux__

}  // namespace
