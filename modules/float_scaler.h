// tq_DSPFloatScaler: OUTPUT = INPUT × MULTIPLY + ADD, recomputed on every
// input status change; nothing is computed on the audio clock.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_DSPFloatScaler final : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
    void open() noexcept override;
    void onPinStatusChange(SEPin* pin) noexcept override;
    void processCountdown(int32_t bufferOffset, int32_t sampleFrames) noexcept;

private:
    float m_input;
    float m_multiply;
    float m_add;
    float m_output;
    int32_t m_samplesLeft = 0;  // samples left before sleeping; 0 at creation, so the first call sleeps
};

class GUI_tq_DSPFloatScaler final : public PassiveGuiHalf {
public:
    using PassiveGuiHalf::PassiveGuiHalf;
};
