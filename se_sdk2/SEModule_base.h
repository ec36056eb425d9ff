// Base of every DSP half. Owns the instance's DspPlugRecord, turns the host's
// dispatcher requests into virtual operations, creates the pin objects from the
// module's pin table, delivers events, and offers the few host services a
// module needs. Every entry is called by the host on its audio thread, never
// two at once for one instance; nothing here locks.
#pragma once

#include <cstdint>

#include "se_sdk2/SEPin.h"
#include "se_sdk2/protocol.h"

class SEModule_base;

namespace tq {

// The sample clock is 32 bits and wraps (after about 27 hours at 44.1 kHz), so
// clocks compare in serial-number arithmetic: a stamp up to 2^31 - 1 samples
// ahead of `clock` is later, one up to 2^31 behind it is earlier.
constexpr bool isEarlier(uint32_t stamp, uint32_t clock) noexcept {
    return static_cast<int32_t>(stamp - clock) < 0;
}

}  // namespace tq

namespace tq::detail {

template <class T> struct MemberClass;
template <class C> struct MemberClass<void (C::*)(int32_t, int32_t)> { using type = C; };
template <class C> struct MemberClass<void (C::*)(int32_t, int32_t) noexcept> { using type = C; };
template <class C> struct MemberClass<void (C::*)()> { using type = C; };
template <class C> struct MemberClass<void (C::*)() noexcept> { using type = C; };

// The host calls process functions and scheduled members as plain C functions
// with the instance first. A C++ member function may use another calling
// convention (thiscall on MinGW i686), so each one gets a static trampoline.
template <auto Process>
void TQ_CDECL processTrampoline(void* owner, int32_t bufferOffset, int32_t sampleFrames) noexcept {
    using Module = typename MemberClass<decltype(Process)>::type;
    (static_cast<Module*>(static_cast<SEModule_base*>(owner))->*Process)(bufferOffset, sampleFrames);
}

// handleEvent reads an odd member-call word as a vtable offset, so a function
// whose address goes into an event must start at an even address. Compilers
// align functions only when optimising for speed (not at -O0 or -Os): the
// alignment is asked for here.
template <auto Member>
[[gnu::aligned(2)]] void TQ_CDECL memberCallTrampoline(SEModule_base* self) noexcept {
    using Module = typename MemberClass<decltype(Member)>::type;
    (static_cast<Module*>(self)->*Member)();
}

}  // namespace tq::detail

// The process-function record of member `Process` (void (Module::*)(int32_t, int32_t)).
template <auto Process>
ProcessFunctionRecord processFunction() noexcept {
    return {reinterpret_cast<uintptr_t>(&tq::detail::processTrampoline<Process>), 0};
}

// A member taking no arguments, for scheduleCall: the code word of its
// process-function record (the adjustment is 0 and is not sent). Only
// memberCall makes one, so every function an event names is an aligned trampoline.
class MemberCall {
public:
    uintptr_t code() const noexcept { return m_code; }

private:
    explicit MemberCall(uintptr_t code) noexcept : m_code(code) {}
    template <auto Member> friend MemberCall memberCall() noexcept;
    uintptr_t m_code;
};

template <auto Member>
MemberCall memberCall() noexcept {
    return MemberCall(reinterpret_cast<uintptr_t>(&tq::detail::memberCallTrampoline<Member>));
}

class SEModule_base {
public:
    SEModule_base(HostCallback hostCallback, void* hostCookie) noexcept;
    virtual ~SEModule_base();
    SEModule_base(const SEModule_base&) = delete;
    SEModule_base& operator=(const SEModule_base&) = delete;

    DspPlugRecord* record() noexcept { return &m_record; }

    // ---- virtual operations, in slot order --------------------------------
    virtual void onPinStatusChange(SEPin* pin) noexcept;
    virtual void handleEvent(ModuleEvent* event) noexcept;
    virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr,
                             float floatValue) noexcept;
    virtual void open() noexcept;  // modules: setProcessFunction, then this, then start-up
    virtual void close() noexcept;
    virtual void setSampleRate(float rate) noexcept;
    virtual void setBlockSize(int32_t size) noexcept;
    virtual float sampleRate() noexcept;
    virtual int32_t blockSize() noexcept;
    virtual bool pinProperties(int32_t index, SEPinProperties* props) noexcept;
    virtual void dspHook8() noexcept;
    virtual void dspHook8Index(int32_t index) noexcept;
    virtual void dspEventHook2(uint32_t timeStamp, int32_t intParam1, int16_t intParam2) noexcept;
    virtual void dspHook12(int32_t value, int32_t index, void* ptr) noexcept;

    // ---- host services ----------------------------------------------------
    int32_t callHost(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) noexcept;
    uint32_t SampleClock() noexcept;
    void requestSleep() noexcept;
    SEPin* getPin(int32_t index) noexcept;  // a bound pin, or a fatal assertion
    void setProcessFunction(ProcessFunctionRecord function) noexcept;
    // `timeStamp` must not be earlier than the clock (tq::isEarlier).
    void addEvent(uint32_t timeStamp, int32_t eventType, int32_t intParam1, int32_t intParam2,
                  intptr_t ptrParam) noexcept;
    // `call` comes from memberCall<&Module::member>(); it runs when the host
    // delivers the event at `timeStamp`.
    void scheduleCall(uint32_t timeStamp, MemberCall call) noexcept;

    // The process function of a module with nothing to compute on the audio clock.
    void processIdle(int32_t bufferOffset, int32_t sampleFrames) noexcept;

private:
    static int32_t TQ_CDECL dispatchEntry(void* record, int32_t opcode, int32_t index, int32_t value,
                                          void* ptr, float floatValue) noexcept;
    static void TQ_CDECL eventEntry(void* owner, ModuleEvent* event) noexcept;
    static void TQ_CDECL emptyProcess(void* owner, int32_t bufferOffset, int32_t sampleFrames) noexcept;

    HostCallback m_hostCallback;
    DspPlugRecord m_record;
    SEPin* m_pins;  // owning; one element per DSP pin, created by open()
    ProcessFunctionRecord m_processFunction;
    int32_t m_boundPins;  // pins bound by open(): the only ones getPin hands out
};

// The DSP half of a module whose work is all on the GUI side: it declares the
// pin table (the module's pinProperties) and sleeps from its first process call.
class IdleDspHalf : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    void open() noexcept override {
        setProcessFunction(processFunction<&SEModule_base::processIdle>());
        SEModule_base::open();
    }
};
