/*
 * Hosts the GUI half of a module by keeping one value cell per pin and logging the calls and
 * requests that pass between host and module. Outside calls go through dispatch() to callModule(),
 * and the module calls back through hostCallback(), onRequest() and answerRequest(), which read or
 * change the cells. When a request has written a pin, reportOwnWrite() sends the change report at
 * once, queues it in m_deferred or drops it, as m_echo says. Queued reports leave through
 * drainDeferred() after the outermost call, or through deliver(). m_depth tells outermost calls
 * from nested ones, and the report counters end echo loops that never settle.
 */
#include "host/engine/gui_instance.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/engine/member_bytes.h"
#include "host/engine/pin_value.h"
#include "host/engine/poison.h"
#include "host/platform/module_entry.h"

namespace tqhost {

namespace {

// Compares bit patterns, not numbers: a NaN equals the same NaN, while 0.0 and -0.0 differ.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

GuiInstance::GuiInstance(const Library& library, uint32_t moduleIndex) {
    const ModuleInfo* info = library.findByIndex(moduleIndex);
    if (info == nullptr) throw HostError("no module with index " + std::to_string(moduleIndex));
    m_module = *info;
    m_pins = library.pinTable(moduleIndex);
    // Non-GUI pins get a cell too, so that a table index can be used directly as the cell index;
    // pin() keeps callers away from the extra ones.
    m_cells.resize(m_pins.size());
    for (const PinEntry& pin : m_pins) {
        Cell& cell = m_cells[pin.tableIndex];
        const char* initial = pin.defaultValue ? pin.defaultValue->c_str() : "";
        switch (pin.datatype) {
            case DT_INTEGER:
            case DT_BOOLEAN:
            case DT_LIST:
                cell.kind = CellKind::Int;
                // atoi takes the leading integer, so a default of "3.7" gives 3. For a boolean the
                // next line then folds a nonzero value to 1.
                cell.integer = std::atoi(initial);
                if (pin.datatype == DT_BOOLEAN) cell.integer = cell.integer != 0;
                break;
            case DT_STRING:
                cell.kind = CellKind::Text;
                cell.text = initial;
                break;
            default:
                cell.kind = CellKind::Float;
                cell.real = static_cast<float>(std::atof(initial));
        }
        // A number pin without a default has no value until someone writes one.
        if (!pin.defaultValue && cell.kind != CellKind::Text) {
            cell.written = false;
            // Both number fields get poison; only the one that matches the cell's kind is read
            // later.
            cell.integer = static_cast<int32_t>(poison::kWord);
            cell.real = std::bit_cast<float>(poison::kFloatBits);
        }
    }
    // The cells are complete before makeModule runs because hostCallback reads them and could be
    // called from inside it. m_echo is still None then, so a write made that early causes no
    // report through the unset m_record.
    m_record = static_cast<GuiPlugRecord*>(library.makeModule(moduleIndex, MODULE_KIND_GUI, &hostCallback, this));
    if (m_record == nullptr) throw HostError("makeModule returned null for the GUI half of " + m_module.id);
    // Checked before anything is called through the record, since a record of another kind need
    // not have the same layout.
    if (m_record->magic != GUI_RECORD_MAGIC)
        throw HostError("makeModule did not return a GUI record for " + m_module.id);
}

GuiInstance::~GuiInstance() {
    // With m_depth above 0 the module is still inside a call, so GM_CLOSE is not sent into it.
    // Exceptions from close() are swallowed because one that leaves a destructor ends the program.
    if (m_record == nullptr || m_depth > 0) return;
    try {
        close();
    } catch (...) {
    }
}

// The gate for pin indices from outside and from the module: callers run it before they index
// m_cells, often just for the exception it throws.
const PinEntry& GuiInstance::pin(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_pins.size())
        throw HostError("no GUI pin " + std::to_string(index) + " (" + m_module.id + " has " +
                        std::to_string(m_pins.size()) + " pins)");
    if (!m_pins[index].isGuiPin())
        throw HostError("pin " + std::to_string(index) + " " + quotedText(m_pins[index].name) + " is not a GUI pin");
    return m_pins[index];
}

// ---- calls into the module ----

int32_t GuiInstance::callModule(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    LogEntry entry = LogEntry::of(LogEntry::Kind::Call, opcode, index, value, ptr, floatValue);
    entry.depth = m_depth;
    // Logged before the call, so that requests the module makes during it come after it in the
    // log. The result is filled in afterwards through the position, as nested entries may have
    // been added meanwhile.
    const size_t position = m_log.add(entry);
    ++m_depth;
    int32_t result = 0;
    platform::enterModule([&] { result = m_record->dispatchEntry(m_record, opcode, index, value, ptr, floatValue); });
    --m_depth;
    if (LogEntry* logged = m_log.find(position)) logged->result = result;
    return result;
}

int32_t GuiInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    if (m_record == nullptr) throw HostError("GUI call after GM_CLOSE");
    const bool outermost = m_depth == 0;
    // The report budget belongs to one outside call. A nested dispatch must not reset it, or a
    // module whose writes feed each other would never reach the limit.
    if (outermost) {
        m_echoReports = 0;
        m_echoOverflow = false;
    }
    // Set before the call, so that reportOwnWrite() already ignores the writes the module makes
    // while it handles GM_CLOSE.
    if (opcode == GM_CLOSE) m_closing = true;
    const int32_t result = callModule(opcode, index, value, ptr, floatValue);
    if (opcode == GM_CLOSE) {
        // From here on dispatch() and deliver() throw, and the loops in drainDeferred(), deliver()
        // and tick() stop. The tick state is saved before it is cleared, for ticksLeftOn().
        m_record = nullptr;
        m_ticksLeftOn = m_ticksEnabled;
        m_ticksEnabled = false;
        m_deferred.clear();
        return result;
    }
    // A nested call leaves its queued writes to the outermost one, so deferred reports do not
    // reach the module while it is still inside a call.
    if (outermost) drainDeferred();
    return result;
}

