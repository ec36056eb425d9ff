// Four-point shaper (tq_4Shaping): bends audio through five breakpoints joined
// by four straight segments and emits the bent value minus the input.
#pragma once

#include <cstdint>

#include "modules/four_point_shaper_kernel.h"
#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_4Shaping final : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
    void open() noexcept override;
    // Any input's change: re-announces OUTPUT as INPUT streams or not.
    void onPinStatusChange(SEPin* pin) noexcept override;

    void processShaping(int32_t bufferOffset, int32_t sampleFrames) noexcept;
    // The same, then asleep once a block's worth of frames has passed.
    void processShapingCountdown(int32_t bufferOffset, int32_t sampleFrames) noexcept;

private:
    struct PinRow;  // a row of the pin table and the member its pin is bound to
    static const PinRow kPins[];

    void computeDifferences() noexcept;
    ShaperCurve curve() const noexcept { return {m_x, m_y, m_dx, m_dy}; }

    float* m_input;   // host buffers
    float* m_output;
    float m_x[5];     // X1..X5
    float m_y[5];     // Y1..Y5
    float m_dx[4];    // X(k+1) - Xk, refreshed before every use
    float m_dy[4];    // Y(k+1) - Yk
    int32_t m_samplesLeft;  // countdown mode only; set when it starts
    ShaperTable m_table;    // the curve as the kernel reads it, following it in every process call
};

class GUI_tq_4Shaping final : public PassiveGuiHalf {
public:
    using PassiveGuiHalf::PassiveGuiHalf;
};
