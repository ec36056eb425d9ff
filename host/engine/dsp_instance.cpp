/*
 * Hosts the DSP half of one module: it owns the pin values and audio buffers, calls the module and
 * answers its requests. Dispatcher, process and event calls all pass through callModule, which
 * logs, times and counts them; requests made meanwhile come back through hostCallback, onRequest
 * and answerRequest. m_clock advances with the processed frames, while m_reading is the clock the
 * module is told, which can lie behind during an event. Events wait in a queue sorted by due
 * clock, and process cuts its blocks so that each event arrives between two segments. DM_OPEN must
 * come before process, and after DM_CLOSE the record is gone and further calls throw.
 */
#include "host/engine/dsp_instance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/engine/member_bytes.h"
#include "host/engine/pin_value.h"
#include "host/engine/poison.h"
#include "host/platform/module_entry.h"
#include "host/platform/platform.h"

namespace tqhost {

namespace {

// Sample buffers start this large so that ordinary block-size changes never
// move a buffer whose address the module keeps.
constexpr size_t kInitialBufferFrames = 4096;

}  // namespace

DspInstance::DspInstance(const Library& library, uint32_t moduleIndex) {
    const ModuleInfo* info = library.findByIndex(moduleIndex);
    if (info == nullptr) throw HostError("no module with index " + std::to_string(moduleIndex));
    m_module = *info;
    m_heapCounting = library.heapCountingAvailable();
    m_record = static_cast<DspPlugRecord*>(library.makeModule(moduleIndex, MODULE_KIND_DSP, &hostCallback, this));
    if (m_record == nullptr) throw HostError("makeModule returned null for the DSP half of " + m_module.id);
    if (m_record->magic != DSP_RECORD_MAGIC)
        throw HostError("makeModule did not return a DSP record for " + m_module.id);
    m_processEntry = m_record->processEntry;
    m_sampleRate = m_record->sampleRate;
    // At least 1, because process takes its blocks from this size and would never use up its
    // frames with 0.
    m_blockSize = m_announcedBlockSize = std::max<int32_t>(m_record->blockSize, 1);
    try {
        m_pins = readPinTable([this](int32_t index, SEPinProperties* props) {
            return dispatch(DM_PIN_PROPERTIES, index, 0, props);
        });
    } catch (...) {
        // Closed by hand, since the destructor does not run for an object whose constructor
        // throws.
        close();
        throw;
    }

    m_state.resize(m_pins.size());
    m_bufferCapacity = std::max<size_t>(kInitialBufferFrames, static_cast<size_t>(m_blockSize));
    for (const PinEntry& pin : m_pins) {
        // Maps a DSP index to a table index. If only the table's pins 1 and 3 are DSP pins, this
        // becomes {1, 3}, and DSP index 1 means table index 3.
        if (pin.isDspPin()) m_tableIndexOfDsp.push_back(pin.tableIndex);
        if (!hostOwnsMember(pin)) {
            if (pin.variableAddress != nullptr) poison::fill(pin.variableAddress, pin.datatype);
            continue;
        }
        PinState& state = m_state[pin.tableIndex];
        if (pin.datatype == DT_FSAMPLE) {
            state.samples = LowArray<float>(m_bufferCapacity);
        } else if (pin.defaultValue) {
            // Both forms of the default are kept, and writeMember takes the one that fits the
            // datatype. atof gives 0 for a text that is no number.
            state.number = std::atof(pin.defaultValue->c_str());
            state.text = *pin.defaultValue;
        }
        writeMember(pin);
    }
}

// A host writes the members of DSP inputs (their defaults, later their values)
// and the buffer addresses of audio pins; it only reads output members, and
// leaves GUI-only members alone. Everything else it poisons before DM_OPEN.
bool DspInstance::hostOwnsMember(const PinEntry& pin) {
    return pin.isDspPin() && (pin.direction != DR_OUT || pin.datatype == DT_FSAMPLE);
}

bool DspInstance::stillPoisoned(const PinEntry& pin) const {
    // A true answer means the module has not written this output since the constructor filled it.
    // After DM_CLOSE the member is no longer read, so the answer is then false.
    return m_record != nullptr && pin.variableAddress != nullptr && !hostOwnsMember(pin) &&
           poison::holds(pin.variableAddress, pin.datatype);
}

DspInstance::~DspInstance() {
    // Inside a call, requireCallable would refuse the close; without a record there is nothing
    // left to close. An exception that left the destructor would end the program, so it stops
    // here.
    if (m_record == nullptr || m_inCall) return;
    try {
        close();
    } catch (...) {
    }
}

const PinEntry& DspInstance::pin(int tableIndex) const {
    if (tableIndex < 0 || static_cast<size_t>(tableIndex) >= m_pins.size())
        throw HostError("no pin " + std::to_string(tableIndex) + " (" + m_module.id + " has " +
                        std::to_string(m_pins.size()) + " pins)");
    return m_pins[tableIndex];
}

const PinEntry& DspInstance::dspPin(int tableIndex, const char* what) const {
    const PinEntry& found = pin(tableIndex);
    if (!found.isDspPin())
        throw HostError(std::string(what) + ": " + quotedText(found.name) + " is a GUI pin, not a DSP pin");
    return found;
}

const PinEntry* DspInstance::pinOfDspIndex(int32_t dspIndex) const {
    if (dspIndex < 0 || dspIndex >= dspPinCount()) {
        return nullptr;
    }
    return &m_pins[m_tableIndexOfDsp[dspIndex]];
}

void DspInstance::requireCallable(const char* what) const {
    // Guards the host's own entry points. The module's requests do not pass through here, since
    // they arrive exactly while m_inCall is set.
    if (m_record == nullptr) throw HostError(std::string(what) + " after DM_CLOSE");
    if (m_inCall) throw HostError(std::string(what) + " from inside a call into the module");
}

// ---- calls into the module ----

template <class Call>
void DspInstance::callModule(DspCall kind, LogEntry entry, Call&& call) {
    entry.clock = static_cast<uint32_t>(m_reading);
    // Added before the call, so that the requests the module makes during it follow it in the log.
    // The entry is looked up again by position afterwards, and find may come back with nothing.
    const size_t position = m_log.add(entry);
    m_inCall = true;
    m_hostSeconds = 0.0;
    heap::beginCall();
    const double begun = platform::monotonicSeconds();
    call(position);
    const double spent = platform::monotonicSeconds() - begun;
    const HeapCounts counts = heap::endCall();
    m_inCall = false;
    m_lastCallHeap = counts;
    m_heap[static_cast<int>(kind)] += counts;
    if (LogEntry* logged = m_log.find(position)) {
        logged->heap = counts;
        // Time spent answering requests is the host's, not the module's: a call of 5 ms with 2 ms
        // inside hostCallback is logged as 3 ms.
        logged->seconds = spent - m_hostSeconds;
    }
}

int32_t DspInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    requireCallable("dispatch");
    // The buffers grow before the module hears of the new size. If they cannot, this throws and
    // the module is never told.
    if (opcode == DM_SET_BLOCK_SIZE && value > 0) ensureBufferCapacity(static_cast<size_t>(value));
    // Sent on purpose (a raw dispatcher call), it is passed on, so what the
    // module makes of it can be seen; a real host never sends it.
    if (opcode == DM_SET_BLOCK_SIZE && value <= 0)
        noteError("host contract broken: DM_SET_BLOCK_SIZE with " + std::to_string(value) +
                  "; a block size is at least 1 (the module was told; the host goes on with blocks of " +
                  std::to_string(m_blockSize) + ")");
    // Counting starts afresh with each DM_OPEN. The counts of the open call itself are added after
    // this reset, under Lifecycle.
    if (opcode == DM_OPEN) std::fill(std::begin(m_heap), std::end(m_heap), HeapCounts{});

