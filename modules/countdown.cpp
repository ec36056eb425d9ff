#include "modules/countdown.h"

#include "se_sdk2/millisecond_clock.h"
#include "se_sdk2/pin_table.h"

namespace {

enum GuiPin : int32_t { kAnimationPosition = 0, kBool = 1, kStop = 2, kCount = 3 };

constexpr PinInfo kPins[] = {
    {"Animation Position", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
    {"Bool", DR_OUT, DT_BOOLEAN, IO_UI_COMMUNICATION},
    {"Stop (s)", DR_IN, DT_INTEGER, IO_UI_COMMUNICATION},
    {"Count", DR_IN, DT_INTEGER, IO_UI_COMMUNICATION},
};

constexpr int32_t kMillisecondsPerSecond = 1000;

}  // namespace

bool CountdownDsp::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

void CountdownGui::initialise(bool flag) {
    restartCountdown();
    SEGUI_base::initialise(flag);
}

// The end time wraps around with the clock: a "Stop (s)" of 3,000,000 or a
// start near the end of the clock's range gives an end time that compares as
// earlier than the start, and the countdown ends at the first tick.
void CountdownGui::restartCountdown() {
    const int32_t now = tq::millisecondClock();
    const int32_t stop = getPin(kStop)->getValueInt();
    {
        const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
        m_endTime = tq::wrappingAdd(now, tq::wrappingMul(stop, kMillisecondsPerSecond));
        m_ownPosition.write(*getPin(kAnimationPosition), 0.0f);
        getPin(kBool)->setValueInt(0);
    }
    enableTicks(true);
}

bool CountdownGui::onTick() {
    m_now = tq::millisecondClock();
    m_secondsLeft = tq::wrappingSub(m_endTime, m_now) / kMillisecondsPerSecond;  // toward zero
    getPin(kCount)->setValueInt(m_secondsLeft);
    if (m_now <= m_endTime) return true;

    {
        const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
        m_ownPosition.write(*getPin(kAnimationPosition), 1.0f);
        getPin(kBool)->setValueInt(1);
    }
    enableTicks(false);
    return true;
}

void CountdownGui::onGuiPinValueChange(SeGuiPin* pin) {
    switch (pin->pinIndex) {
    case kAnimationPosition:
        // our own 0.0 or 1.0 coming back, at once or late, restarts nothing
        if (!m_ownPosition.isOwnReport(m_selfUpdate, *pin)) restartCountdown();
        break;
    case kStop: restartCountdown(); break;
    default: break;  // "Bool" and "Count" change nothing
    }
}
