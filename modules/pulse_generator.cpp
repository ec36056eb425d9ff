#include "modules/pulse_generator.h"

#include <cstdint>

#include "modules/pulse_generator_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

constexpr PinInfo kPins[] = {
    {"Float", DR_OUT, DT_REAL},
    {"On Period (S)", DR_IN, DT_REAL, 0, "5"},
    {"Off Period (S)", DR_IN, DT_REAL, 0, "1"},
};
static_assert(describedPins(kPulseGenerator.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

constexpr int32_t kOutputPin = 0;
constexpr float kOn = 10.0f;
constexpr float kOff = 0.0f;

}  // namespace

int32_t phaseSamples(float periodSeconds, float sampleRate) noexcept {
    const double samples = double(periodSeconds) * double(sampleRate);  // exact for two floats
    if (!(samples > 0.0)) return 0;  // negative, zero or NaN
    if (samples >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(samples);
}

bool DSP_tq_Choke3::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    void* const members[] = {&m_value, &m_onPeriod, &m_offPeriod};
    return describePin(kPins, index, props, members);
}

void DSP_tq_Choke3::open() noexcept {
    setProcessFunction(processFunction<&DSP_tq_Choke3::processIdle>());
    SEModule_base::open();
    m_lastPhaseEmpty = false;
    enterPhase(kOn, m_onPeriod, memberCall<&DSP_tq_Choke3::switchOff>());
}

void DSP_tq_Choke3::switchOn() noexcept { enterPhase(kOn, m_onPeriod, memberCall<&DSP_tq_Choke3::switchOff>()); }

void DSP_tq_Choke3::switchOff() noexcept { enterPhase(kOff, m_offPeriod, memberCall<&DSP_tq_Choke3::switchOn>()); }

void DSP_tq_Choke3::enterPhase(float value, float periodSeconds, MemberCall next) noexcept {
    requestSleep();
    m_value = value;
    const uint32_t clock = SampleClock();
    getPin(kOutputPin)->transmitStatus(clock, PS_ONE_SHOT);

    // Two empty phases in a row would keep the host at one clock for ever.
    uint32_t samples = static_cast<uint32_t>(phaseSamples(periodSeconds, sampleRate()));
    if (samples == 0 && m_lastPhaseEmpty) samples = 1;
    m_lastPhaseEmpty = samples == 0;
    // At most 2^31 - 1 samples ahead, so still in the future where the 32-bit
    // clock wraps: the stamp wraps with it.
    scheduleCall(clock + samples, next);
}