    const DspCall kind = opcode == DM_OPEN || opcode == DM_CLOSE ? DspCall::Lifecycle : DspCall::Dispatch;
    LogEntry entry = LogEntry::of(LogEntry::Kind::Call, opcode, index, value, ptr, floatValue);
    m_reading = m_clock;
    int32_t result = 0;
    callModule(kind, entry, [&](size_t position) {
        platform::enterModule([&] { result = m_record->dispatchEntry(m_record, opcode, index, value, ptr, floatValue); });
        if (LogEntry* logged = m_log.find(position)) logged->result = result;
    });

    // The host's state follows only once the module has returned. During DM_CLOSE the module can
    // still make requests that need m_record, and events it queues then are thrown away with the
    // rest.
    switch (opcode) {
        case DM_OPEN: m_open = true; break;
        case DM_CLOSE:
            m_record = nullptr;
            m_open = false;
            m_queue.clear();
            break;
        case DM_SET_SAMPLE_RATE: m_sampleRate = floatValue; break;
        case DM_SET_BLOCK_SIZE:
            if (value > 0) m_blockSize = m_announcedBlockSize = value;
            break;
    }
    return result;
}

void DspInstance::setOversizedBlocks(int32_t announced, int32_t frames) {
    if (frames <= 0) throw HostError("blocks of " + std::to_string(frames) + " frames: a block is at least 1 frame");
    // The module is told `announced`, yet process cuts blocks of `frames`: with 64 and 256 it gets
    // calls of up to 256 frames. The buffers must hold the larger blocks first, and m_blockSize is
    // set last because DM_SET_BLOCK_SIZE sets both sizes to the announced one.
    ensureBufferCapacity(static_cast<size_t>(frames));
    setBlockSize(announced);
    m_blockSize = frames;
}

