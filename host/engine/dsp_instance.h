// Drives the DSP half of one module as a host does: owns the values behind
// its pins, answers its requests, keeps the sample clock, delivers events at
// their clock and honours sleep. Everything runs on the calling thread, which
// plays the audio thread. [audio thread]
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/heap_counter.h"
#include "host/engine/library.h"
#include "host/platform/low_array.h"
#include "host/engine/request_log.h"

namespace tqhost {

// The last status a module reported for one of its pins.
struct ReportedStatus {
    int32_t status = PS_STOPPED;
    uint32_t clock = 0;  // the clock carried in the request's pointer argument
    bool at = false;     // sent as HM_PIN_STATUS_AT
};

// Which kind of DSP call heap counts belong to.
enum class DspCall { Lifecycle /* DM_OPEN, DM_CLOSE */, Dispatch, Process, Event };

class DspInstance {
public:
    // Creates the DSP half with makeModule and learns its pin table. Input
    // members receive their first values (the pin defaults and texts) and audio
    // members their buffers before anything else is sent; output and GUI-only
    // members are filled with poison (host/poison.h), which a status report or
    // a look at the pin shows up as long as the module has not set the member.
    // The library must outlive the instance.
    DspInstance(const Library& library, uint32_t moduleIndex);
    ~DspInstance();  // sends DM_CLOSE unless the instance was closed
    DspInstance(const DspInstance&) = delete;
    DspInstance& operator=(const DspInstance&) = delete;

    const ModuleInfo& module() const { return m_module; }
    const std::vector<PinEntry>& pins() const { return m_pins; }
    const PinEntry& pin(int tableIndex) const;
    int pinIndex(std::string_view name) const { return findPin(m_pins, name); }
    int dspPinCount() const { return static_cast<int>(m_tableIndexOfDsp.size()); }
    DspPlugRecord* record() const { return m_record; }  // null once closed
    bool isOpen() const { return m_open; }
    bool isClosed() const { return m_record == nullptr; }

    // ---- host to module: the dispatcher ----
    // Every dispatcher call goes through dispatch(); DM_OPEN starts a fresh
    // heap tally, DM_SET_BLOCK_SIZE first makes the sample buffers large
    // enough, DM_CLOSE leaves the instance closed.
    int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                     float floatValue = 0.0f);
    int32_t open() { return dispatch(DM_OPEN); }
    int32_t close() { return dispatch(DM_CLOSE); }
    void setSampleRate(float rate) { dispatch(DM_SET_SAMPLE_RATE, 0, 0, nullptr, rate); }
    void setBlockSize(int32_t frames) { dispatch(DM_SET_BLOCK_SIZE, 0, frames); }
    // DM_SET_BLOCK_SIZE with `announced`, while the host's blocks are `frames`
    // all the same: a host that breaks its promise on purpose, to see whether
    // the module survives calls larger than it was told.
    void setOversizedBlocks(int32_t announced, int32_t frames);
    const ProcessRecordInfo* processRecordInfo();

    // ---- host to module: the clock ----
    // Runs `frames` samples in blocks of the block size. Each block is split
    // at the time stamps of queued events, each event is delivered when the
    // clock reaches it, and no process call is made while the module sleeps.
    // process(0) only delivers the events due now. `splits` cuts the blocks
    // further, at those offsets from the clock now (rising, each within 1 ..
    // frames - 1), as a host that splits its blocks for its own reasons does.
    void process(uint32_t frames, std::span<const uint32_t> splits = {});
    // HostError unless the offsets rise and lie within 1 .. frames - 1.
    static void requireSplits(uint32_t frames, std::span<const uint32_t> splits);
    // Queues an event for delivery at its time stamp (not before the clock).
    void queueEvent(const ModuleEvent& event);
    // EV_PIN_STATUS for a DSP pin at the current clock.
    void sendStatus(int tableIndex, int32_t status);
    // Starts the clock somewhere else (no events may be pending).
    void setClock(uint32_t clock);

    // ---- pin values (table index) ----
    // Numbers are converted to the pin's datatype and written into the bound
    // member; an audio pin's whole buffer is filled with the value.
    void setValue(int tableIndex, double value);
    void setText(int tableIndex, std::string_view text);
    // The value the module sees (its member) or, for a pin without a member,
    // the host's copy; for an audio pin, sample 0 of its buffer.
    double value(int tableIndex) const;
    std::string text(int tableIndex) const;
    // Whether the pin is an output whose member the module never wrote: it
    // still holds the poison, which value() would show as a number.
    bool isUnset(int tableIndex) const { return stillPoisoned(dspPin(tableIndex, "value")); }
    // The whole host buffer of an audio pin (block size samples), writable.
    std::span<float> samples(int tableIndex);
    // A generated signal for an audio input: called at the start of every
    // block with that block's samples and the clock of the first one. An
    // empty one stops it; the buffer then keeps what was last written.
    using Signal = std::function<void(std::span<float> block, uint32_t clock)>;
    void setSignal(int tableIndex, Signal signal);
    // The samples of the most recent block (all of them before the first block).
    std::span<const float> lastBlock(int tableIndex) const;

