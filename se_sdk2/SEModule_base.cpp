/*
 * Carries traffic between the host and one DSP instance. The host enters through the record:
 * dispatchEntry for requests, eventEntry for events, and processEntry for audio, which
 * setProcessFunction exchanges. The constructor only fills the record; open builds the pin array
 * from the module's table, and getPin works only after that. Events then reach pins or member
 * calls by way of handleEvent, while addEvent and scheduleCall queue new ones. Closing deletes the
 * object and its pins.
 */
#include "se_sdk2/SEModule_base.h"

#include <new>

#include "se_sdk2/fatal_assertion.h"

namespace {

constexpr const char* kSource = "se_sdk2/SEModule_base";

// Shared by every instance; refilled by each DM_PROCESS_RECORD_INFO request.
ProcessRecordInfo g_processRecordInfo;

// A pin flagged for GUI communication exists on the DSP side only if it is dual as well. The five
// pins of tq_TextPass2 are not dual, so none of them gets a DSP pin.
bool isDspPin(const SEPinProperties& props) {
    return (props.flags & IO_UI_COMMUNICATION) == 0 || (props.flags & IO_UI_DUAL) != 0;
}

// Virtual operations are entered with the calling convention the compiler
// uses for member functions on this target.
using VirtualOperation = void(TQ_VIRTUAL_CALL*)(SEModule_base*);

}  // namespace

// The record is usable before open: its process entry does nothing, and the rate and block size
// hold 44100 and 1024 until the host sets them.
SEModule_base::SEModule_base(HostCallback hostCallback, void* hostCookie) noexcept
    : m_hostCallback(hostCallback),
      m_record{DSP_RECORD_MAGIC, 1, hostCookie, this, 0, &dispatchEntry, &emptyProcess, &eventEntry,
               {0, 0, 0, 0}, 44100.0f, 1024},
      m_pins(nullptr),
      m_processFunction{reinterpret_cast<uintptr_t>(&emptyProcess), 0},
      m_boundPins(0) {}

// Deleting null is harmless, so an instance that never got its pins can be destroyed too.
SEModule_base::~SEModule_base() { delete[] m_pins; }  // elements destroyed last to first

// ---- record entries ---------------------------------------------------------

int32_t SEModule_base::dispatchEntry(void* record, int32_t opcode, int32_t index, int32_t value,
                                     void* ptr, float floatValue) noexcept {
    auto* self = static_cast<SEModule_base*>(static_cast<DspPlugRecord*>(record)->owner);
    return self->dispatch(opcode, index, value, ptr, floatValue);
}

void SEModule_base::eventEntry(void* owner, ModuleEvent* event) noexcept {
    static_cast<SEModule_base*>(owner)->handleEvent(event);
}

void SEModule_base::emptyProcess(void*, int32_t, int32_t) noexcept {}

// ---- virtual operations -----------------------------------------------------

void SEModule_base::onPinStatusChange(SEPin*) noexcept {}

void SEModule_base::handleEvent(ModuleEvent* event) noexcept {
    // An event must be delivered exactly at its own sample, since handlers take the current clock
    // as the time of the event.
    if (event->time_stamp != SampleClock())
        tq::fatalAssertion("e->time_stamp == SampleClock()", kSource, 276);

    switch (event->eventType) {
    case EV_PIN_STATUS:
        // For a pin event ptrParam holds a pin index, not an address, and intParam1 holds the
        // status; getPin rejects an index outside the bound pins.
        getPin(static_cast<int32_t>(event->ptrParam))->onStatusEvent(event->intParam1);
        break;
    case EV_HOOK_2:
        dspEventHook2(event->time_stamp, event->intParam1, static_cast<int16_t>(event->intParam2));
        break;
    case EV_MEMBER_CALL: {
        const uintptr_t code = static_cast<uintptr_t>(event->ptrParam);
        // The lowest bit tells the two forms apart, which works because memberCallTrampoline is
        // aligned to an even address.
        if (code & 1) {
            // One more than the byte offset of a virtual operation in the vtable.
            const char* vtable = *reinterpret_cast<const char* const*>(this);
            // With 4-byte pointers a word of 9 means offset 8, the third slot. Reordering the
            // virtual operations in the header would therefore change what such a word calls.
            const auto operation = *reinterpret_cast<const VirtualOperation*>(vtable + (code - 1));
            operation(this);
        } else {
            reinterpret_cast<void(TQ_CDECL*)(SEModule_base*)>(code)(this);
        }
        break;
    }
    default: break;
    }
}