const ProcessRecordInfo* DspInstance::processRecordInfo() {
    // The address comes back in the 32-bit result, so it has to lie low enough to fit. An answer
    // of 0 becomes a null pointer, which the caller must check for.
    const int32_t address = dispatch(DM_PROCESS_RECORD_INFO);
    return reinterpret_cast<const ProcessRecordInfo*>(static_cast<intptr_t>(address));
}

void DspInstance::runProcess(uint32_t bufferOffset, uint32_t frames) {
    LogEntry entry;
    entry.kind = LogEntry::Kind::Process;
    entry.index = static_cast<int32_t>(bufferOffset);
    entry.value = static_cast<int32_t>(frames);
    m_reading = m_clock;
    callModule(DspCall::Process, entry, [&](size_t) {
        platform::enterModule([&] {
            m_processEntry(m_record->owner, static_cast<int32_t>(bufferOffset), static_cast<int32_t>(frames));
        });
    });
}

void DspInstance::deliverDueEvents(bool includeNow) {
    int deliveredHere = 0;
    while (!m_queue.empty()) {
        const uint64_t due = m_queue.front().due;
        // With `includeNow` false, events due exactly at m_clock stay queued. After 64 frames from
        // clock 0, an event due at 63 is delivered, while one due at 64 waits for the next
        // process.
        if (due > m_clock || (due == m_clock && !includeNow)) break;
        // Without a limit, a module that answers each event by queueing another for the same clock
        // would keep this loop running for ever. The count starts again with each call of this
        // method.
        if (++deliveredHere > kMaxEventsPerClock) {
            noteError("more than " + std::to_string(kMaxEventsPerClock) + " events at clock " +
                      std::to_string(static_cast<uint32_t>(m_clock)) +
                      ": the module keeps queueing events without letting the clock move; the events due "
                      "now were dropped");
            // Drops what is due up to now; later events stay queued.
            std::erase_if(m_queue, [this](const QueuedEvent& queued) { return queued.due <= m_clock; });
            break;
        }
        // Copied and removed before the call, because the module may queue further events while it
        // handles this one, which changes m_queue.
        ModuleEvent event = m_queue.front().event;
        m_queue.erase(m_queue.begin());
        // The module reads the event's own time stamp as the clock, also for an
        // event it queued inside the block that was just processed.
        m_reading = due;
        // An event wakes a sleeping module. Cleared before the call, so that an HM_SLEEP sent
        // while handling the event still counts.
        m_sleeping = false;
        LogEntry entry;
        entry.kind = LogEntry::Kind::Event;
        entry.event = event;
        callModule(DspCall::Event, entry, [&](size_t) {
            platform::enterModule([&] { m_record->eventEntry(m_record->owner, &event); });
        });
    }
    m_reading = m_clock;
}

void DspInstance::requireSplits(uint32_t frames, std::span<const uint32_t> splits) {
    // For 64 frames, 16 and 48 are accepted; 0, 64 or the same offset twice are refused, as each
    // would make an empty segment.
    for (size_t i = 0; i < splits.size(); ++i)
        if (splits[i] == 0 || splits[i] >= frames || (i > 0 && splits[i] <= splits[i - 1]))
            throw HostError("process of " + std::to_string(frames) + " frames split at " + std::to_string(splits[i]) +
                            ": the offsets must rise and lie within 1 .. " + std::to_string(frames) + " - 1");
}

