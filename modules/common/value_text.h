// What the two text-to-values modules (tq_DSPTeP2Fl, tq_DSPTeP2V) share: the
// parse of a comma-separated value text, their pin table, and the report of
// all 32 outputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "se_sdk2/SEModule_base.h"
#include "se_sdk2/pin_table.h"

namespace tq {

inline constexpr int32_t kValueCount = 32;  // outputs 1 .. 32, pins 1 .. 32

// The value-text parse. values[k - 1] holds field k. Fields are the stretches
// before each comma; the text after the last comma is not a field. A field
// becomes atof(field) / divisor (in double, then rounded to float); an empty
// field repeats the nearest non-empty field before it in the same text, and an
// empty first field gives 0.0, what atof gives for an empty text. A text of 0
// or 1 bytes sets values[0] = 0.0; a longer one sets values[0] = 1.0 before
// its fields are read (neither is divided). Entries past the last field keep
// their values. Linear in the text's length; stops after the 32nd comma.
// [audio thread]
void parseValueFields(std::string_view text, double divisor, std::span<float, kValueCount> values) noexcept;

// The host's pointer to the INPUT text; null (no text supplied yet) reads as
// the empty text.
inline std::string_view textOrEmpty(const char* text) noexcept {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Pin names "PREFIX 1" .. "PREFIX 32", built at compile time.
template <std::size_t PrefixSize>  // with its terminating zero
struct NumberedPinNames {
    char names[kValueCount][PrefixSize + 3] = {};  // prefix, space, up to two digits, zero

    constexpr explicit NumberedPinNames(const char (&prefix)[PrefixSize]) {
        for (int32_t k = 1; k <= kValueCount; ++k) {
            char* name = names[k - 1];
            for (std::size_t i = 0; i + 1 < PrefixSize; ++i) *name++ = prefix[i];
            *name++ = ' ';
            if (k >= 10) *name++ = char('0' + k / 10);
            *name = char('0' + k % 10);
        }
    }
    constexpr const char* operator[](int32_t k) const { return names[k - 1]; }  // k = 1 .. 32
};

// Pin 0 "INPUT" (text), pins 1 .. 32 the outputs, all of `outputType` with IO_FLAG_4.
template <std::size_t PrefixSize>
constexpr std::array<PinInfo, kValueCount + 1> valueTextPinTable(const NumberedPinNames<PrefixSize>& names,
                                                                 Datatype outputType) {
    std::array<PinInfo, kValueCount + 1> pins{};
    pins[0] = {"INPUT", DR_IN, DT_STRING};
    for (int32_t k = 1; k <= kValueCount; ++k) pins[k] = {names[k], DR_OUT, outputType, IO_FLAG_4};
    return pins;
}

// Reports `status` for outputs 1 .. 32, in order, at the current sample clock.
// [audio thread]
void announceOutputs(SEModule_base& module, PinStatus status) noexcept;

}  // namespace tq
