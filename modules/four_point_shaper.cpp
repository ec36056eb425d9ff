#include "modules/four_point_shaper.h"

#include <iterator>

#include "modules/common/countdown.h"
#include "modules/four_point_shaper_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

using Shaper = DSP_tq_4Shaping;

// Where a pin's value lives in a module: a member, or one element of a member array.
template <auto Member>
void* member(Shaper& module) noexcept { return &(module.*Member); }

template <auto Array, int Index>
void* element(Shaper& module) noexcept { return &(module.*Array)[Index]; }

}  // namespace

// A row of the pin table: what the host reads, and the member its pin is bound to.
struct Shaper::PinRow {
    PinInfo pin;
    void* (*member)(Shaper& module) noexcept;
};

const Shaper::PinRow Shaper::kPins[] = {
    {{"INPUT", DR_IN, DT_FSAMPLE, 0, "0"}, member<&Shaper::m_input>},
    {{"OUTPUT", DR_OUT, DT_FSAMPLE}, member<&Shaper::m_output>},
    {{"X1", DR_IN, DT_REAL, 0, "-60"}, element<&Shaper::m_x, 0>},
    {{"X2", DR_IN, DT_REAL, 0, "-45"}, element<&Shaper::m_x, 1>},
    {{"X3", DR_IN, DT_REAL, 0, "-30"}, element<&Shaper::m_x, 2>},
    {{"X4", DR_IN, DT_REAL, 0, "-15"}, element<&Shaper::m_x, 3>},
    {{"X5", DR_IN, DT_REAL, 0, "0"}, element<&Shaper::m_x, 4>},
    {{"Y1", DR_IN, DT_REAL, 0, "-60"}, element<&Shaper::m_y, 0>},
    {{"Y2", DR_IN, DT_REAL, 0, "-45"}, element<&Shaper::m_y, 1>},
    {{"Y3", DR_IN, DT_REAL, 0, "-30"}, element<&Shaper::m_y, 2>},
    {{"Y4", DR_IN, DT_REAL, 0, "-15"}, element<&Shaper::m_y, 3>},
    {{"Y5", DR_IN, DT_REAL, 0, "0"}, element<&Shaper::m_y, 4>},
};

namespace {

constexpr int32_t kInputPin = 0;
constexpr int32_t kOutputPin = 1;

}  // namespace

bool DSP_tq_4Shaping::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    static_assert(describedPins(kFourPointShaper.doc.pins) == std::size(kPins),
                  "the descriptor's pin rows and kPins differ");
    if (index < 0 || index >= int32_t(std::size(kPins))) return false;
    const PinRow& row = kPins[index];
    describePin({&row.pin, 1}, 0, props);  // the row's fields, as every pin table fills them
    props->variableAddress = row.member(*this);
    return true;
}

void DSP_tq_4Shaping::open() noexcept {
    computeDifferences();
    setProcessFunction(processFunction<&DSP_tq_4Shaping::processShaping>());
    SEModule_base::open();
    getPin(kOutputPin)->transmitStatus(SampleClock(), PS_STREAMING);
}

void DSP_tq_4Shaping::onPinStatusChange(SEPin*) noexcept {
    const int32_t inputStatus = getPin(kInputPin)->status();
    computeDifferences();
    if (inputStatus <= PS_ONE_SHOT) {
        m_samplesLeft = blockSize();
        getPin(kOutputPin)->transmitStatus(SampleClock(), PS_ONE_SHOT);
        setProcessFunction(processFunction<&DSP_tq_4Shaping::processShapingCountdown>());
    } else if (inputStatus == PS_STREAMING) {
        getPin(kOutputPin)->transmitStatus(SampleClock(), PS_STREAMING);
        setProcessFunction(processFunction<&DSP_tq_4Shaping::processShaping>());
    }
}

// The host may change any X or Y between calls, with or without a status
// event: the differences are refreshed, and the table follows the curve.
void DSP_tq_4Shaping::processShaping(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    computeDifferences();
    if (sampleFrames <= 0) return;
    m_table.follow(curve());
    shapeBlock(m_input + bufferOffset, m_output + bufferOffset, sampleFrames, m_table);
}

void DSP_tq_4Shaping::processShapingCountdown(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    processShaping(bufferOffset, sampleFrames);
    if (tq::countDown(m_samplesLeft, sampleFrames)) requestSleep();
}

void DSP_tq_4Shaping::computeDifferences() noexcept {
    for (int k = 0; k < 4; ++k) {
        m_dx[k] = m_x[k + 1] - m_x[k];
        m_dy[k] = m_y[k + 1] - m_y[k];
    }
}
