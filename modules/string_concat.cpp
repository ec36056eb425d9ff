#include "modules/string_concat.h"

#include <string>

#include "modules/string_concat_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

enum GuiPin : int32_t { kA = 0, kB = 1, kOut = 2, kFill = 3 };

constexpr PinInfo kPins[] = {
    {"A", DR_IN, DT_STRING, IO_UI_COMMUNICATION},
    {"B", DR_IN, DT_STRING, IO_UI_COMMUNICATION},
    {"OUT", DR_OUT, DT_STRING, IO_UI_COMMUNICATION},
    {"FILL", DR_IN, DT_LIST, IO_UI_COMMUNICATION, nullptr, "none=0,space=1"},
};
static_assert(describedPins(kStringConcat.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

constexpr int32_t kFillSpace = 1;

}  // namespace

bool DSP_tq_StrConcat::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

// Every change of A or B joins the current values of A, FILL and B afresh.
// Our own write of OUT, reported back at any time, is a change of neither.
void GUI_tq_StrConcat::onGuiPinValueChange(SeGuiPin* pin) {
    if (pin->pinIndex != kA && pin->pinIndex != kB) return;

    std::string joined = getPin(kA)->getValueText();
    const std::string b = getPin(kB)->getValueText();
    if (getPin(kFill)->getValueInt() == kFillSpace) joined += ' ';
    joined += b;
    getPin(kOut)->setValueText(joined);
}
