/*
 * Computes its output once per pin change instead of per sample: a status change recalculates the
 * value, announces it and restarts a one-block countdown, at whose end the process function asks
 * for sleep.
 */
#include "modules/float_scaler.h"

#include "modules/common/countdown.h"
#include "modules/float_scaler_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

constexpr PinInfo kPins[] = {
    {"INPUT", DR_IN, DT_REAL, 0, "0"},
    {"MULTIPLY", DR_IN, DT_REAL, 0, "1"},
    {"ADD", DR_IN, DT_REAL, 0, "0"},
    {"OUTPUT", DR_OUT, DT_REAL},
};
static_assert(describedPins(kFloatScaler.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

constexpr int32_t kOutputPin = 3;

}  // namespace

bool DSP_tq_DSPFloatScaler::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    // Same order as the rows of kPins, because both are looked up by pin index.
    void* const members[] = {&m_input, &m_multiply, &m_add, &m_output};
    return describePin(kPins, index, props, members);
}

void DSP_tq_DSPFloatScaler::open() noexcept {
    setProcessFunction(processFunction<&DSP_tq_DSPFloatScaler::processCountdown>());
    SEModule_base::open();
}

void DSP_tq_DSPFloatScaler::onPinStatusChange(SEPin*) noexcept {
    m_output = m_multiply * m_input + m_add;
    // Every change restarts the count: with blocks of 64, sleep is requested after 64 further
    // frames.
    m_samplesLeft = blockSize();
    getPin(kOutputPin)->transmitStatus(SampleClock(), PS_ONE_SHOT);
}

// [audio thread]
void DSP_tq_DSPFloatScaler::processCountdown(int32_t, int32_t sampleFrames) noexcept {
    if (tq::countDown(m_samplesLeft, sampleFrames)) requestSleep();
}
