#include "modules/floats_text.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "modules/common/number_text.h"
#include "modules/common/self_update.h"
#include "modules/floats_text_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

constexpr int32_t kOutputPin = 0;   // the text
constexpr int32_t kFirstFloat = 1;  // FLOAT k is pin k, k = 1 to 32
constexpr int32_t kModePin = 33;

enum Mode : int32_t { kBoth = 0, kFloatsToText = 1, kTextToFloats = 2 };

constexpr auto kPins = [] {
    std::array<PinInfo, kModePin + 1> pins{};
    pins[kOutputPin] = {"OUTPUT", DR_OUT, DT_STRING, IO_UI_COMMUNICATION | IO_FLAG_4};
    for (int32_t k = kFirstFloat; k < kModePin; ++k)
        pins[k] = {"FLOAT", DR_IN, DT_REAL, IO_UI_COMMUNICATION | IO_FLAG_4};
    pins[kModePin] = {"Mode", DR_IN, DT_LIST, IO_UI_COMMUNICATION, "0",
                      "Float <-> Text=0,Float --> Text=1,Float <-- Text=2"};
    return pins;
}();
static_assert(describedPins(kFloatsText.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

}  // namespace

bool DSP_tq_GUIFl2TeP::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

void GUI_tq_GUIFl2TeP::initialise(bool flag) {
    GuiHalf::initialise(flag);
    if (flag) m_selfUpdate = 0;
}

// The module's own writes coming back, judged by the time rule: a report of
// its own text parses it (once, however many reports of it come), so every
// FLOAT pin takes the value of its six-decimal text; a report of
// textToFloats' own FLOAT write after the guard is down rebuilds no text.
// Else under a host that reports every write afterwards the text and the
// floats would rebuild each other without end. Under the guard floatsToText
// runs and writes nothing.
void GUI_tq_GUIFl2TeP::onGuiPinValueChange(SeGuiPin* pin) {
    const int32_t mode = getPin(kModePin)->getValueInt();
    if (pin->pinIndex == kOutputPin) {
        const std::string text = getPin(kOutputPin)->getValueText();
        const bool own = m_selfUpdate == 0 && m_ownText.isOwnReport(0, [&] { return text; });
        if (own && std::exchange(m_ownTextParsed, true)) return;
        textToFloats(mode, text);
        return;
    }
    const bool floatPin = pin->pinIndex >= kFirstFloat && pin->pinIndex < kFirstFloat + kFloatCount;
    if (floatPin && m_ownFloats[pin->pinIndex - kFirstFloat].isOwnReport(m_selfUpdate, *pin) && m_selfUpdate == 0)
        return;
    if (mode == kBoth || mode == kFloatsToText)  // a FLOAT pin, or Mode itself
        floatsToText();
}

// Every value's whole "%f" text followed by a comma. Not written while
// textToFloats writes the FLOAT pins (a host that reports those writes at
// once calls back here), so a text typed in stays as it was typed.
void GUI_tq_GUIFl2TeP::floatsToText() {
    std::string text;
    for (int32_t k = kFirstFloat; k < kFirstFloat + kFloatCount; ++k) {
        tq::appendFixed6(text, getPin(k)->getValueFloat());
        text += ',';
    }
    if (m_selfUpdate == 1) return;
    m_ownText.remember(text);
    m_ownTextParsed = false;
    getPin(kOutputPin)->setValueText(text);
}

// Fields end at every comma and at the end of the text; an empty field
// repeats the one before it. Slots whose field the text lacks keep their
// values; all 32 FLOAT pins are written.
void GUI_tq_GUIFl2TeP::textToFloats(int32_t mode, const std::string& text) {
    const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
    if (text.empty() || (mode != kBoth && mode != kTextToFloats)) return;

    // An empty field reads the same text as the last non-empty one, so its
    // value is kept rather than its text; before any field that is atof("").
    const std::string_view fields = text;
    float current = 0.0f;
    std::size_t start = 0;
    for (int slot = 0; slot < kFloatCount && start <= fields.size(); ++slot) {
        std::size_t end = fields.find(',', start);
        if (end == std::string_view::npos) end = fields.size();
        if (end > start) current = tq::parseFloatPrefix(fields.substr(start, end - start));
        m_values[slot] = current;
        start = end + 1;
    }

    for (int slot = 0; slot < kFloatCount; ++slot) m_ownFloats[slot].write(*getPin(kFirstFloat + slot), m_values[slot]);
}
