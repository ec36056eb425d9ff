// A tiny module pack written straight on the protocol, for the host's own
// tests. Module 0, "fx_Engine", exercises the DSP side: every pin datatype,
// a host-owned output buffer, events it schedules (one after a delay, a chain
// at one clock, an endless storm), sleep, a process-function switch and heap
// calls on request. Module 1, "fx_Panel", exercises the GUI side: derived
// writes, a feedback loop on request, ticks, texts and wide texts.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "se_sdk2/protocol.h"
#include "tests/host_fixture/fixture_export.h"

namespace {

// One constant row per pin; fillPin copies its pointers, not its characters, so they must point at
// storage as long-lived as the string literals used here.
struct PinRow {
    const char* name;
    int32_t direction;
    int32_t datatype;
    int32_t flags;
    const char* defaultValue;
    const char* listItems;
};

constexpr int32_t GUI = IO_UI_COMMUNICATION;

// ---- fx_Engine ----

enum EnginePin { IN, GUI_FLOAT, AUDIO_IN, AUDIO_OUT, TEXT, OFFSET, USE_OFFSET, CHOICE, ALLOCATIONS, DELAY,
                 // The enumerators index both kEnginePins and the switch in memberOf, so a new pin
                 // needs a row at the same position. ENGINE_PINS must stay last, because it sizes
                 // the table and bounds the index check in engineDispatch.
                 SLEEP, LENGTH, EVENTS, DUAL_TEXT, ENGINE_PINS };

constexpr PinRow kEnginePins[ENGINE_PINS] = {
    {"IN", DR_IN, DT_REAL, 0, "0.5", nullptr},
    {"GUI FLOAT", DR_IN, DT_REAL, GUI, "0.25", nullptr},
    {"AUDIO IN", DR_IN, DT_FSAMPLE, 0, nullptr, nullptr},
    {"AUDIO OUT", DR_OUT, DT_FSAMPLE, 0, nullptr, nullptr},
    {"TEXT", DR_IN, DT_STRING, 0, "abc", nullptr},
    {"OFFSET", DR_IN, DT_INTEGER, 0, "0", nullptr},
    {"USE OFFSET", DR_IN, DT_BOOLEAN, 0, "0", nullptr},
    {"CHOICE", DR_IN, DT_LIST, 0, "0", "plain=0,silent=1"},
    {"ALLOCATIONS", DR_IN, DT_INTEGER, 0, "0", nullptr},
    {"DELAY", DR_IN, DT_INTEGER, 0, "0", nullptr},
    {"SLEEP", DR_IN, DT_BOOLEAN, 0, "0", nullptr},
    {"LENGTH", DR_OUT, DT_REAL, 0, nullptr, nullptr},
    {"EVENTS", DR_OUT, DT_INTEGER, 0, nullptr, nullptr},
    {"DUAL TEXT", DR_IN, DT_STRING, GUI | IO_UI_DUAL, nullptr, nullptr},
};

// DSP pin indexes: every pin but GUI FLOAT, in table order.
constexpr int32_t kDspLength = 10;
// EVENTS is 12 in EnginePin; leaving out GUI FLOAT, which stands before it, gives 11. Moving a pin
// in the table means recounting these constants.
constexpr int32_t kDspEvents = 11;
constexpr int32_t kDspChoice = 6;
constexpr int32_t kDspIn = 0;

// The fixture's own event types.
constexpr int32_t EV_DELAYED = 100;  // queued DELAY samples after a status change of IN
constexpr int32_t EV_CHAINED = 102;  // queued by EV_DELAYED at its own clock
constexpr int32_t EV_STORM = 101;    // re-queues itself at its own clock, for ever

// One engine instance. The fields behind input pins are only read here; their values arrive
// through the addresses that memberOf hands out with the pin properties.
struct Engine {
    DspPlugRecord record;
    HostCallback host;
    float in;
    float* audioIn;
    float* audioOut;
    const char* text;
    int32_t offset;
    bool useOffset;
    int16_t choice;
    int32_t allocations;
    int32_t delay;
    bool sleep;
    float length;
    int32_t events;
    const char* dualText;
    int* openStorage;

