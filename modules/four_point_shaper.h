// Four-point shaper (tq_4Shaping): bends audio through five breakpoints joined
// by four straight segments and emits the bent value minus the input.
#pragma once

#include <cstdint>

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

// ---- block kernel -----------------------------------------------------------

// The breakpoints on the panel scale (ten times the sample scale) and their
// differences dXk = X(k+1) - Xk, dYk = Y(k+1) - Yk, as the module holds them.
struct ShaperCurve {
    const float (&x)[5];
    const float (&y)[5];
    const float (&dx)[4];
    const float (&dy)[4];
};

// The vector paths of the kernel. Both give results bit-identical to the
// per-sample formula in 32-bit floats (a NaN result is a NaN, but when two NaNs
// meet, which payload survives follows the compiler's operand order).
enum class ShaperPath { Sse2, Avx2 };

// True when this CPU can run `path`.
bool shaperPathAvailable(ShaperPath path) noexcept;

// The path `shapeBlock` takes on this CPU (chosen once, at load).
ShaperPath shaperPath() noexcept;

// [audio thread] For i in [0, count): t = 10 * input[i]; a = the interpolation
// of the last segment whose test holds, or t when none holds (segments 1-3
// half-open, segment 4 closed; a degenerate segment 4 with X4 == X5 gives Y4);
// output[i] = a / 10 - input[i]. Allocates nothing; count <= 0 writes nothing.
void shapeBlock(const float* input, float* output, int32_t count, const ShaperCurve& curve) noexcept;

// The same on an explicit path; the path must be available.
void shapeBlock(ShaperPath path, const float* input, float* output, int32_t count,
                const ShaperCurve& curve) noexcept;

// ---- the module -------------------------------------------------------------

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
    void computeDifferences() noexcept;

    float* m_input;   // host buffers
    float* m_output;
    float m_x[5];     // X1..X5
    float m_y[5];     // Y1..Y5
    float m_dx[4];    // X(k+1) - Xk, refreshed before every use
    float m_dy[4];    // Y(k+1) - Yk
    int32_t m_samplesLeft;  // countdown mode only; set when it starts
};

class GUI_tq_4Shaping final : public PassiveGuiHalf {
public:
    using PassiveGuiHalf::PassiveGuiHalf;
};