    // ---- observations ----
    uint32_t clock() const { return static_cast<uint32_t>(m_clock); }
    float sampleRate() const { return m_sampleRate; }
    int32_t blockSize() const { return m_blockSize; }  // the host's blocks
    int32_t announcedBlockSize() const { return m_announcedBlockSize; }  // what the module was told
    bool sleeping() const { return m_sleeping; }
    size_t pendingEvents() const { return m_queue.size(); }
    std::optional<ReportedStatus> lastStatus(int tableIndex) const;
    void setConnected(int tableIndex, bool connected);  // answer to HM_IS_CONNECTED, default no
    // Called at every status report of the module, once the host has stored it.
    using StatusObserver = std::function<void(int tableIndex, const ReportedStatus& status)>;
    void setStatusObserver(StatusObserver observer) { m_statusObserver = std::move(observer); }

    RequestLog& log() { return m_log; }
    const RequestLog& log() const { return m_log; }

    // Heap calls of the module since the last DM_OPEN (or creation).
    HeapCounts heapSinceOpen(DspCall kind) const { return m_heap[static_cast<int>(kind)]; }
    HeapCounts runtimeHeap() const;  // Dispatch + Process + Event: all but DM_OPEN and DM_CLOSE
    HeapCounts lastCallHeap() const { return m_lastCallHeap; }
    bool heapCountingAvailable() const { return m_heapCounting; }

    // Protocol faults of the module that the host survived, and requests that
    // broke the host's own side of the contract (a raw DM_SET_BLOCK_SIZE of 0
    // or less), in order.
    const std::vector<std::string>& errors() const { return m_errors; }
    void clearErrors() { m_errors.clear(); }

    // Bounds against a module that never lets the clock move on.
    static constexpr int kMaxEventsPerClock = 100000;

private:
    struct PinState {
        double number = 0.0;  // host copy of a number pin
        std::string text;     // host-owned text of a string pin
        LowArray<float> samples;
        bool handedOut = false;  // buffer address given away with HM_PIN_BUFFER
        bool connected = false;
        std::optional<ReportedStatus> status;
        Signal signal;  // audio inputs: fills the buffer at every block
    };
    struct QueuedEvent {
        uint64_t due;
        ModuleEvent event;
    };

    // Realigns its stack: a module may call it with the stack aligned only to 4 bytes.
    [[gnu::force_align_arg_pointer]] static HostResult TQ_CDECL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                            float floatValue) noexcept;
    HostResult onRequest(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue);
    HostResult answerRequest(LogEntry& entry, void* ptr);

    template <class Call>
    void callModule(DspCall kind, LogEntry entry, Call&& call);
    void runProcess(uint32_t bufferOffset, uint32_t frames);
    void deliverDueEvents(bool includeNow);
    void enqueue(const ModuleEvent& event);

    const PinEntry& dspPin(int tableIndex, const char* what) const;
    const PinEntry* pinOfDspIndex(int32_t dspIndex) const;
    static bool hostOwnsMember(const PinEntry& pin);
    bool stillPoisoned(const PinEntry& pin) const;  // a member the host poisoned, never set since
    void writeMember(const PinEntry& pin);
    void ensureBufferCapacity(size_t frames);
    void requireCallable(const char* what) const;
    void noteError(std::string text) { m_errors.push_back(std::move(text)); }

    ModuleInfo m_module;
    DspPlugRecord* m_record = nullptr;
    ProcessEntry m_processEntry = nullptr;
    std::vector<PinEntry> m_pins;
    std::vector<PinState> m_state;  // by table index
    std::vector<int> m_tableIndexOfDsp;
    size_t m_bufferCapacity = 0;

    bool m_open = false;
    bool m_sleeping = false;
    bool m_inCall = false;
    double m_hostSeconds = 0.0;  // spent answering requests inside the current call into the module
    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    int32_t m_announcedBlockSize = 1024;
    uint64_t m_clock = 0;       // the host's sample clock
    uint64_t m_reading = 0;     // what HM_SAMPLE_CLOCK answers right now
    uint64_t m_blockStart = 0;  // clock of element 0 of the buffers
    uint32_t m_lastBlockFrames = 0;
    std::vector<QueuedEvent> m_queue;  // by due clock, in order of queueing

    RequestLog m_log{Half::Dsp};
    HeapCounts m_heap[4];
    HeapCounts m_lastCallHeap;
    bool m_heapCounting = false;
    std::vector<std::string> m_errors;
    StatusObserver m_statusObserver;
};

}  // namespace tqhost