void DspInstance::process(uint32_t frames, std::span<const uint32_t> splits) {
    requireCallable("process");
    if (!m_open) throw HostError("process before DM_OPEN");
    requireSplits(frames, splits);
    // Splits count from here, not from the start of each block. The 64-bit clock lets the
    // comparisons below ignore the wrap of the 32-bit one.
    const uint64_t start = m_clock;
    size_t nextSplit = 0;
    // Needed for 0 frames, where the loop does not run and this is the only delivery of events due
    // now.
    deliverDueEvents(true);
    while (frames > 0) {
        const uint32_t blockFrames = std::min(frames, static_cast<uint32_t>(m_blockSize));
        m_blockStart = m_clock;
        m_lastBlockFrames = blockFrames;
        // Signals fill the whole block before it is cut into segments, so events and splits inside
        // it do not change what a signal is asked for.
        for (int table : m_tableIndexOfDsp)
            if (PinState& state = m_state[table]; state.signal) state.signal({state.samples.data(), blockFrames}, clock());
        for (uint32_t offset = 0; offset < blockFrames;) {
            deliverDueEvents(true);
            // A segment ends at the next event or split, whichever comes first. For a block of 64
            // at clock 100, with an event due at 120 and a split at offset 40, the segments are
            // 20, 20 and 24 frames. Events due now have just been delivered or dropped, so the
            // next one lies ahead and the segment is never empty.
            uint32_t segment = blockFrames - offset;
            if (!m_queue.empty() && m_queue.front().due < m_clock + segment)
                segment = static_cast<uint32_t>(m_queue.front().due - m_clock);
            while (nextSplit < splits.size() && start + splits[nextSplit] <= m_clock) ++nextSplit;
            if (nextSplit < splits.size() && start + splits[nextSplit] < m_clock + segment)
                segment = static_cast<uint32_t>(start + splits[nextSplit] - m_clock);
            // While the module sleeps the clock still advances, so queued events come due and can
            // wake it. The host leaves the audio buffers as they are meanwhile.
            if (!m_sleeping) runProcess(offset, segment);
            m_clock += segment;
            offset += segment;
        }
        frames -= blockFrames;
    }
    m_reading = m_clock;
    // Delivers what the last segment queued for clocks already passed; events due at the end clock
    // belong to the next process.
    deliverDueEvents(false);
}

void DspInstance::enqueue(const ModuleEvent& event) {
    // Unsigned subtraction carries the stamp over the 32-bit wrap: a reading of 0xFFFFFFF0 and a
    // stamp of 0x10 give 0x20 clocks ahead. A stamp of 5 at reading 10 gives 0xFFFFFFFB, which
    // lies in the upper half and so counts as past.
    const uint32_t ahead = event.time_stamp - static_cast<uint32_t>(m_reading);
    if (ahead >= 0x80000000u)
        throw HostError("event for clock " + std::to_string(event.time_stamp) + " queued at clock " +
                        std::to_string(static_cast<uint32_t>(m_reading)) + ", in the past; dropped");
    QueuedEvent queued{m_reading + ahead, event};
    // The copy must not carry on the sender's link to another event, since events are delivered
    // one at a time.
    queued.event.next = nullptr;
    // Inserts behind events with the same due clock, so these arrive in the order they were
    // queued.
    auto later = std::upper_bound(m_queue.begin(), m_queue.end(), queued.due,
                                  [](uint64_t due, const QueuedEvent& other) { return due < other.due; });
    m_queue.insert(later, queued);
}

void DspInstance::queueEvent(const ModuleEvent& event) {
    requireCallable("queueEvent");
    m_reading = m_clock;
    enqueue(event);
}

void DspInstance::sendStatus(int tableIndex, int32_t status) {
    const PinEntry& target = dspPin(tableIndex, "status");
    ModuleEvent event{};
    // The status is only queued here; the module receives it at the next process, for which 0
    // frames are enough. The event names the pin by its DSP index, not its table index.
    event.time_stamp = clock();
    event.eventType = EV_PIN_STATUS;
    event.intParam1 = status;
    event.ptrParam = target.dspIndex;
    queueEvent(event);
}