void GuiInstance::reportOwnWrite(int index, bool changed) {
    if (m_closing) return;  // the instance is going away: nothing more is sent into it
    switch (m_echo.mode) {
        case EchoMode::None: return;
        case EchoMode::Deferred:
        case EchoMode::Held:
            if (!changed && !m_echo.everyWrite) return;
            // With perPin a pin that is already waiting is not queued again: writes to pins 3, 5,
            // 3 leave 3, 5 in the queue, and 3, 5, 3 without it.
            if (m_echo.perPin && std::find(m_deferred.begin(), m_deferred.end(), index) != m_deferred.end()) return;
            m_deferred.push_back(index);
            return;
        case EchoMode::Immediate:
            if (m_echoOverflow) return;
            // Two limits, because echoes can nest deeply or come one after another in great
            // number. Once either is passed, m_echoOverflow silences further immediate reports
            // until the next outermost dispatch(), so the error is noted once and not for every
            // later write.
            if (m_depth > kMaxEchoDepth || ++m_echoReports > kMaxEchoReports) {
                m_echoOverflow = true;
                noteError("the module's own writes do not settle: immediate change reports went past " +
                          std::string(m_depth > kMaxEchoDepth ? std::to_string(kMaxEchoDepth) + " nested"
                                                              : std::to_string(kMaxEchoReports)) +
                          " (last write to \"" + m_pins[index].name + "\"); further reports dropped");
                return;
            }
            // Goes to callModule() and not dispatch(): a report is part of the call that caused it
            // and must not start a new budget or drain the queue.
            callModule(GM_PIN_VALUE_CHANGED, index, 0, nullptr, 0.0f);
            return;
    }
}

// One report of a deferred or held write, unless one call has caused too many.
bool GuiInstance::sendLaterReport(int index) {
    // Counted before the test, so 10000 reports go out and the 10001st is refused. The false
    // result makes drainDeferred() and deliver() stop, which also drops what is left in
    // deliver()'s own list.
    if (++m_echoReports > kMaxEchoReports) {
        noteError("the module's own writes do not settle: more than " + std::to_string(kMaxEchoReports) + " " +
                  kEchoModeNames[static_cast<int>(m_echo.mode)].word + " change reports (last write to \"" +
                  m_pins[index].name + "\"); the rest were dropped");
        m_deferred.clear();
        return false;
    }
    callModule(GM_PIN_VALUE_CHANGED, index, 0, nullptr, 0.0f);
    return true;
}

void GuiInstance::drainDeferred() {
    if (m_echo.mode != EchoMode::Deferred) return;
    while (!m_deferred.empty() && m_record != nullptr) {
        const int index = m_deferred.front();
        // Removed before the report is sent, so that a write to the same pin during its handling
        // is queued anew even with perPin. Such writes extend this loop, which ends when the queue
        // is empty, the module is closed or the budget is spent.
        m_deferred.pop_front();
        if (!sendLaterReport(index)) return;
    }
}

