/*
 * Ties one DSP pin to its host. bind() decides where the pin's value lives, and the request
 * methods then pass the stored index through the module's callHost(), so bind() has to run before
 * them. Statuses from the host come the other way, through onStatusEvent() to the module.
 */
#include "se_sdk2/SEPin.h"

#include "se_sdk2/SEModule_base.h"
#include "se_sdk2/fatal_assertion.h"

namespace {
constexpr const char* kSource = "se_sdk2/SEPin";
}

void SEPin::bind(SEModule_base* module, int32_t index, int32_t datatype, void* variable) noexcept {
    m_module = module;
    m_pinIndex = index;
    m_datatype = datatype;
    variableAddress = variable;
    m_status = PS_STOPPED;
    m_autoStorage.word = 0;
    // A bound member keeps the value it already has.
    if (variable != nullptr) return;

    switch (datatype) {
    case DT_LIST: m_autoStorage.list = 0; break;
    case DT_BOOLEAN: m_autoStorage.boolean = false; break;
    case DT_FSAMPLE:
        // The storage holds the host's buffer pointer, so variableAddress is a float** that
        // valueAtSampleClock() dereferences twice.
        m_autoStorage.buffer = reinterpret_cast<float*>(
            static_cast<intptr_t>(module->callHost(HM_PIN_BUFFER, index, 0, nullptr, 0.0f)));
        break;
    case DT_REAL: m_autoStorage.real = 0.0f; break;
    case DT_INTEGER: m_autoStorage.integer = 0; break;
    default: return;  // no storage of its own: variableAddress stays null
    }
    variableAddress = &m_autoStorage;
}

void SEPin::transmitStatus(uint32_t sampleClock, int32_t status) noexcept {
    m_module->callHost(HM_PIN_STATUS, m_pinIndex, status,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(sampleClock)), 0.0f);
}

void SEPin::transmitStatusAt(uint32_t sampleClock, int32_t status) noexcept {
    // A status may be dated now or later; an earlier clock stops the process.
    if (tq::isEarlier(sampleClock, m_module->SampleClock()))
        tq::fatalAssertion("sampleclock >= m_module->SampleClock()", kSource, 77);
    m_module->callHost(HM_PIN_STATUS_AT, m_pinIndex, status,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(sampleClock)), 0.0f);
}

bool SEPin::isConnected() noexcept {
    return m_module->callHost(HM_IS_CONNECTED, m_pinIndex, 0, nullptr, 0.0f) != 0;
}

float SEPin::valueAtSampleClock() noexcept {
    if (m_datatype != DT_FSAMPLE) tq::fatalAssertion("m_datatype == DT_FSAMPLE", kSource, 125);
    const uint32_t start =
        static_cast<uint32_t>(m_module->callHost(HM_BLOCK_START_CLOCK, m_pinIndex, 0, nullptr, 0.0f));
    // Offset into the current block: start 1000 and clock 1010 read buffer[10]. Unsigned
    // subtraction stays correct when the clock wraps.
    const uint32_t now = m_module->SampleClock();
    const float* buffer = *static_cast<float* const*>(variableAddress);
    return buffer[now - start];
}

void SEPin::onStatusEvent(int32_t status) noexcept {
    m_status = status;
    m_module->onPinStatusChange(this);
    if (status == PS_ONE_SHOT) m_status = PS_STOPPED;
}
