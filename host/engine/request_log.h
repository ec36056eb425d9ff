// The record of everything that crossed between the host and one instance:
// each host-to-module call and each request the module made, with all
// arguments, the result and the sample clock at the time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/platform/heap_counter.h"
#include "se_sdk2/protocol.h"

namespace tqhost {

enum class Half { Dsp, Gui };

struct LogEntry {
    enum class Kind {
        Call,     // host to module through dispatchEntry
        Process,  // host to module through processEntry: index = bufferOffset, value = sampleFrames
        Event,    // host to module through eventEntry: the event is in `event`
        Request,  // module to host through the host callback
    };
    Kind kind = Kind::Call;
    int32_t opcode = 0;
    int32_t index = 0;
    int32_t value = 0;
    uintptr_t ptr = 0;
    float floatValue = 0.0f;
    int64_t result = 0;
    uint32_t clock = 0;   // the sample clock the module would read (DSP only)
    int depth = 0;        // nesting of host-to-module calls (GUI echo) at the time
    ModuleEvent event{};  // Event, and HM_QUEUE_EVENT requests
    HeapCounts heap{};    // heap calls the module made inside this call (DSP calls)
    double seconds = 0.0;  // time the module spent inside this call, its requests' answers left out (DSP calls)

    // An entry with the five arguments every call and request carries.
    static LogEntry of(Kind kind, int32_t opcode, int32_t index, int32_t value, const void* ptr, float floatValue) {
        LogEntry entry;
        entry.kind = kind;
        entry.opcode = opcode;
        entry.index = index;
        entry.value = value;
        entry.ptr = reinterpret_cast<uintptr_t>(ptr);
        entry.floatValue = floatValue;
        return entry;
    }
};

// The protocol name of an opcode of that half and kind ("DM_OPEN", "HM_SLEEP",
// "GM_TICK", "GH_SET_PIN_VALUE"), or "opcode N".
std::string opcodeName(Half half, LogEntry::Kind kind, int32_t opcode);
std::string eventTypeName(int32_t eventType);

// The entries since the last clear(), up to a bound: a long run (a scenario's
// process 4294967295 makes four million process calls) keeps only its latest
// entries, so memory does not grow with its length.
class RequestLog {
public:
    // At least this many of the latest entries are kept; at most twice as many.
    static constexpr size_t kKeptEntries = 1 << 15;

    explicit RequestLog(Half half) : m_half(half) {}

    const std::vector<LogEntry>& entries() const { return m_entries; }
    // Entries since the last clear() that are no longer kept.
    size_t dropped() const { return m_dropped; }
    void clear() {
        m_first += m_entries.size();
        m_entries.clear();
        m_dropped = 0;
    }

    // Entries of one kind, and with one opcode (Call and Request kinds).
    std::vector<LogEntry> select(LogEntry::Kind kind) const;
    std::vector<LogEntry> select(LogEntry::Kind kind, int32_t opcode) const;
    std::vector<LogEntry> requests(int32_t opcode) const { return select(LogEntry::Kind::Request, opcode); }
    size_t count(LogEntry::Kind kind, int32_t opcode) const { return select(kind, opcode).size(); }

    std::string format(const LogEntry& entry) const;
    void print(std::ostream& out) const;

    // Adds an entry and returns its position, for filling in the result later.
    size_t add(const LogEntry& entry);
    // The entry at a position add() returned; nullptr once it is no longer kept.
    LogEntry* find(size_t position) {
        return position >= m_first && position - m_first < m_entries.size() ? &m_entries[position - m_first] : nullptr;
    }

private:
    Half m_half;
    std::vector<LogEntry> m_entries;
    size_t m_first = 0;  // the position of m_entries[0]
    size_t m_dropped = 0;
};

}  // namespace tqhost