int GuiInstance::deliver() {
    if (m_record == nullptr) throw HostError("GUI call after GM_CLOSE");
    if (m_echo.mode != EchoMode::Held) throw HostError("only a held echo (echo held) holds reports to deliver");
    // Reset here because the reports below bypass dispatch(), which would otherwise do it.
    m_echoReports = 0;
    std::deque<int> held;
    // Taking the whole queue first leaves m_deferred empty for the writes these reports cause;
    // they wait for the next deliver() and cannot prolong this one.
    held.swap(m_deferred);
    int sent = 0;
    for (const int index : held) {
        if (m_record == nullptr || !sendLaterReport(index)) break;
        ++sent;
    }
    return sent;
}

// ---- echo names ----

namespace {

// The enum value is the table index, so kEchoModeNames must keep the order of EchoMode. In the two
// tables below, entry 0 stands for false and entry 1 for true.
const EchoWordNames& modeNames(Echo echo) { return kEchoModeNames[static_cast<int>(echo.mode)]; }
const EchoWordNames& groupingNames(Echo echo) { return kEchoGroupingNames[echo.perPin]; }
const EchoWordNames& filterNames(Echo echo) { return kEchoFilterNames[echo.everyWrite]; }

}  // namespace

std::string echoWords(Echo echo) {
    // Grouping and filter have no effect on none and immediate, so the mode's name stands alone.
    if (!echo.reportsLater()) return modeNames(echo).word;
    return std::string(modeNames(echo).word) + " " + groupingNames(echo).word + " " + filterNames(echo).word;
}

std::string echoDescription(Echo echo) {
    if (!echo.reportsLater()) return modeNames(echo).described;
    return std::string(modeNames(echo).described) + ", " + groupingNames(echo).described + ", " +
           filterNames(echo).described;
}

std::string echoIdentifier(Echo echo) {
    if (!echo.reportsLater()) return modeNames(echo).identifier;
    return std::string(modeNames(echo).identifier) + groupingNames(echo).identifier + filterNames(echo).identifier;
}

std::string echoChoices() {
    // Generic because the name tables are arrays of different lengths, and so of different types.
    auto alternatives = [](const auto& names) {
        std::string text;
        for (const EchoWordNames& name : names) text += (text.empty() ? "" : "|") + std::string(name.word);
        return text;
    };
    return alternatives(kEchoModeNames) + " [" + alternatives(kEchoGroupingNames) + "] [" +
           alternatives(kEchoFilterNames) + "]";
}

std::optional<Echo> echoFromWords(const std::vector<std::string_view>& words) {
    if (words.empty()) return std::nullopt;
    Echo echo;
    const auto mode = std::find_if(std::begin(kEchoModeNames), std::end(kEchoModeNames),
                                   [&](const EchoWordNames& names) { return words[0] == names.word; });
    if (mode == std::end(kEchoModeNames)) return std::nullopt;
    echo.mode = static_cast<EchoMode>(mode - std::begin(kEchoModeNames));
    bool grouped = false, filtered = false;
    for (size_t i = 1; i < words.size(); ++i) {
        // A word after none or immediate is an error, since those modes have no further choices.
        if (!echo.reportsLater()) return std::nullopt;
        bool named = false;
        for (bool choice : {false, true}) {
            // The grouped and filtered flags let each choice be named once, in either order: "held
            // every-write per-pin" is accepted, while in "deferred per-pin per-write" the last
            // word matches nothing and the whole echo is refused.
            if (words[i] == kEchoGroupingNames[choice].word && !grouped) {
                echo.perPin = choice;
                grouped = named = true;
            } else if (words[i] == kEchoFilterNames[choice].word && !filtered) {
                echo.everyWrite = choice;
                filtered = named = true;
            }
        }
        if (!named) return std::nullopt;
    }
    return echo;
}

// ---- requests from the module ----

HostResult TQ_CDECL GuiInstance::hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                              float floatValue) noexcept {
    if (record == nullptr) return 0;
    // The instance comes from the record the module passes in, not from m_record, which is still
    // null while makeModule runs.
    auto* self = static_cast<GuiInstance*>(static_cast<GuiPlugRecord*>(record)->hostCookie);
    // Nothing may be thrown out of here: the function is noexcept, so an escaping exception would
    // end the program.
    try {
        return self->onRequest(opcode, index, value, ptr, floatValue);
    } catch (...) {
        return 0;
    }
}

