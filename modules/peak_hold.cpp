#include "modules/peak_hold.h"

#include "modules/peak_hold_descriptor.h"
#include "se_sdk2/millisecond_clock.h"
#include "se_sdk2/pin_table.h"

namespace {

enum GuiPin : int32_t { kPosition = 0, kPeak = 1, kFall = 2, kHoldMs = 3 };

constexpr PinInfo kPins[] = {
    {"Animation Position", DR_OUT, DT_REAL, IO_UI_COMMUNICATION},
    {"Animation Position", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
    {"Fall", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
    {"Count (MS)", DR_IN, DT_INTEGER, IO_UI_COMMUNICATION},
};
static_assert(describedPins(kPeakHold.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

constexpr int32_t kIgnoredChanges = 9;  // after a reset
constexpr float kFloor = 0.001f;        // the fall stops below this

}  // namespace

bool DSP_tq_PeakHold::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

void GUI_tq_PeakHold::initialise(bool flag) {
    GuiHalf::initialise(flag);
    if (flag) return;
    m_peakTime = 0;
    m_changeCount = 0;
    getPin(kPosition)->setValueFloat(0.0f);
    getPin(kPeak)->setValueFloat(0.0f);
}

// The count stops once past the ignored changes, so it never overflows.
void GUI_tq_PeakHold::onGuiPinValueChange(SeGuiPin* pin) {
    const int32_t changed = pin->pinIndex;
    if (m_changeCount <= kIgnoredChanges) ++m_changeCount;
    if (m_changeCount <= kIgnoredChanges) return;

    const float position = getPin(kPosition)->getValueFloat();
    m_position = position > 1.0f ? 1.0f : position;
    m_peak = getPin(kPeak)->getValueFloat();
    m_fall = getPin(kFall)->getValueFloat();
    m_holdMs = getPin(kHoldMs)->getValueInt();
    if (changed != kPosition) return;  // a new hold time or fall is picked up, nothing else

    if (m_position > m_peak) {  // a new peak; ticks stay as they are
        m_peak = m_position;
        getPin(kPeak)->setValueFloat(m_position);
        m_peakTime = tq::millisecondClock();
    } else {
        enableTicks(true);
    }
}

// The hold ends at the first tick more than m_holdMs after m_peakTime. The
// time since the peak is the clock readings' difference, which stays right
// when the clock wraps around between them.
bool GUI_tq_PeakHold::onTick() {
    m_position = getPin(kPosition)->getValueFloat();
    m_peak = getPin(kPeak)->getValueFloat();
    m_fall = getPin(kFall)->getValueFloat();
    if (tq::wrappingSub(tq::millisecondClock(), m_peakTime) <= m_holdMs) return true;

    m_peak = m_fall * m_peak;
    getPin(kPeak)->setValueFloat(m_peak);
    if (m_peak < kFloor) enableTicks(false);
    return true;
}
