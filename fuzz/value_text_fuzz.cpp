// tq::parseValueFields against a plain reading of its own header comment:
// the text is split into std::string fields at its commas, the text after the
// last comma dropped, and each field read with the C library's strtod
// (c_library_atof.h). The first input byte picks the divisor, the rest is the
// text, read in place from libFuzzer's exactly sized block so ASan sees any
// read past its end. Every one of the 32 values must match bit for bit,
// untouched entries included (they start at distinct markers).
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/c_library_atof.h"
#include "host/engine/pin_table.h"
#include "modules/common/value_text.h"

namespace {

using Values = std::array<float, tq::kValueCount>;

// 1 and 10 are the modules' own; the others make any slip in the order of
// reading, dividing and rounding show.
constexpr double kDivisors[] = {1.0, 10.0, 0.1, 3.0, -7.0, 1e-300};

Values markers() {
    Values values;
    for (size_t k = 0; k < values.size(); ++k) values[k] = 9.0f + static_cast<float>(k);
    return values;
}

void referenceParse(std::string_view text, double divisor, Values& values) {
    if (text.size() <= 1) {
        values[0] = 0.0f;
        return;
    }
    values[0] = 1.0f;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    std::string current;  // an empty first field reads as the empty text
    for (size_t k = 0; k < fields.size() && k < values.size(); ++k) {
        if (!fields[k].empty()) current = fields[k];
        values[k] = static_cast<float>(fuzz::referenceAtof(current) / divisor);
    }
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const double divisor = kDivisors[data[0] % std::size(kDivisors)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    Values ours = markers();
    Values expected = markers();
    tq::parseValueFields(text, divisor, ours);
    referenceParse(text, divisor, expected);
    for (size_t k = 0; k < ours.size(); ++k) {
        if (bitsOf(ours[k]) == bitsOf(expected[k])) continue;
        std::fprintf(stderr,
                     "value_text_fuzz: parseValueFields(\"%s\", %g): value %zu is %.9g (bits 0x%08" PRIx32
                     "), the reference gives %.9g (bits 0x%08" PRIx32 ")\n",
                     tqhost::escapeText(text).c_str(), divisor, k + 1, ours[k], bitsOf(ours[k]), expected[k],
                     bitsOf(expected[k]));
        std::abort();
    }
    return 0;
}