HostResult GuiInstance::onRequest(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    LogEntry entry = LogEntry::of(LogEntry::Kind::Request, opcode, index, value, ptr, floatValue);
    entry.depth = m_depth;
    const size_t position = m_log.add(entry);
    Answer answer;
    try {
        // If this throws, answer keeps its defaults: the module gets 0, the error is noted and,
        // with written at -1, no write is reported.
        answer = answerRequest(opcode, index, value, ptr, floatValue);
    } catch (const std::exception& failure) {
        noteError(opcodeName(Half::Gui, LogEntry::Kind::Request, opcode) + ": " + failure.what());
    }
    if (LogEntry* logged = m_log.find(position)) logged->result = answer.result;
    // Comes last, so that an immediate report finds the cell already changed and the request's
    // result already in the log.
    if (answer.written >= 0) reportOwnWrite(answer.written, answer.changed);
    return answer.result;
}

GuiInstance::Answer GuiInstance::answerRequest(int32_t opcode, int32_t index, int32_t value, void* ptr,
                                               float floatValue) {
    Answer answer;
    auto target = [&]() -> Cell& {
        pin(index);
        return m_cells[index];
    };
    switch (opcode) {
        case GH_GET_PIN_VALUE: {
            if (ptr == nullptr) throw HostError("no cell given");
            const Cell& cell = target();
            // The module's cell receives a float for a float pin and an integer for the others; a
            // text pin gives the leading integer of its text, 12 for "12abc".
            if (cell.kind == CellKind::Float)
                store(ptr, cell.real);
            else
                store(ptr, cell.kind == CellKind::Int ? cell.integer : std::atoi(cell.text.c_str()));
            return answer;
        }
        case GH_SET_PIN_VALUE: {
            Cell& cell = target();
            answer.written = index;
            // The exception discards the local answer along with the pin set in it, so a refused
            // write is not echoed.
            if (cell.kind == CellKind::Text) throw HostError(quotedText(m_pins[index].name) + " is a text pin");
            cell.written = true;
            // An int pin takes the value argument, a float pin floatValue.
            if (cell.kind == CellKind::Int) {
                // Booleans are stored as 0 or 1, so writing 7 over 1 is no change.
                const int32_t integer = m_pins[index].datatype == DT_BOOLEAN ? value != 0 : value;
                answer.changed = cell.integer != integer;
                cell.integer = integer;
            } else {
                answer.changed = !sameBits(cell.real, floatValue);  // NaN written over NaN is no change
                cell.real = floatValue;
            }
            return answer;
        }
        // The module gets the address of the shared buffer in hostText(), which the next such
        // request overwrites.
        case GH_GET_PIN_TEXT: answer.result = addressResult(hostText(cellText(target()))); return answer;
        case GH_SET_PIN_TEXT: {
            Cell& cell = target();
            const std::string text = ptr != nullptr ? static_cast<const char*>(ptr) : "";
            answer.written = index;
            // Comparing the texts before and after serves all three kinds of cell; a float pin
            // counts as changed when its text with six decimals differs.
            const std::string before = cellText(cell);
            cell.written = true;
            switch (cell.kind) {
                case CellKind::Text: cell.text = text; break;
                case CellKind::Int: cell.integer = std::atoi(text.c_str()); break;
                case CellKind::Float: cell.real = static_cast<float>(std::atof(text.c_str())); break;
            }
            answer.changed = cellText(cell) != before;
            return answer;
        }
        case GH_GET_PIN_WIDE_TEXT: {
            // 8-bit texts widen byte by byte (each byte is one 16-bit character).
            const std::string text = cellText(target());
            const auto needed = static_cast<int32_t>(text.size() + 1);
            // Without a buffer the answer is the length needed, in characters and with the
            // terminator, so that the module can ask first and then call again.
            if (ptr == nullptr) {
                answer.result = needed;
                return answer;
            }
            auto* wide = static_cast<char16_t*>(ptr);
            // value is the room in the module's buffer, and the last character written is the
            // terminator: "abc" needs 4, so room for 3 receives "ab" and the terminator, and room
            // for 10 receives all 4. A value of 0 or less writes nothing.
            const int32_t count = std::min(value, needed);
            for (int32_t i = 0; i < count; ++i)
                wide[i] = i + 1 < count ? static_cast<char16_t>(static_cast<unsigned char>(text[i])) : u'\0';
            return answer;
        }
        case GH_SET_TICKS:
            // tick() looks at this flag before each tick, so a module that switches ticks off
            // while handling one ends the running loop.
            m_ticksEnabled = index != 0;
            if (index != 0 && index != 1 && !m_oddTicksRequest) m_oddTicksRequest = index;
            return answer;
        // Answered with 0 and no error, whereas an opcode that is not listed here throws and ends
        // up in errors().
        case GH_PASS_THROUGH_8:
        case GH_PASS_THROUGH_18:
        case GH_PASS_THROUGH_19:
        case GH_PASS_THROUGH_20: return answer;
    }
    throw HostError("not a GUI request");
}

