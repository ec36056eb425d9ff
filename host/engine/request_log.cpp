#include "host/engine/request_log.h"

#include <cstdio>
#include <ostream>

#include "host/engine/pin_table.h"

namespace tqhost {

namespace {

struct Name {
    int32_t code;
    const char* name;
};

// A linear search, giving null for an unknown code so that the caller can choose its own fallback
// text.
const char* lookUp(const Name* begin, const Name* end, int32_t code) {
    for (const Name* it = begin; it != end; ++it)
        if (it->code == code) return it->name;
    return nullptr;
}

// Takes the table's length from the array type, so a table can grow without a count to keep in
// step.
template <size_t N>
const char* lookUp(const Name (&names)[N], int32_t code) {
    return lookUp(names, names + N, code);
}

// Calls and requests of the two halves have separate tables, because a number is looked up only
// for its own half and direction. Equal numbers in two tables therefore do not clash.
constexpr Name kDspCalls[] = {
    {DM_OPEN, "DM_OPEN"}, {DM_CLOSE, "DM_CLOSE"}, {DM_SET_SAMPLE_RATE, "DM_SET_SAMPLE_RATE"},
    {DM_SET_BLOCK_SIZE, "DM_SET_BLOCK_SIZE"}, {DM_PIN_PROPERTIES, "DM_PIN_PROPERTIES"},
    {DM_FORBIDDEN_7, "DM_FORBIDDEN_7"}, {DM_HOOK_8, "DM_HOOK_8"}, {DM_FORBIDDEN_10, "DM_FORBIDDEN_10"},
    {DM_HOOK_12, "DM_HOOK_12"}, {DM_PROCESS_RECORD_INFO, "DM_PROCESS_RECORD_INFO"}};
constexpr Name kDspRequests[] = {
    {HM_PIN_STATUS, "HM_PIN_STATUS"}, {HM_IS_CONNECTED, "HM_IS_CONNECTED"},
    {HM_SAMPLE_CLOCK, "HM_SAMPLE_CLOCK"}, {HM_PIN_STATUS_AT, "HM_PIN_STATUS_AT"},
    {HM_PIN_BUFFER, "HM_PIN_BUFFER"}, {HM_BLOCK_START_CLOCK, "HM_BLOCK_START_CLOCK"},
    {HM_SLEEP, "HM_SLEEP"}, {HM_PIN_COUNT, "HM_PIN_COUNT"}, {HM_QUEUE_EVENT, "HM_QUEUE_EVENT"},
    {HM_PROCESS_FUNCTION_CHANGED, "HM_PROCESS_FUNCTION_CHANGED"}};
constexpr Name kGuiCalls[] = {
    {GM_INITIALISE, "GM_INITIALISE"}, {GM_CLOSE, "GM_CLOSE"}, {GM_HOOK_2, "GM_HOOK_2"},
    {GM_HOOK_3, "GM_HOOK_3"}, {GM_HOOK_4, "GM_HOOK_4"}, {GM_HOOK_5, "GM_HOOK_5"}, {GM_HOOK_6, "GM_HOOK_6"},
    {GM_PIN_VALUE_CHANGED, "GM_PIN_VALUE_CHANGED"}, {GM_HOOK_8, "GM_HOOK_8"}, {GM_HOOK_9, "GM_HOOK_9"},
    {GM_TICK, "GM_TICK"}, {GM_HOOK_11, "GM_HOOK_11"}, {GM_HOOK_12, "GM_HOOK_12"}};
constexpr Name kGuiRequests[] = {
    {GH_SET_PIN_TEXT, "GH_SET_PIN_TEXT"}, {GH_GET_PIN_TEXT, "GH_GET_PIN_TEXT"},
    {GH_PASS_THROUGH_8, "GH_PASS_THROUGH_8"}, {GH_GET_PIN_VALUE, "GH_GET_PIN_VALUE"},
    {GH_SET_PIN_VALUE, "GH_SET_PIN_VALUE"}, {GH_GET_PIN_WIDE_TEXT, "GH_GET_PIN_WIDE_TEXT"},
    {GH_PASS_THROUGH_18, "GH_PASS_THROUGH_18"}, {GH_PASS_THROUGH_19, "GH_PASS_THROUGH_19"},
    {GH_PASS_THROUGH_20, "GH_PASS_THROUGH_20"}, {GH_SET_TICKS, "GH_SET_TICKS"}};
constexpr Name kEventTypes[] = {
    {EV_PIN_STATUS, "EV_PIN_STATUS"}, {EV_HOOK_2, "EV_HOOK_2"}, {EV_MEMBER_CALL, "EV_MEMBER_CALL"}};

std::string hex(uintptr_t value) {
    char text[24];
    // The cast gives the format one fixed argument width whatever the size of uintptr_t. A 64-bit
    // value needs 19 bytes with prefix and terminator.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string number(float value) {
    char text[32];
    // Six significant digits are kept, so 0.123456789 is logged as 0.123457; the entry itself
    // holds the exact float.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string eventText(const ModuleEvent& event) {
    return eventTypeName(event.eventType) + " time=" + std::to_string(event.time_stamp) +
           " int1=" + std::to_string(event.intParam1) + " int2=" + std::to_string(event.intParam2) +
           " ptr=" + std::to_string(event.ptrParam);
}

}  // namespace

std::string opcodeName(Half half, LogEntry::Kind kind, int32_t opcode) {
    const char* name = nullptr;
    // Process and Event entries match neither test, so for them the result is the "opcode N" text.
    if (kind == LogEntry::Kind::Call) name = half == Half::Dsp ? lookUp(kDspCalls, opcode) : lookUp(kGuiCalls, opcode);
    if (kind == LogEntry::Kind::Request)
        name = half == Half::Dsp ? lookUp(kDspRequests, opcode) : lookUp(kGuiRequests, opcode);
    return name != nullptr ? name : "opcode " + std::to_string(opcode);
}

std::string eventTypeName(int32_t eventType) {
    const char* name = lookUp(kEventTypes, eventType);
    return name != nullptr ? name : "type " + std::to_string(eventType);
}

// Returns copies, in log order. They do not follow later changes made through at(), such as a
// result filled in afterwards.
std::vector<LogEntry> RequestLog::select(LogEntry::Kind kind) const {
    std::vector<LogEntry> found;
    for (const LogEntry& entry : m_entries)
        if (entry.kind == kind) found.push_back(entry);
    return found;
}

std::vector<LogEntry> RequestLog::select(LogEntry::Kind kind, int32_t opcode) const {
    std::vector<LogEntry> found;
    for (const LogEntry& entry : m_entries)
        if (entry.kind == kind && entry.opcode == opcode) found.push_back(entry);
    return found;
}

// Builds one line without a newline. A DSP process entry at clock 64, depth 1, with index 0 and
// value 32 gives "[clock 64]   -> process offset=0 frames=32".
std::string RequestLog::format(const LogEntry& entry) const {
    std::string line = m_half == Half::Dsp ? "[clock " + std::to_string(entry.clock) + "] " : "";
    // Two spaces per nesting level set a nested call under the one that caused it.
    line += std::string(static_cast<size_t>(entry.depth) * 2, ' ');
    // Stays empty when both counts are zero, so the suffix marks just the entries with heap
    // activity.
    const std::string heap = entry.heap == HeapCounts{} ? ""
                                                        : "  heap: " + std::to_string(entry.heap.allocations) +
                                                              " allocations, " + std::to_string(entry.heap.frees) +
                                                              " frees";
    // Process and Event reuse or ignore the general argument fields, so they return with their own
    // layout here. Calls and requests go on to the shared layout below.
    switch (entry.kind) {
        case LogEntry::Kind::Process:
            return line + "-> process offset=" + std::to_string(entry.index) +
                   " frames=" + std::to_string(entry.value) + heap;
        case LogEntry::Kind::Event:
            return line + "-> event " + eventText(entry.event) + heap;
        case LogEntry::Kind::Call:
        case LogEntry::Kind::Request: break;
    }
    // A request is indented three more columns than a call of the same depth, so it reads as
    // coming from inside that call.
    line += entry.kind == LogEntry::Kind::Call ? "-> " : "   <- ";
    line += opcodeName(m_half, entry.kind, entry.opcode) + " index=" + std::to_string(entry.index) +
            " value=" + std::to_string(entry.value) + " ptr=" + hex(entry.ptr) +
            " float=" + number(entry.floatValue) + " => " + std::to_string(entry.result);
    // Only this request carries an event worth printing. The half is tested as well, since the
    // opcode number alone does not say which protocol half it belongs to.
    if (entry.kind == LogEntry::Kind::Request && m_half == Half::Dsp && entry.opcode == HM_QUEUE_EVENT)
        line += "  [" + eventText(entry.event) + "]";
    return line + heap;
}

void RequestLog::print(std::ostream& out) const {
    if (m_dropped > 0)
        out << "(" << m_dropped << " earlier entries are not kept; the log holds the last " << m_entries.size() << ")\n";
    for (const LogEntry& entry : m_entries) out << format(entry) << '\n';
}

size_t RequestLog::add(const LogEntry& entry) {
    if (m_entries.size() == 2 * kKeptEntries) {
        const size_t older = m_entries.size() - kKeptEntries;
        m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(older));
        m_first += older;
        m_dropped += older;
    }
    m_entries.push_back(entry);
    return m_first + m_entries.size() - 1;
}

}  // namespace tqhost