void DspInstance::setClock(uint32_t clock) {
    // Pending events have due clocks on the old count, so a jump would make them overdue or push
    // them far off.
    if (!m_queue.empty()) throw HostError("setClock with events pending");
    m_clock = m_reading = m_blockStart = clock;
}

// ---- requests from the module ----

HostResult TQ_CDECL DspInstance::hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                              float floatValue) noexcept {
    if (record == nullptr) return 0;
    auto* self = static_cast<DspInstance*>(static_cast<DspPlugRecord*>(record)->hostCookie);
    // What the host allocates while it answers must not count as the module's heap use.
    heap::Pause pause;
    // The host's time, which the call's own time leaves out.
    struct HostTime {
        DspInstance& self;
        double begun = platform::monotonicSeconds();
        ~HostTime() { self.m_hostSeconds += platform::monotonicSeconds() - begun; }
    } hostTime{*self};
    try {
        return self->onRequest(opcode, index, value, ptr, floatValue);
    } catch (...) {
        // An exception must not unwind through the module's frames. onRequest already turns
        // std::exception into a noted error, so this catches what is left, such as a failure while
        // noting or logging.
        return 0;
    }
}

HostResult DspInstance::onRequest(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    LogEntry entry = LogEntry::of(LogEntry::Kind::Request, opcode, index, value, ptr, floatValue);
    entry.clock = static_cast<uint32_t>(m_reading);
    // The log keeps the event's contents, since the module's pointer need not stay valid after the
    // request.
    if (opcode == HM_QUEUE_EVENT && ptr != nullptr) entry.event = *static_cast<const ModuleEvent*>(ptr);
    HostResult result = 0;
    try {
        result = answerRequest(entry, ptr);
    } catch (const std::exception& failure) {
        // A refused request is noted and answered with 0; the module's call goes on.
        noteError(opcodeName(Half::Dsp, LogEntry::Kind::Request, opcode) + ": " + failure.what());
    }
    entry.result = result;
    m_log.add(entry);
    return result;
}

HostResult DspInstance::answerRequest(LogEntry& entry, void* ptr) {
    const std::string request = opcodeName(Half::Dsp, LogEntry::Kind::Request, entry.opcode);
    auto requestedPin = [&]() -> const PinEntry& {
        // The module counts DSP pins only, so its index has to be translated before it can be used
        // on m_pins or m_state.
        const PinEntry* found = pinOfDspIndex(entry.index);
        if (found == nullptr)
            throw HostError("DSP pin " + std::to_string(entry.index) + " does not exist (" +
                            std::to_string(dspPinCount()) + " DSP pins)");
        return *found;
    };
    switch (entry.opcode) {
        case HM_PIN_STATUS:
        case HM_PIN_STATUS_AT: {
            const PinEntry& target = requestedPin();
            if (stillPoisoned(target))
                noteError(request + " for \"" + target.name +
                          "\", whose member the module never set: it still holds the poison the host wrote "
                          "before DM_OPEN");
            // For these two requests the pointer argument is the time stamp itself, not an
            // address.
            const uint32_t stamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
            const std::string onPin = " on DSP pin " + std::to_string(entry.index);
            if (entry.value != PS_STOPPED && entry.value != PS_ONE_SHOT && entry.value != PS_STREAMING)
                noteError(request + " with the unknown status " + std::to_string(entry.value) + onPin);
            // The clock wraps: a stamp up to half its range behind the reading is in the past.
            if (const uint32_t behind = entry.clock - stamp; behind != 0 && behind < 0x80000000u)
                noteError(request + " stamped " + std::to_string(stamp) + ", before the clock " +
                          std::to_string(entry.clock) + "," + onPin);
            // The host survives the breach and keeps the report as it came.
            m_state[target.tableIndex].status = ReportedStatus{entry.value, stamp, entry.opcode == HM_PIN_STATUS_AT};
            // Called after the report is stored, and still inside the module's call, so an
            // observer cannot call back into the module.
            if (m_statusObserver) m_statusObserver(target.tableIndex, *m_state[target.tableIndex].status);
            return 0;
        }
        case HM_IS_CONNECTED: return m_state[requestedPin().tableIndex].connected ? 1 : 0;
        case HM_SAMPLE_CLOCK: return static_cast<HostResult>(static_cast<uint32_t>(m_reading));
        case HM_PIN_BUFFER: {
            const PinEntry& target = requestedPin();
            if (target.datatype != DT_FSAMPLE) throw HostError(quotedText(target.name) + " is not an audio pin");
            PinState& state = m_state[target.tableIndex];
            // From now on the module may keep this address, so ensureBufferCapacity refuses to
            // replace the buffers.
            state.handedOut = true;
            return addressResult(state.samples.data());
        }
        // The pin is only checked for existence; the answer is the same for each of them.
        case HM_BLOCK_START_CLOCK: requestedPin(); return static_cast<HostResult>(static_cast<uint32_t>(m_blockStart));
        case HM_SLEEP: m_sleeping = true; return 0;
        case HM_PIN_COUNT: return dspPinCount();
        case HM_QUEUE_EVENT:
            if (ptr == nullptr) throw HostError("no event given");
            // Not queueEvent, which refuses to work inside a call. The stamp is measured against
            // m_reading: while handling an event of clock 120 after a block that ended at 128, the
            // module can still queue one for 125, and the same delivery loop hands it out.
            enqueue(*static_cast<const ModuleEvent*>(ptr));
            return 0;
        // runProcess uses a copy of the entry taken at construction, so a change in the record
        // takes effect only through this request.
        case HM_PROCESS_FUNCTION_CHANGED: m_processEntry = m_record->processEntry; return 0;
    }
    throw HostError("not a DSP request");
}