// ---- cells ----

std::string GuiInstance::cellText(const Cell& cell) const {
    switch (cell.kind) {
        case CellKind::Int: return std::to_string(cell.integer);
        case CellKind::Float: {
            // The longest finite float takes 48 bytes: a sign, 39 digits, the point, 6 decimals
            // and the terminator.
            char text[64];
            std::snprintf(text, sizeof text, "%f", static_cast<double>(cell.real));
            return text;
        }
        case CellKind::Text: break;
    }
    return cell.text;
}

const char* GuiInstance::hostText(std::string_view text) {
    // The buffer only grows, and with room to spare: a first text of 10 characters makes it 256
    // long, one of 300 makes it 601.
    if (m_textResult.size() < text.size() + 1) m_textResult = LowArray<char>(std::max<size_t>(256, 2 * text.size() + 1));
    std::memcpy(m_textResult.data(), text.data(), text.size());
    m_textResult[text.size()] = '\0';
    return m_textResult.data();
}

void GuiInstance::setValue(int index, double value, bool notify) {
    pin(index);
    Cell& cell = m_cells[index];
    // Text pins skip the number check, so that the switch below can refuse them with its own
    // message.
    if (cell.kind != CellKind::Text) checkPinValue(value, shortestText(value), m_pins[index]);
    switch (cell.kind) {
        case CellKind::Text: throw HostError(quotedText(m_pins[index].name) + " is a text pin");
        case CellKind::Int:
            cell.integer = m_pins[index].datatype == DT_BOOLEAN ? value != 0.0 : saturated<int32_t>(value);
            break;
        case CellKind::Float: cell.real = static_cast<float>(value); break;
    }
    cell.written = true;
    // Sent after the cell is stored, so a module that reads the pin back while handling the report
    // sees the new value. It is sent even when the value is the same as before.
    if (notify) notifyChanged(index);
}

void GuiInstance::setText(int index, std::string_view text, bool notify) {
    pin(index);
    Cell& cell = m_cells[index];
    if (cell.kind != CellKind::Text) throw HostError(quotedText(m_pins[index].name) + " is not a text pin");
    cell.text = text;
    if (notify) notifyChanged(index);
}

double GuiInstance::value(int index) const {
    pin(index);
    const Cell& cell = m_cells[index];
    switch (cell.kind) {
        case CellKind::Text: throw HostError(quotedText(m_pins[index].name) + " is a text pin");
        case CellKind::Int: return cell.integer;
        case CellKind::Float: break;
    }
    return cell.real;
}

bool GuiInstance::isUnset(int index) const {
    pin(index);
    // Text cells and pins with a default start out as written, so this is true just for number
    // pins without one.
    return !m_cells[index].written;
}

std::string GuiInstance::text(int index) const {
    pin(index);
    const Cell& cell = m_cells[index];
    if (cell.kind != CellKind::Text) throw HostError(quotedText(m_pins[index].name) + " is not a text pin");
    return cell.text;
}

int GuiInstance::tick(int count) {
    int sent = 0;
    while (sent < count && m_ticksEnabled && m_record != nullptr) {
        // Called from outside the module, each tick is an outermost dispatch() of its own: it
        // starts a new report budget and sends its deferred reports before the next tick. Only the
        // low byte of the result is kept, so 256 reads as 0.
        m_lastTickResult = static_cast<uint8_t>(dispatch(GM_TICK));
        ++sent;
    }
    return sent;
}

}  // namespace tqhost