    int32_t call(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr) {
        return host(&record, opcode, index, value, ptr, 0.0f);
    }
    uint32_t clock() { return static_cast<uint32_t>(call(HM_SAMPLE_CLOCK)); }
    void queue(uint32_t time, int32_t type) {
        // The event lives on this stack frame, so its address is good only for the length of the
        // call. The time is an absolute sample clock, not a distance from now.
        ModuleEvent event{time, type, 0, 0, 0, nullptr};
        call(HM_QUEUE_EVENT, 0, 0, &event);
    }
    // Alternates malloc and new[] so that both kinds of heap call occur: 3 allocations give
    // malloc, new[], malloc. The volatile pointers keep the optimiser from dropping the pairs, and
    // a zero or negative count does nothing.
    void allocate() {
        for (int32_t i = 0; i < allocations; ++i) {
            if (i % 2 == 0) {
                void* volatile block = std::malloc(16);
                std::free(block);
            } else {
                int* volatile block = new int[4];
                delete[] block;
            }
        }
    }
};

// The address loses its type here, so each field must have the type its row declares: float for
// DT_REAL, int16_t for DT_LIST, a pointer for text and audio. AUDIO_OUT and GUI_FLOAT fall through
// to null; the output buffer is fetched in DM_OPEN instead.
void* memberOf(Engine* engine, int index) {
    switch (index) {
        case IN: return &engine->in;
        case AUDIO_IN: return &engine->audioIn;
        case TEXT: return &engine->text;
        case OFFSET: return &engine->offset;
        case USE_OFFSET: return &engine->useOffset;
        case CHOICE: return &engine->choice;
        case ALLOCATIONS: return &engine->allocations;
        case DELAY: return &engine->delay;
        case SLEEP: return &engine->sleep;
        case LENGTH: return &engine->length;
        case EVENTS: return &engine->events;
        case DUAL_TEXT: return &engine->dualText;
    }
    return nullptr;
}

// Stands in as the process entry of a new record until DM_OPEN installs processPlain, so no
// process function touches audioOut before it is set.
void TQ_CDECL processNothing(void*, int32_t, int32_t) {}

// AUDIO OUT = AUDIO IN × IN (+ OFFSET when USE OFFSET); LENGTH = length of TEXT.
void TQ_CDECL processPlain(void* owner, int32_t offset, int32_t frames) {
    auto* engine = static_cast<Engine*>(owner);
    // This request and the next are made for their own sake; their results are not used.
    engine->clock();
    engine->call(HM_BLOCK_START_CLOCK, 1);
    const float add = engine->useOffset ? static_cast<float>(engine->offset) : 0.0f;
    // The offset is a position in the buffers, not in time: offset 32 with 16 frames handles
    // samples 32 to 47 and leaves the rest alone.
    for (int32_t i = offset; i < offset + frames; ++i) engine->audioOut[i] = engine->audioIn[i] * engine->in + add;
    // The text pointer must not be null here; the default "abc" gives 3.
    engine->length = static_cast<float>(std::strlen(engine->text));
    engine->allocate();
    // Comes last, so the samples of this block are already written when sleep is requested. It is
    // repeated for each block while SLEEP is on.
    if (engine->sleep) engine->call(HM_SLEEP);
}

// Leaves LENGTH as it was and makes no heap calls, unlike processPlain, so those effects stop
// while CHOICE is 1.
void TQ_CDECL processSilent(void* owner, int32_t offset, int32_t frames) {
    auto* engine = static_cast<Engine*>(owner);
    for (int32_t i = offset; i < offset + frames; ++i) engine->audioOut[i] = 0.0f;
    if (engine->sleep) engine->call(HM_SLEEP);
}

void setProcess(Engine* engine, ProcessEntry entry) {
    // The host hears of a switch only when the entry really differs. The record is updated before
    // the request, so the new entry is already in place if the record is read during the call.
    if (engine->record.processEntry == entry) return;
    engine->record.processEntry = entry;
    engine->call(HM_PROCESS_FUNCTION_CHANGED);
}

void fillPin(const PinRow& row, void* member, SEPinProperties* props) {
    props->variableAddress = member;
    props->direction = row.direction;
    props->datatype = row.datatype;
    props->name = row.name;
    props->defaultValue = row.defaultValue;
    props->listItems = row.listItems;
    props->flags = row.flags;
}

// The record leads back to its engine through the owner field. Opcodes without a case return 0,
// and after DM_CLOSE the record is gone too, since it is part of the deleted engine.
int32_t TQ_CDECL engineDispatch(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                float floatValue) {
    auto* engine = static_cast<Engine*>(static_cast<DspPlugRecord*>(record)->owner);
    switch (opcode) {
        case DM_OPEN:
            // Its outputs start at 0, except that with OFFSET -1 the engine
            // forgets them, as a faulty module would.
            if (engine->offset != -1) {
                engine->length = 0.0f;
                engine->events = 0;
            }
            // Held from DM_OPEN to DM_CLOSE. Because makeEngine zeroes the engine, closing one
            // that was never opened deletes a null pointer, which does nothing.
            engine->openStorage = new int[4];
            engine->call(HM_PIN_COUNT);
            // The 2 is the DSP index of AUDIO OUT: 3 in EnginePin, less one for GUI FLOAT.
            // DM_CLOSE does not free this buffer, as the host owns it.
            engine->audioOut = reinterpret_cast<float*>(static_cast<intptr_t>(engine->call(HM_PIN_BUFFER, 2)));
            // Must follow the line above, since processPlain writes through audioOut.
            setProcess(engine, &processPlain);
            return 0;
        case DM_CLOSE:
            delete[] engine->openStorage;
            delete engine;
            return 1;
        case DM_SET_SAMPLE_RATE: engine->record.sampleRate = floatValue; return 0;
        case DM_SET_BLOCK_SIZE: engine->record.blockSize = value; return 0;
        case DM_PIN_PROPERTIES:
            // An index outside the table, such as 99, returns 0 and leaves the record behind ptr
            // untouched.
            if (index < 0 || index >= ENGINE_PINS) return 0;
            fillPin(kEnginePins[index], memberOf(engine, index), static_cast<SEPinProperties*>(ptr));
            return 1;
    }
    return 0;
}

void TQ_CDECL engineEvent(void* owner, ModuleEvent* event) {
    auto* engine = static_cast<Engine*>(owner);
    const uint32_t now = engine->clock();
    // Runs for each event whatever its type, so ALLOCATIONS also causes heap calls outside the
    // process functions.
    engine->allocate();
    switch (event->eventType) {
        case EV_PIN_STATUS: {
            // For a status event ptrParam carries the DSP pin index itself, not an address.
            const auto pin = static_cast<int32_t>(event->ptrParam);
            engine->call(HM_IS_CONNECTED, pin);
            // Reads the field, so CHOICE must hold its new value before the event arrives. Values
            // other than 1 select processPlain.
            if (pin == kDspChoice) setProcess(engine, engine->choice == 1 ? &processSilent : &processPlain);
            // With the clock at 1000 and DELAY 64 the event is due at 1064. DELAY 0 queues
            // nothing, and a negative DELAY starts the storm below.
            if (pin == kDspIn && engine->delay > 0) engine->queue(now + static_cast<uint32_t>(engine->delay), EV_DELAYED);
            if (pin == kDspIn && engine->delay < 0) engine->queue(now, EV_STORM);
            // The clock travels in the pointer argument as a plain number. LENGTH is reported on a
            // status change of whichever pin.
            engine->call(HM_PIN_STATUS, kDspLength, PS_ONE_SHOT, reinterpret_cast<void*>(static_cast<uintptr_t>(now)));
            return;
        }
        case EV_DELAYED:
            // One delayed event takes EVENTS from 0 to 1 and its chained event takes it to 11, so
            // the total shows whether both arrived. Only the first step sends a pin status.
            engine->events += 1;
            engine->call(HM_PIN_STATUS, kDspEvents, PS_ONE_SHOT, reinterpret_cast<void*>(static_cast<uintptr_t>(now)));
            engine->queue(now, EV_CHAINED);
            return;
        case EV_CHAINED: engine->events += 10; return;
        case EV_STORM:  // counted, so that a test can see how many the host delivered
            engine->events += 1;
            // Due at the same clock again, so the storm has no end of its own and only the host
            // can limit it.
            engine->queue(now, EV_STORM);
            return;
    }
}

// The braces zero every field, so the pointers start null and the counters at 0. The attribute is
// needed because makeModule, the only caller, is left out when FIXTURE_WITHOUT_MAKE_MODULE is
// defined.
[[maybe_unused]] void* makeEngine(HostCallback host, void* cookie) {
    auto* engine = new Engine{};
    engine->host = host;
    engine->record = DspPlugRecord{DSP_RECORD_MAGIC, 1, cookie, engine, 0, &engineDispatch, &processNothing,
                                   &engineEvent, {0, 0, 0, 0}, 44100.0f, 1024};
    return &engine->record;
}

// ---- fx_Panel ----

enum PanelPin { A, B, TICKS_LEFT, PANEL_TEXT, UPPER, WIDE_COUNT, FEEDBACK, INITIALISED, MODE, PANEL_PINS };

// Rows follow PanelPin order. Each one carries the GUI flag, which is why the panel's DSP half has
// no fields to offer.
constexpr PinRow kPanelPins[PANEL_PINS] = {
    {"A", DR_IN, DT_REAL, GUI, "1", nullptr},
    {"B", DR_OUT, DT_REAL, GUI, nullptr, nullptr},
    {"TICKS LEFT", DR_IN, DT_INTEGER, GUI, "0", nullptr},
    {"TEXT", DR_IN, DT_STRING, GUI, "hello", nullptr},
    {"UPPER", DR_OUT, DT_STRING, GUI, nullptr, nullptr},
    {"WIDE COUNT", DR_OUT, DT_INTEGER, GUI, nullptr, nullptr},
    {"FEEDBACK", DR_IN, DT_BOOLEAN, GUI, "0", nullptr},
    {"INITIALISED", DR_OUT, DT_INTEGER, GUI, nullptr, nullptr},
    {"MODE", DR_IN, DT_LIST, GUI, "1", "off=0,on=1"},
};

struct PanelDsp {
    DspPlugRecord record;
};

void TQ_CDECL panelSleep(void*, int32_t, int32_t) {}

// Answers only the close and pin property opcodes. The member address is null for each pin,
// because the values are reached through GUI requests instead.
int32_t TQ_CDECL panelDspDispatch(void* record, int32_t opcode, int32_t index, int32_t, void* ptr, float) {
    auto* panel = static_cast<PanelDsp*>(static_cast<DspPlugRecord*>(record)->owner);
    if (opcode == DM_CLOSE) {
        delete panel;
        return 1;
    }
    if (opcode != DM_PIN_PROPERTIES || index < 0 || index >= PANEL_PINS) return 0;
    fillPin(kPanelPins[index], nullptr, static_cast<SEPinProperties*>(ptr));
    return 1;
}

void TQ_CDECL panelDspEvent(void*, ModuleEvent*) {}

struct Panel {
    GuiPlugRecord record;
    HostCallback host;

