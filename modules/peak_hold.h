// tq_PeakHold: a peak-hold marker for a level display. Every new peak of the
// watched "Animation Position" (pin 0, taken as at most 1.0) is copied to the
// held one (pin 1) and held "Count (MS)" milliseconds; then each host tick
// multiplies the held value by "Fall" until it drops below 0.001. All work is
// on the GUI side.
#pragma once

#include <cstdint>

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_PeakHold final : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
};

class GUI_tq_PeakHold final : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;

    void initialise(bool flag) override;  // the reset, unless flag
    bool onTick() override;               // the fall step
    void onGuiPinValueChange(SeGuiPin* pin) override;

private:
    float m_position = 0.0f;  // watched position, as last read
    float m_peak = 0.0f;      // held peak, as last read or written
    float m_fall = 0.0f;      // fall factor per tick, as last read
    int32_t m_holdMs = 0;     // hold time, as last read
    int32_t m_peakTime = 0;   // clock reading when the latest peak was taken, ms
    int32_t m_changeCount = 0;  // pin changes since the reset, counted up to the first that counts
};
