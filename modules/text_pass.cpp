#include "modules/text_pass.h"

#include <string>

#include "modules/common/self_update.h"
#include "modules/text_pass_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

enum GuiPin : int32_t { kInput = 0, kOutput = 1, kMode = 2, kTimeout = 3, kDefText = 4 };

constexpr PinInfo kPins[] = {
    {"INPUT", DR_IN, DT_STRING, IO_UI_COMMUNICATION},
    {"OUTPUT", DR_OUT, DT_STRING, IO_UI_COMMUNICATION},
    {"MODE", DR_IN, DT_LIST, IO_UI_COMMUNICATION, nullptr, "Left 2 Right=0,Right 2 Left=1"},
    {"TIMEOUT", DR_IN, DT_INTEGER, IO_UI_COMMUNICATION},
    {"DEF TEXT", DR_IN, DT_STRING, IO_UI_COMMUNICATION},
};
static_assert(describedPins(kTextPass.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

enum Mode : int32_t { kLeftToRight = 0, kRightToLeft = 1 };

}  // namespace

bool DSP_tq_TextPass2::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

// Copies source to receiver and (re)starts the time-out count.
void GUI_tq_TextPass2::passText(int32_t source, int32_t receiver) {
    const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
    const std::string text = getPin(source)->getValueText();
    getPin(receiver)->setValueText(text);
    m_tickCount = 0;
    enableTicks(true);
}

void GUI_tq_TextPass2::onGuiPinValueChange(SeGuiPin* pin) {
    if (m_selfUpdate == 1) return;

    switch (pin->pinIndex) {
    case kInput:
        if (getPin(kMode)->getValueInt() == kLeftToRight) passText(kInput, kOutput);
        break;
    case kOutput:
        if (getPin(kMode)->getValueInt() == kRightToLeft) passText(kOutput, kInput);
        break;
    case kDefText: {
        // In every mode, and unguarded: in mode 1 a report of this write back
        // on OUTPUT is a pass like any other. The count and ticks stay as they are.
        const std::string text = getPin(kDefText)->getValueText();
        getPin(kOutput)->setValueText(text);
        break;
    }
    default: break;  // MODE and TIMEOUT alone never pass a text
    }
}

bool GUI_tq_TextPass2::onTick() {
    if (getPin(kTimeout)->getValueInt() <= 0) {  // no time-out: stop counting, write nothing
        enableTicks(false);
        return true;
    }
    ++m_tickCount;
    if (m_tickCount < getPin(kTimeout)->getValueInt()) return true;

    // Time-out: the default text, whole, goes to the side the current mode receives on.
    const std::string text = getPin(kDefText)->getValueText();
    const int32_t mode = getPin(kMode)->getValueInt();
    if (mode == kLeftToRight || mode == kRightToLeft) {
        const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
        getPin(mode == kLeftToRight ? kOutput : kInput)->setValueText(text);
    }
    enableTicks(false);
    return true;
}