int32_t SEModule_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr,
                                float floatValue) noexcept {
    switch (static_cast<uint32_t>(opcode)) {
    case DM_OPEN: open(); return 0;
    case DM_CLOSE:
        close();
        // Nothing may touch the object after this; the answer 1 is a constant for that reason.
        delete this;
        return 1;
    case DM_SET_SAMPLE_RATE: setSampleRate(floatValue); return 0;
    case DM_SET_BLOCK_SIZE: setBlockSize(value); return 0;
    case DM_PIN_PROPERTIES: {
        auto* props = static_cast<SEPinProperties*>(ptr);
        const bool found = pinProperties(index, props);
        // Stops on a plain DSP input that asks for patch storage: such a pin must be private, an
        // output or flagged for GUI communication.
        if ((props->flags & IO_PATCH_STORE) != 0 && (props->flags & IO_PRIVATE) == 0 &&
            (props->flags & IO_UI_COMMUNICATION) == 0 && props->direction != DR_OUT)
            tq::fatalAssertion(
                "(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || (((SEPinProperties*)ptr)->flags "
                "& IO_PRIVATE) != 0 || ((SEPinProperties*)ptr)->direction == DR_OUT || ( ( "
                "(SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0",
                kSource, 80);
        return found ? 1 : 0;
    }
    case DM_FORBIDDEN_7: tq::fatalAssertion("false", kSource, 99);
    case DM_HOOK_8:
        dspHook8();
        // The indexed hook runs after the plain one, and only for an index above 0.
        if (index > 0) dspHook8Index(index);
        return 0;
    case DM_FORBIDDEN_10: tq::fatalAssertion("false", kSource, 119);
    case DM_HOOK_12: dspHook12(value, index, ptr); return 0;
    case DM_PROCESS_RECORD_INFO:
        // The answer is the address of a cell shared by all instances, so it describes this one
        // only until the next such request. It points at m_processFunction itself, so later
        // changes of the function show through it.
        g_processRecordInfo = {1, sizeof(ProcessFunctionRecord), &m_processFunction, 1002};
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(&g_processRecordInfo));
    default: return 0;
    }
}

void SEModule_base::open() noexcept {
    // Without a host callback this is 0, and open then leaves the module without pins.
    const int32_t pinCount = callHost(HM_PIN_COUNT, 0, 0, nullptr, 0.0f);
    if (pinCount > 0) m_pins = new (std::nothrow) SEPin[static_cast<uint32_t>(pinCount)];
    // With no pins to make, or no memory for them, m_pins stays null and a later getPin ends in
    // its assertion.
    if (m_pins == nullptr) return;

    SEPinProperties props{};
    int32_t tableIndex = 0;
    int32_t pinIndex = 0;
    for (;; ++tableIndex) {
        // Cleared for every entry, so flags or an address from the previous row cannot leak into
        // one that leaves them unset.
        props = {};
        if (!pinProperties(tableIndex, &props) || pinIndex >= pinCount) break;
        if (isDspPin(props)) {
            // Two indexes run here: tableIndex counts all rows, pinIndex only DSP pins. In a table
            // of DSP, GUI, DSP the third row has table index 2 but becomes pin 1.
            m_pins[pinIndex].bind(this, pinIndex, props.datatype, props.variableAddress);
            ++pinIndex;
        }
    }

    // The last entry read may repeat until the host's pin count is reached.
    props = {};
    // The loop stopped on a row it did not bind, so the last one it handled is one back.
    pinProperties(tableIndex - 1, &props);
    if (isDspPin(props) && (props.flags & IO_AUTO_REPEAT) != 0) {
        // If the host counts 5 pins and the table ends after 3, pins 3 and 4 take the last row's
        // datatype. They get no variable address, since that row names just one variable.
        for (; pinIndex < pinCount; ++pinIndex) m_pins[pinIndex].bind(this, pinIndex, props.datatype, nullptr);
    }
    m_boundPins = pinIndex;  // pins 0 .. m_boundPins - 1; any others stay unbound
}

