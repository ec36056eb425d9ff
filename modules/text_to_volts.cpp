#include "modules/text_to_volts.h"

#include <algorithm>

#include "modules/common/countdown.h"
#include "modules/text_to_volts_descriptor.h"

namespace {

constexpr tq::NumberedPinNames kOutputNames("VOLTS");
constexpr auto kPins = tq::valueTextPinTable(kOutputNames, DT_FSAMPLE);
static_assert(describedPins(kTextToVolts.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

constexpr double kVoltsPerSampleUnit = 10.0;  // a sample of 1.0 is ten volts

}  // namespace

bool DSP_tq_DSPTeP2V::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    if (!describePin(kPins, index, props)) return false;
    props->variableAddress = index == 0 ? static_cast<void*>(&m_text) : &m_volts[index - 1];
    return true;
}

void DSP_tq_DSPTeP2V::open() noexcept {
    setProcessFunction(processFunction<&DSP_tq_DSPTeP2V::processVolts>());
    SEModule_base::open();
    // Nothing has been parsed yet: the values start at 0.0, set here because
    // the outputs are announced right below.
    std::fill_n(m_values, tq::kValueCount, 0.0f);
    tq::announceOutputs(*this, PS_STREAMING);
    requestSleep();
}

void DSP_tq_DSPTeP2V::onPinStatusChange(SEPin*) noexcept {
    parseFields();
    setProcessFunction(processFunction<&DSP_tq_DSPTeP2V::processVolts>());
    tq::announceOutputs(*this, PS_STREAMING);
}

void DSP_tq_DSPTeP2V::parseFields() noexcept {
    tq::parseValueFields(tq::textOrEmpty(m_text), kVoltsPerSampleUnit, m_values);
}

// [audio thread] 32 constant fills per block: the cost of filling memory. The
// compiler turns the inner loop into 16-byte stores; unrolled, they keep pace
// with memset.
void DSP_tq_DSPTeP2V::fillVolts(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    for (int32_t k = 0; k < tq::kValueCount; ++k) {
        float* const out = m_volts[k] + bufferOffset;
        const float value = m_values[k];
#pragma GCC unroll 8
        for (int32_t i = 0; i < sampleFrames; ++i) out[i] = value;
    }
}

// [audio thread]
void DSP_tq_DSPTeP2V::processVolts(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    fillVolts(bufferOffset, sampleFrames);
    m_samplesLeft = blockSize();
    tq::countDown(m_samplesLeft, sampleFrames);
    setProcessFunction(processFunction<&DSP_tq_DSPTeP2V::processVoltsCountdown>());
}

// [audio thread] Fills on to the start of the next host block (buffer offset
// 0), or until a block's worth of frames has been filled for a host that
// never calls at offset 0, and reports the outputs there as one-shot. A host
// that cuts its blocks into more calls reaches that block start at the same
// clock, so the report and the samples do not depend on the cut.
void DSP_tq_DSPTeP2V::processVoltsCountdown(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    if (bufferOffset != 0 && m_samplesLeft > 0) {
        fillVolts(bufferOffset, sampleFrames);
        tq::countDown(m_samplesLeft, sampleFrames);
        return;
    }
    tq::announceOutputs(*this, PS_ONE_SHOT);
    m_samplesLeft = blockSize();
    setProcessFunction(processFunction<&DSP_tq_DSPTeP2V::processVoltsSettling>());
    processVoltsSettling(bufferOffset, sampleFrames);
}

// [audio thread] Fills the block the outputs were announced in to its end,
// then sleeps: every position of the buffers holds the values.
void DSP_tq_DSPTeP2V::processVoltsSettling(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    fillVolts(bufferOffset, sampleFrames);
    if (!tq::countDown(m_samplesLeft, sampleFrames)) return;
    requestSleep();
    requestSleep();
}
