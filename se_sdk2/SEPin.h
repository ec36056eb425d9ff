// The DSP half's view of one of its pins: where its value lives, the last
// status the host reported, and the requests that report output statuses.
// [audio thread] throughout.
#pragma once

#include <cstdint>

#include "se_sdk2/protocol.h"

class SEModule_base;

class SEPin {
public:
    SEPin() noexcept {}  // unbound: nothing is meaningful until bind()
    virtual ~SEPin() {}
    SEPin(const SEPin&) = delete;
    SEPin& operator=(const SEPin&) = delete;

    // Called by SEModule_base::open() only. A null `variable` gives the pin
    // storage of its own according to its datatype.
    void bind(SEModule_base* module, int32_t index, int32_t datatype, void* variable) noexcept;

    int32_t status() const noexcept { return m_status; }
    int32_t index() const noexcept { return m_pinIndex; }
    int32_t datatype() const noexcept { return m_datatype; }
    void* variable() const noexcept { return variableAddress; }

    void transmitStatus(uint32_t sampleClock, int32_t status) noexcept;
    void transmitStatusAt(uint32_t sampleClock, int32_t status) noexcept;
    bool isConnected() noexcept;
    float valueAtSampleClock() noexcept;

    // A status event for this pin: stored, shown to the module, and a one-shot
    // status falls back to stopped once the module has seen it.
    void onStatusEvent(int32_t status) noexcept;

private:
    void* variableAddress;
    SEModule_base* m_module;
    int32_t m_pinIndex;
    int32_t m_status;
    int32_t m_datatype;
    union AutoStorage {
        int16_t list;
        bool boolean;
        float* buffer;
        float real;
        int32_t integer;
        uint32_t word;
    } m_autoStorage;
};