void SEModule_base::close() noexcept {}
// The record is the only store for the rate, and sampleRate() reads it back; an override that does
// not call this leaves the old rate in place.
void SEModule_base::setSampleRate(float rate) noexcept { m_record.sampleRate = rate; }
void SEModule_base::setBlockSize(int32_t size) noexcept { m_record.blockSize = size; }
float SEModule_base::sampleRate() noexcept { return m_record.sampleRate; }
int32_t SEModule_base::blockSize() noexcept { return m_record.blockSize; }
bool SEModule_base::pinProperties(int32_t, SEPinProperties*) noexcept { return false; }
void SEModule_base::dspHook8() noexcept {}
void SEModule_base::dspHook8Index(int32_t) noexcept {}
void SEModule_base::dspEventHook2(uint32_t, int32_t, int16_t) noexcept {}
void SEModule_base::dspHook12(int32_t, int32_t, void*) noexcept {}

// ---- host services ----------------------------------------------------------

int32_t SEModule_base::callHost(int32_t opcode, int32_t index, int32_t value, void* ptr,
                                float floatValue) noexcept {
    // A missing callback gives 0 for every request here, whereas the GUI base treats it as fatal.
    if (m_hostCallback == nullptr) return 0;
    return m_hostCallback(&m_record, opcode, index, value, ptr, floatValue);
}

uint32_t SEModule_base::SampleClock() noexcept {
    // The clock travels as a signed number and the cast restores it: -1 becomes 4294967295.
    return static_cast<uint32_t>(callHost(HM_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f));
}

void SEModule_base::requestSleep() noexcept { callHost(HM_SLEEP, 0, 0, nullptr, 0.0f); }

SEPin* SEModule_base::getPin(int32_t index) noexcept {
    if (m_pins == nullptr) tq::fatalAssertion("m_pins != 0", kSource, 150);
    // A host that counts fewer pins than the table has, or a module asking for
    // a pin it lacks, must not reach past the array or into an unbound pin.
    if (index < 0 || index >= m_boundPins) tq::fatalAssertion("p_index >= 0 && p_index < m_boundPins", kSource, 151);
    return &m_pins[index];
}

void SEModule_base::setProcessFunction(ProcessFunctionRecord function) noexcept {
    // Two null functions count as equal whatever their adjustments.
    const bool bothNull = function.code == 0 && m_processFunction.code == 0;
    if (bothNull || (function.code == m_processFunction.code &&
                     function.adjustment == m_processFunction.adjustment))
        return;
    // Both copies are updated before the host is told, so it finds the new function if it looks
    // during the call. Setting the installed function again returns earlier without a host call,
    // as when processVoltsCountdown runs processVolts.
    m_processFunction = function;
    m_record.processEntry = reinterpret_cast<ProcessEntry>(function.code);
    callHost(HM_PROCESS_FUNCTION_CHANGED, 0, 0, nullptr, 0.0f);
}

void SEModule_base::addEvent(uint32_t timeStamp, int32_t eventType, int32_t intParam1, int32_t intParam2,
                             intptr_t ptrParam) noexcept {
    // The test survives the wrap of the clock: stamp 5 at clock 4294967290 is 11 samples ahead, so
    // it is accepted.
    if (tq::isEarlier(timeStamp, SampleClock())) tq::fatalAssertion("p_time_stamp >= SampleClock()", kSource, 340);
    // The event lives on this stack frame, so its address is valid only during the host call
    // below.
    ModuleEvent event{timeStamp, eventType, intParam1, intParam2, ptrParam, nullptr};
    callHost(HM_QUEUE_EVENT, 0, 0, &event, 0.0f);
}

void SEModule_base::scheduleCall(uint32_t timeStamp, MemberCall call) noexcept {
    // The code word travels in ptrParam, where handleEvent looks for it; being even, it is called
    // as a function address.
    addEvent(timeStamp, EV_MEMBER_CALL, 0, 0, static_cast<intptr_t>(call.code()));
}

// Asks again at each call, so a module woken by an event goes back to sleep at its next process
// call.
void SEModule_base::processIdle(int32_t, int32_t) noexcept { requestSleep(); }