// ---- pin values ----

void DspInstance::writeMember(const PinEntry& target) {
    void* member = target.variableAddress;
    if (member == nullptr) return;
    const PinState& state = m_state[target.tableIndex];
    // Each store must have the member's own width: 4 bytes for a real or an integer, 1 for a
    // boolean and 2 for a list. value() reads back with the same widths.
    switch (target.datatype) {
        case DT_REAL: store(member, static_cast<float>(state.number)); break;
        case DT_INTEGER: store(member, saturated<int32_t>(state.number)); break;
        case DT_BOOLEAN: store(member, static_cast<uint8_t>(state.number != 0.0)); break;
        case DT_LIST: store(member, saturated<int16_t>(state.number)); break;
        // The member points into the host's own string, so each change of state.text must be
        // followed by writeMember, as in setText, or the pointer may dangle.
        case DT_STRING: store(member, state.text.c_str()); break;
        case DT_FSAMPLE: store(member, state.samples.data()); break;
    }
}

void DspInstance::ensureBufferCapacity(size_t frames) {
    if (frames <= m_bufferCapacity) return;
    // All pins are checked before any buffer is replaced, so a refusal leaves everything as it
    // was.
    for (const PinEntry& target : m_pins)
        if (target.isDspPin() && m_state[target.tableIndex].handedOut)
            throw HostError("block size " + std::to_string(frames) + " is larger than the buffer of \"" +
                            target.name + "\" (" + std::to_string(m_bufferCapacity) +
                            " samples), whose address the module took with HM_PIN_BUFFER");
    for (const PinEntry& target : m_pins) {
        if (!target.isDspPin() || target.datatype != DT_FSAMPLE) continue;
        PinState& state = m_state[target.tableIndex];
        LowArray<float> larger(frames);
        std::copy_n(state.samples.data(), state.samples.size(), larger.data());
        // This frees the old buffer, and the member points to freed memory until writeMember
        // stores the new address. No call into the module may come between the two.
        state.samples = std::move(larger);
        writeMember(target);
    }
    m_bufferCapacity = frames;
}

void DspInstance::setValue(int tableIndex, double value) {
    requireCallable("set");
    const PinEntry& target = dspPin(tableIndex, "set");
    PinState& state = m_state[tableIndex];
    if (target.datatype == DT_STRING) throw HostError(quotedText(target.name) + " is a text pin");
    checkPinValue(value, shortestText(value), target);
    if (target.datatype == DT_FSAMPLE) {
        // Fills the whole capacity, not just one block, so the constant also holds after a change
        // to a block size that still fits. A signal on the pin overwrites it block by block.
        std::fill_n(state.samples.data(), state.samples.size(), static_cast<float>(value));
        return;
    }
    state.number = value;
    // Only the member changes; no event is queued, which is the work of sendStatus.
    writeMember(target);
}