    // Any request that writes a pin can lead the host to call panelDispatch again before it
    // returns, so callers must not count on cells staying unchanged across it.
    int32_t call(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float f = 0.0f) {
        return host(&record, opcode, index, value, ptr, f);
    }
    float getFloat(int32_t pin) {
        // Left unset until the host fills it, so the pin must be one that the host serves as a
        // float; getInt needs an integer one in the same way.
        float cell;
        call(GH_GET_PIN_VALUE, pin, 0, &cell);
        return cell;
    }
    int32_t getInt(int32_t pin) {
        int32_t cell;
        call(GH_GET_PIN_VALUE, pin, 0, &cell);
        return cell;
    }
    void setFloat(int32_t pin, float value) { call(GH_SET_PIN_VALUE, pin, 0, nullptr, value); }
    void setInt(int32_t pin, int32_t value) { call(GH_SET_PIN_VALUE, pin, value); }
};

void panelTextChanged(Panel* panel) {
    const char* hostText = reinterpret_cast<const char*>(static_cast<intptr_t>(panel->call(GH_GET_PIN_TEXT, PANEL_TEXT)));
    // Copied at once, so the later requests do not depend on the host's pointer. A null text
    // counts as empty.
    const std::string text = hostText != nullptr ? hostText : "";
    // Asked first without a buffer to learn the size, terminator included: "hello" gives 6.
    const int32_t count = panel->call(GH_GET_PIN_WIDE_TEXT, PANEL_TEXT);
    auto* wide = new char16_t[count > 0 ? count : 1];
    panel->call(GH_GET_PIN_WIDE_TEXT, PANEL_TEXT, count, wide);
    // The size test must come first: once it holds, count is at least 1 and wide[count - 1] is
    // inside the array.
    bool same = count == static_cast<int32_t>(text.size() + 1) && wide[count - 1] == 0;
    // The cast compares bytes above 127 as 128 to 255; a signed char would turn negative and never
    // match.
    for (size_t i = 0; same && i < text.size(); ++i) same = wide[i] == static_cast<unsigned char>(text[i]);
    delete[] wide;
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The pointer belongs to the local string and is good only until this function returns.
    panel->call(GH_SET_PIN_TEXT, UPPER, 0, const_cast<char*>(upper.c_str()));
    panel->setInt(WIDE_COUNT, same ? count : -1);
}

int32_t TQ_CDECL panelDispatch(void* record, int32_t opcode, int32_t index, int32_t, void*, float) {
    auto* panel = static_cast<Panel*>(static_cast<GuiPlugRecord*>(record)->owner);
    switch (opcode) {
        case GM_INITIALISE:
            // Only index 1 gives 2; other indexes give 1, so a test can read back which kind of
            // call came in.
            panel->setInt(INITIALISED, index == 1 ? 2 : 1);
            panel->call(GH_SET_TICKS, 0);
            return 0;
        case GM_CLOSE:
            panel->setInt(INITIALISED, 0);  // a last write while closing
            panel->call(GH_SET_TICKS, 0);
            // Must come after the last requests, since they pass the record inside this object.
            delete panel;
            return 1;
        case GM_PIN_VALUE_CHANGED:
            switch (index) {
                case A: panel->setFloat(B, 2.0f * panel->getFloat(A)); break;
                case B:  // with FEEDBACK on, every change of B flips A, which changes B again
                    // Starting with A at 1: A becomes 0, B follows with 0, A goes back to 1, B to
                    // 2, and so on. The panel has no stop of its own.
                    if (panel->getInt(FEEDBACK) != 0) panel->setFloat(A, 1.0f - panel->getFloat(A));
                    break;
                case TICKS_LEFT:
                    // A count of 0 or less does not switch ticks off here; GM_TICK does that when
                    // it reaches the end.
                    if (panel->getInt(TICKS_LEFT) > 0) panel->call(GH_SET_TICKS, 1);
                    break;
                case PANEL_TEXT: panelTextChanged(panel); break;
            }
            return 0;
        case GM_TICK: {
            // From 3 the ticks leave 2, 1 and 0 and return 1, 1 and 0, with ticks switched off at
            // the third. Writing the count may report it back as a change, which switches ticks on
            // again only while some are left.
            const int32_t left = panel->getInt(TICKS_LEFT) - 1;
            panel->setInt(TICKS_LEFT, left);
            if (left <= 0) panel->call(GH_SET_TICKS, 0);
            return left > 0 ? 1 : 0;
        }
        case GM_HOOK_12:
            panel->call(GH_PASS_THROUGH_8, 1, 2, panel);
            panel->call(GH_PASS_THROUGH_18, 0, 0, panel);
            panel->call(GH_PASS_THROUGH_19, 0, 0, panel);
            panel->call(GH_PASS_THROUGH_20, 0, 0, panel);
            return 0;
    }
    return 0;
}

// Takes no host callback, because the panel's DSP half makes no requests.
[[maybe_unused]] void* makePanelDsp(void* cookie) {
    auto* panel = new PanelDsp{};
    panel->record = DspPlugRecord{DSP_RECORD_MAGIC, 1, cookie, panel, 0, &panelDspDispatch, &panelSleep,
                                  &panelDspEvent, {0, 0, 0, 0}, 44100.0f, 1024};
    return &panel->record;
}

// The returned record is part of the panel, which deletes itself on GM_CLOSE.
[[maybe_unused]] void* makePanel(HostCallback host, void* cookie) {
    auto* panel = new Panel{};
    panel->host = host;
    panel->record = GuiPlugRecord{GUI_RECORD_MAGIC, 1, &panelDispatch, cookie, panel, {0, 0, 0, 0, 0}};
    return &panel->record;
}

struct CatalogueRow {
    const char* name;
    const char* id;
    const char* about;
};

// The position of a row is the module index that makeModule tests for, so reordering rows means
// changing it too.
constexpr CatalogueRow kCatalogue[] = {
    {"Engine", "fx_Engine", "Host fixture\nDSP side"},
    {"Panel", "fx_Panel", "Host fixture \"GUI\" side"},
};
constexpr uint32_t kModules = sizeof kCatalogue / sizeof kCatalogue[0];

}  // namespace

FIXTURE_EXPORT int32_t TQ_CDECL getModuleProperties(uint32_t index, ModuleProperties* properties) {
    // Written before the range check, so the version is filled in even for an index past the end;
    // the other fields are then left alone.
    properties->sdkVersion = 4321;
    if (index >= kModules) return 0;
    properties->name = kCatalogue[index].name;
    properties->id = kCatalogue[index].id;
    properties->about = kCatalogue[index].about;
    properties->flags1 = 11;
    properties->flags2 = 22;
    return 1;
}

#ifndef FIXTURE_WITHOUT_MAKE_MODULE
// Returns null for pairs it does not know, including a GUI side for module 0. Each object made
// here is freed by its own dispatcher on the close opcode, not by the caller.
FIXTURE_EXPORT void* TQ_CDECL makeModule(uint32_t index, int32_t kind, HostCallback host, void* cookie) {
    if (index == 0 && kind == MODULE_KIND_DSP) return makeEngine(host, cookie);
    if (index == 1 && kind == MODULE_KIND_DSP) return makePanelDsp(cookie);
    if (index == 1 && kind == MODULE_KIND_GUI) return makePanel(host, cookie);
    return nullptr;
}
#endif
