// Drives the GUI half of one module as a host's user interface does: one
// value cell per GUI pin, the periodic tick, change reports from outside and
// a choice of how the module's own writes come back to it. [ui thread]
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/library.h"
#include "host/platform/low_array.h"
#include "host/engine/request_log.h"

namespace tqhost {

// When the host reports the module's own pin writes back to it.
enum class EchoMode {
    None,       // not at all
    Immediate,  // GM_PIN_VALUE_CHANGED from inside the set request, for every write
    Deferred,   // once the outermost call into the module has returned
    Held,       // when deliver() is called: ticks, clock steps and outside writes can come first
};

// How the host reports the module's own writes: when, and for a deferred or
// held echo, whether one report stands for each write or for all the writes
// to one pin since the last delivery, and whether writes that left the value
// as it was are reported too. Immediate reports every write, each at once.
struct Echo {
    EchoMode mode = EchoMode::None;
    bool perPin = false;
    bool everyWrite = false;
    bool operator==(const Echo&) const = default;

    bool reportsLater() const { return mode == EchoMode::Deferred || mode == EchoMode::Held; }
};

// The names of the echo modes and of the two choices of a later echo, in
// order: the word a scenario chooses it by, the words a report describes it
// with, and a name of letters only (for test names).
struct EchoWordNames {
    const char* word;
    const char* described;
    const char* identifier;
};
inline constexpr EchoWordNames kEchoModeNames[] = {
    {"none", "no echo", "NoEcho"},
    {"immediate", "immediate echo", "ImmediateEcho"},
    {"deferred", "deferred echo", "DeferredEcho"},
    {"held", "held echo", "HeldEcho"},
};
inline constexpr EchoWordNames kEchoGroupingNames[] = {
    {"per-write", "one report per write", "PerWrite"},
    {"per-pin", "one report per pin", "PerPin"},
};
inline constexpr EchoWordNames kEchoFilterNames[] = {
    {"changes", "changes only", "Changes"},
    {"every-write", "every write", "EveryWrite"},
};

// Every kind of host: no echo, immediate, and deferred and held with each
// grouping and filter.
inline constexpr auto kEchoes = [] {
    std::array<Echo, 2 + 2 * 4> echoes{};
    size_t next = 0;
    echoes[next++] = {EchoMode::None};
    echoes[next++] = {EchoMode::Immediate};
    for (EchoMode mode : {EchoMode::Deferred, EchoMode::Held})
        for (bool perPin : {false, true})
            for (bool everyWrite : {false, true}) echoes[next++] = {mode, perPin, everyWrite};
    return echoes;
}();

// "held per-pin every-write": the words a scenario's echo command takes.
std::string echoWords(Echo echo);
// "held echo, one report per pin, every write".
std::string echoDescription(Echo echo);
// "HeldEchoPerPinEveryWrite".
std::string echoIdentifier(Echo echo);
// "none|immediate|deferred|held [per-write|per-pin] [changes|every-write]".
std::string echoChoices();
// The echo the words name (a mode, then for deferred or held the two
// choices in any order, per-write and changes when left out); nothing when
// they name none.
std::optional<Echo> echoFromWords(const std::vector<std::string_view>& words);

class GuiInstance {
public:
    // Creates the GUI half with makeModule; its GUI pins are the entries of
    // the module's pin table flagged IO_UI_COMMUNICATION (GUI pin index =
    // table index), each cell starting at the pin's default value. A number
    // cell whose pin has no default holds poison (host/poison.h: NaN for a
    // float pin, 0x5A5A5A5A for an integer one) until a value is written.
    // Writes the module makes while it is being closed are not echoed.
    GuiInstance(const Library& library, uint32_t moduleIndex);
    ~GuiInstance();  // sends GM_CLOSE unless the instance was closed
    GuiInstance(const GuiInstance&) = delete;
    GuiInstance& operator=(const GuiInstance&) = delete;

    const ModuleInfo& module() const { return m_module; }
    const std::vector<PinEntry>& pins() const { return m_pins; }
    const PinEntry& pin(int index) const;  // GUI pins only
    int pinIndex(std::string_view name) const { return findPin(m_pins, name); }
    GuiPlugRecord* record() const { return m_record; }  // null once closed
    bool isClosed() const { return m_record == nullptr; }