void DspInstance::setText(int tableIndex, std::string_view text) {
    requireCallable("set");
    const PinEntry& target = dspPin(tableIndex, "set");
    if (target.datatype != DT_STRING) throw HostError(quotedText(target.name) + " is not a text pin");
    m_state[tableIndex].text = text;
    writeMember(target);
}

double DspInstance::value(int tableIndex) const {
    const PinEntry& target = dspPin(tableIndex, "value");
    const PinState& state = m_state[tableIndex];
    // After DM_CLOSE the module's member is not read, and the number kept by the host is given
    // instead.
    const void* member = m_record != nullptr ? target.variableAddress : nullptr;
    switch (target.datatype) {
        case DT_STRING: throw HostError(quotedText(target.name) + " is a text pin");
        // An audio pin answers with the first sample of its buffer.
        case DT_FSAMPLE: return state.samples[0];
    }
    if (member == nullptr) return state.number;
    switch (target.datatype) {
        case DT_REAL: return load<float>(member);
        case DT_INTEGER: return load<int32_t>(member);
        case DT_BOOLEAN: return load<uint8_t>(member) != 0 ? 1.0 : 0.0;
        case DT_LIST: return load<int16_t>(member);
    }
    return state.number;
}

std::string DspInstance::text(int tableIndex) const {
    const PinEntry& target = dspPin(tableIndex, "text");
    if (target.datatype != DT_STRING) throw HostError(quotedText(target.name) + " is not a text pin");
    if (target.variableAddress == nullptr || m_record == nullptr) return m_state[tableIndex].text;
    // Must come before the load: the poison is no text address, and following it could crash the
    // host.
    if (stillPoisoned(target))
        throw HostError(quotedText(target.name) + " was never set by the module: its member still holds the poison "
                        "the host wrote before DM_OPEN");
    const char* text = load<const char*>(target.variableAddress);
    return text != nullptr ? text : "";
}

std::span<float> DspInstance::samples(int tableIndex) {
    const PinEntry& target = dspPin(tableIndex, "samples");
    if (target.datatype != DT_FSAMPLE) throw HostError(quotedText(target.name) + " is not an audio pin");
    // The span views the buffer directly and is invalid once a larger block size replaces that
    // buffer.
    return {m_state[tableIndex].samples.data(), static_cast<size_t>(m_blockSize)};
}

std::span<const float> DspInstance::lastBlock(int tableIndex) const {
    const PinEntry& target = dspPin(tableIndex, "samples");
    if (target.datatype != DT_FSAMPLE) throw HostError(quotedText(target.name) + " is not an audio pin");
    // Covers the last block, not the last process call: 100 frames in blocks of 64 leave the final
    // 36 here. Before the first block it falls back to the block size.
    const size_t frames = m_lastBlockFrames > 0 ? m_lastBlockFrames : static_cast<size_t>(m_blockSize);
    return {m_state[tableIndex].samples.data(), frames};
}

std::optional<ReportedStatus> DspInstance::lastStatus(int tableIndex) const {
    dspPin(tableIndex, "status");
    return m_state[tableIndex].status;
}

void DspInstance::setSignal(int tableIndex, Signal signal) {
    const PinEntry& target = dspPin(tableIndex, "signal");
    if (target.datatype != DT_FSAMPLE || target.direction != DR_IN)
        throw HostError(quotedText(target.name) + " is not an audio input");
    // An empty signal turns the feed off, and the buffer then keeps the samples it last held.
    m_state[tableIndex].signal = std::move(signal);
}

void DspInstance::setConnected(int tableIndex, bool connected) {
    dspPin(tableIndex, "connect");
    m_state[tableIndex].connected = connected;
}

HeapCounts DspInstance::runtimeHeap() const {
    // Lifecycle is left out, so heap use in DM_OPEN and DM_CLOSE does not count as use at run
    // time.
    HeapCounts sum = heapSinceOpen(DspCall::Dispatch);
    sum += heapSinceOpen(DspCall::Process);
    sum += heapSinceOpen(DspCall::Event);
    return sum;
}

}  // namespace tqhost
