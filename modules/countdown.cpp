#include "modules/countdown.h"

#include <algorithm>
#include <limits>

#include "modules/countdown_descriptor.h"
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
static_assert(describedPins(kCountdownLock.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");
static_assert(describedPins(kStopTimer.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

constexpr int32_t kMillisecondsPerSecond = 1000;

// The longest countdown the 32-bit millisecond clock can measure: two readings
// are told apart only while less than 2^31 ms lie between them, so "Stop (s)"
// counts at most 2,147,483 s (24.8 days) either way, and a longer one (as a
// stored patch may hold) counts as that.
constexpr int32_t kLongestStop = std::numeric_limits<int32_t>::max() / kMillisecondsPerSecond;

int32_t countdownMilliseconds(int32_t stopSeconds) noexcept {
    return std::clamp(stopSeconds, -kLongestStop, kLongestStop) * kMillisecondsPerSecond;
}

}  // namespace

bool CountdownDsp::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

void CountdownGui::initialise(bool flag) {
    restartCountdown();
    SEGUI_base::initialise(flag);
}

// The end time wraps around with the clock; the tick compares it with the
// clock by their difference, which stays right across the wrap.
void CountdownGui::restartCountdown() {
    const int32_t now = tq::millisecondClock();
    const int32_t stop = getPin(kStop)->getValueInt();
    {
        const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
        m_endTime = tq::wrappingAdd(now, countdownMilliseconds(stop));
        m_ownPosition.write(*getPin(kAnimationPosition), 0.0f);
        getPin(kBool)->setValueInt(0);
    }
    enableTicks(true);
}

bool CountdownGui::onTick() {
    m_now = tq::millisecondClock();
    const int32_t millisecondsLeft = tq::wrappingSub(m_endTime, m_now);
    m_secondsLeft = millisecondsLeft / kMillisecondsPerSecond;  // toward zero
    getPin(kCount)->setValueInt(m_secondsLeft);
    if (millisecondsLeft >= 0) return true;  // the end time itself still counts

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
