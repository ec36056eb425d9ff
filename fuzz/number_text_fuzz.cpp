// The pack's two number/text rules against the C library they stand in for:
//   - tq::parseDecimalPrefix on the input as a field, and on every "%f" text
//     made below, against strtod in the C locale (c_library_atof.h); the two
//     results must be the same double, bit for bit;
//   - tq::parseIntegerPrefix on the input as a field against strtoll, clamped to
//     the 32-bit range as strtol is where long has 32 bits;
//   - tq::formatFixed6 against snprintf("%f") for the doubles made of each 8
//     bytes of the input and the floats made of each 4, written into a heap
//     block of exactly kFixed6MaxLength characters.
// Any difference aborts with both results. The program never sets a locale,
// so snprintf speaks the C locale too.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/c_library_atof.h"
#include "host/engine/pin_table.h"
#include "modules/common/number_text.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "number_text_fuzz: %s\n", message.c_str());
    std::abort();
}

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string describe(double value) {
    char text[96];
    std::snprintf(text, sizeof text, "%.17g (bits 0x%016" PRIx64 ")", value, bitsOf(value));
    return text;
}

uint16_t x87ControlWord() {
#if defined(__i386__) || defined(__x86_64__)
    uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    return 0;
#endif
}

void checkParse(std::string_view field) {
    const uint16_t controlBefore = x87ControlWord();
    const double ours = tq::parseDecimalPrefix(field);
    if (x87ControlWord() != controlBefore) fail("parseDecimalPrefix left the x87 control word changed");
    const double expected = fuzz::referenceAtof(field);
    if (bitsOf(ours) == bitsOf(expected)) return;
    const bool cut = fuzz::extendedFormStart(field) != std::string_view::npos;
    fail("parseDecimalPrefix(\"" + tqhost::escapeText(field) + "\") = " + describe(ours) + ", strtod gives " +
         describe(expected) + (cut ? " on the text before its inf/nan/hexadecimal part" : ""));
}

void checkInteger(std::string_view field) {
    // The reference stops at an embedded zero byte, as the rule stops at any non-digit.
    const std::int32_t expected = fuzz::referenceAtoi(field);
    const std::int32_t ours = tq::parseIntegerPrefix(field);
    if (ours != expected)
        fail("parseIntegerPrefix(\"" + tqhost::escapeText(field) + "\") = " + std::to_string(ours) +
             ", strtoll clamped gives " + std::to_string(expected));
}

void checkFormat(double value) {
    // Exactly the documented room, on the heap, so ASan sees any write past it.
    const auto ours = std::make_unique<char[]>(tq::kFixed6MaxLength);
    const std::size_t length = tq::formatFixed6(ours.get(), value);
    char expected[tq::kFixed6MaxLength + 16];
    const int expectedLength = std::snprintf(expected, sizeof expected, "%f", value);
    if (expectedLength < 0 || static_cast<std::size_t>(expectedLength) > tq::kFixed6MaxLength)
        fail("snprintf(\"%f\") of " + describe(value) + " is longer than kFixed6MaxLength");
    const std::string_view oursText(ours.get(), length <= tq::kFixed6MaxLength ? length : 0);
    if (length > tq::kFixed6MaxLength || oursText != std::string_view(expected, expectedLength))
        fail("formatFixed6(" + describe(value) + ") = \"" + std::string(oursText) + "\" (" + std::to_string(length) +
             " characters), snprintf(\"%f\") gives \"" + expected + "\"");
    checkParse(oursText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkParse(std::string_view(reinterpret_cast<const char*>(data), size));
    checkInteger(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t at = 0; at + sizeof(double) <= size; at += sizeof(double)) {
        double value;
        std::memcpy(&value, data + at, sizeof value);
        checkFormat(value);
    }
    for (size_t at = 0; at + sizeof(float) <= size; at += sizeof(float)) {
        float value;
        std::memcpy(&value, data + at, sizeof value);
        checkFormat(value);
    }
    return 0;
}
