#include "modules/common/value_text.h"

#include "modules/common/number_text.h"

namespace tq {

void parseValueFields(std::string_view text, double divisor, std::span<float, kValueCount> values) noexcept {
    if (text.size() <= 1) {
        values[0] = 0.0f;
        return;
    }
    values[0] = 1.0f;  // stays only when the text holds no comma
    // An empty field reads the same text as the last non-empty one, so its value
    // is kept rather than its text.
    double current = 0.0;
    std::size_t fieldStart = 0;
    for (float& value : values) {
        const std::size_t comma = text.find(',', fieldStart);
        if (comma == std::string_view::npos) return;
        if (comma > fieldStart) current = parseDecimalPrefix(text.substr(fieldStart, comma - fieldStart));
        value = static_cast<float>(current / divisor);
        fieldStart = comma + 1;
    }
}

void announceOutputs(SEModule_base& module, PinStatus status) noexcept {
    for (int32_t k = 1; k <= kValueCount; ++k) module.getPin(k)->transmitStatus(module.SampleClock(), status);
}

}  // namespace tq
