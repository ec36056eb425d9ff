#include "modules/gui_wet_dry.h"

#include "modules/gui_wet_dry_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

enum GuiPin : int32_t { kInput = 0, kDry = 1, kWet = 2 };

constexpr PinInfo kPins[] = {
    {"INPUT", DR_OUT, DT_REAL, IO_UI_COMMUNICATION},
    {"DRY", DR_OUT, DT_REAL, IO_UI_COMMUNICATION},
    {"WET", DR_OUT, DT_REAL, IO_UI_COMMUNICATION},
};
static_assert(describedPins(kGuiWetDry.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

constexpr float kFull = 100.0f;  // percent

// 100 − (u ÷ 5) × full, in double as written, stored as a float.
float percentage(float u, double full) { return static_cast<float>(kFull - (u / 5.0) * full); }

}  // namespace

bool DSP_tq_GuiWetDry2::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

// The branch is chosen on the first reading of INPUT; the percentage uses a
// second reading. Each value is computed before getPin() names its pin.
void GUI_tq_GuiWetDry2::onGuiPinValueChange(SeGuiPin* pin) {
    if (pin->pinIndex != kInput) return;  // includes our own writes to DRY and WET

    const float v = getPin(kInput)->getValueFloat();
    if (v < 0.0f) {
        getPin(kDry)->setValueFloat(kFull);
        const float u = getPin(kInput)->getValueFloat();
        const float wet = percentage(u, -kFull);
        getPin(kWet)->setValueFloat(wet);
    } else if (v > 0.0f) {
        getPin(kWet)->setValueFloat(kFull);
        const float u = getPin(kInput)->getValueFloat();
        const float dry = percentage(u, kFull);
        getPin(kDry)->setValueFloat(dry);
    } else if (v == 0.0f) {
        getPin(kDry)->setValueFloat(kFull);
        getPin(kWet)->setValueFloat(kFull);
    }
    // not a number: nothing is written
}