    // A change of echo drops the reports held or deferred so far.
    void setEcho(Echo echo) {
        m_echo = echo;
        m_deferred.clear();
    }
    void setEcho(EchoMode mode) { setEcho(Echo{mode}); }
    Echo echo() const { return m_echo; }
    // Held echo: sends the reports held now, in order, and holds the ones
    // their handling causes for the next call; returns how many it sent.
    int deliver();
    size_t heldReports() const { return m_deferred.size(); }

    // ---- host to module ----
    // Every call goes through dispatch(); in deferred mode the module's
    // writes are reported once the outermost call has returned.
    int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                     float floatValue = 0.0f);
    int32_t initialise(int32_t index = 0) { return dispatch(GM_INITIALISE, index); }
    int32_t close() { return dispatch(GM_CLOSE); }
    void notifyChanged(int index) { dispatch(GM_PIN_VALUE_CHANGED, index); }

    // Changes a cell from outside (as a wire from another module would) and,
    // when `notify`, tells the module with GM_PIN_VALUE_CHANGED.
    void setValue(int index, double value, bool notify = true);
    void setText(int index, std::string_view text, bool notify = true);
    double value(int index) const;      // number pins
    // Whether the cell is a number cell without a default that nobody wrote
    // yet: it holds poison, which value() would show as a number.
    bool isUnset(int index) const;
    std::string text(int index) const;  // text pins

    // ---- the tick ----
    bool ticksEnabled() const { return m_ticksEnabled; }
    // Whether the module's requests left ticks on when it was closed.
    bool ticksLeftOn() const { return m_ticksLeftOn; }
    // The index of the first GH_SET_TICKS that was neither 1 (start) nor 0
    // (stop); taken as a start, since it is not 0.
    std::optional<int32_t> oddTicksRequest() const { return m_oddTicksRequest; }
    // Sends up to `count` GM_TICK requests, stopping as soon as the module
    // has switched ticks off; returns how many were sent.
    int tick(int count = 1);
    std::optional<uint8_t> lastTickResult() const { return m_lastTickResult; }

    RequestLog& log() { return m_log; }
    const RequestLog& log() const { return m_log; }
    const std::vector<std::string>& errors() const { return m_errors; }
    void clearErrors() { m_errors.clear(); }

    // The host callback this host gives every GUI half; the record's
    // hostCookie names the GuiInstance that answers.
    // Realigns its stack: a module may call it with the stack aligned only to 4 bytes.
    [[gnu::force_align_arg_pointer]] static HostResult TQ_CDECL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                            float floatValue) noexcept;

    // Bounds against modules whose writes feed each other for ever.
    static constexpr int kMaxEchoDepth = 64;       // nested immediate reports
    static constexpr int kMaxEchoReports = 10000;  // reports caused by one outside call

private:
    enum class CellKind { Int, Float, Text };
    struct Cell {
        CellKind kind = CellKind::Float;
        int32_t integer = 0;
        float real = 0.0f;
        std::string text;
        bool written = true;  // false: a number cell without a default, still poison
    };

    HostResult onRequest(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue);
    struct Answer {
        HostResult result = 0;
        int written = -1;  // the GUI pin the module wrote, if any
        bool changed = false;
    };
    Answer answerRequest(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue);
    int32_t callModule(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue);
    void reportOwnWrite(int index, bool changed);
    void drainDeferred();
    bool sendLaterReport(int index);

    std::string cellText(const Cell& cell) const;
    const char* hostText(std::string_view text);
    void noteError(std::string text) { m_errors.push_back(std::move(text)); }

    ModuleInfo m_module;
    GuiPlugRecord* m_record = nullptr;
    std::vector<PinEntry> m_pins;
    std::vector<Cell> m_cells;  // by table index
    Echo m_echo;
    bool m_ticksEnabled = false;
    bool m_ticksLeftOn = false;
    std::optional<int32_t> m_oddTicksRequest;
    std::optional<uint8_t> m_lastTickResult;
    bool m_closing = false;   // GM_CLOSE sent: the instance is being closed or destroyed
    int m_depth = 0;          // host-to-module calls in progress
    int m_echoReports = 0;    // reports since the outermost call began
    bool m_echoOverflow = false;
    std::deque<int> m_deferred;  // pins of the writes to report, deferred or held
    LowArray<char> m_textResult;  // text handed out by GH_GET_PIN_TEXT
    RequestLog m_log{Half::Gui};
    std::vector<std::string> m_errors;
};

}  // namespace tqhost
