// tq_Choke3: an endless square wave on "Float", 10.0 for "On Period (S)"
// seconds, then 0.0 for "Off Period (S)" seconds. Nothing runs on the audio
// clock: each switch, delivered as a scheduled call, schedules the next.
#pragma once

#include <cstdint>

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

// Samples in a phase of `periodSeconds` at `sampleRate`: the exact product
// truncated toward zero; 0 for a negative or NaN product, and at most
// 2147483647.
int32_t phaseSamples(float periodSeconds, float sampleRate) noexcept;

class DSP_tq_Choke3 final : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
    void open() noexcept override;

    // [audio thread] Run by the base when their scheduled calls fall due.
    void switchOn() noexcept;
    void switchOff() noexcept;

private:
    // Sleeps, sets the output and announces it, then schedules `next`.
    void enterPhase(float value, float periodSeconds, MemberCall next) noexcept;

    float m_value;      // "Float": 10.0 on, 0.0 off
    float m_onPeriod;   // seconds
    float m_offPeriod;  // seconds
    bool m_lastPhaseEmpty;  // the phase that just ended lasted 0 samples; set in open()
};

class GUI_tq_Choke3 final : public PassiveGuiHalf {
public:
    using PassiveGuiHalf::PassiveGuiHalf;
};
