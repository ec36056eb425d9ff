#include "host/validate/validate_checks.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/platform/module_clock.h"

namespace tqhost {

namespace {

[[noreturn]] void fail(std::string reason) { throw CheckFailed{std::move(reason)}; }
[[noreturn]] void skip(std::string reason) { throw CheckSkipped{std::move(reason)}; }

// A half for a check; when it cannot be made at all, the check does not apply
// (module-halves reports that).
template <class Half>
std::unique_ptr<Half> makeHalf(CheckContext& c) {
    try {
        return std::make_unique<Half>(c.library, c.module.index);
    } catch (const HostError& error) {
        skip(std::string("the half cannot be created (see module-halves): ") + error.what());
    }
}
std::unique_ptr<DspInstance> makeDsp(CheckContext& c) { return makeHalf<DspInstance>(c); }
std::unique_ptr<GuiInstance> makeGui(CheckContext& c) { return makeHalf<GuiInstance>(c); }

// ---- the catalogue ----

bool hasControlCharacter(std::string_view text, bool lineFeedAllowed) {
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && !(lineFeedAllowed && c == '\n')) || c == 0x7F) return true;
    return false;
}

ModuleInfo readCatalogueRow(const Library& library, uint32_t index) {
    ModuleProperties props;
    std::memset(&props, 0, sizeof props);
    if (library.getModuleProperties(index, &props) == 0)
        fail("getModuleProperties(" + std::to_string(index) + ") answered 0 on a later call");
    auto text = [&](const char* value, const char* field) {
        if (value == nullptr) fail(std::string("getModuleProperties left `") + field + "` null");
        return std::string(value);
    };
    return {index, text(props.name, "name"), text(props.id, "id"), text(props.about, "about"),
            props.flags1, props.flags2, props.sdkVersion};
}

bool sameRow(const ModuleInfo& a, const ModuleInfo& b) {
    return a.name == b.name && a.id == b.id && a.about == b.about && a.flags1 == b.flags1 &&
           a.flags2 == b.flags2 && a.sdkVersion == b.sdkVersion;
}

void catalogueRow(CheckContext& c) {
    const ModuleInfo first = readCatalogueRow(c.library, c.module.index);
    if (first.id.empty()) fail("the id is empty");
    if (first.id.find(' ') != std::string::npos || hasControlCharacter(first.id, false))
        fail("the id " + quotedText(first.id) + " holds a space or a control character");
    if (first.name.empty()) fail("the name is empty");
    if (hasControlCharacter(first.name, false)) fail("the name " + quotedText(first.name) + " holds a control character");
    if (hasControlCharacter(first.about, true))
        fail("the about text " + quotedText(first.about) + " holds a control character other than a line feed");
    if (first.sdkVersion <= 0) fail("the SDK version word is " + std::to_string(first.sdkVersion));
    for (int call = 0; call < 3; ++call)
        if (!sameRow(readCatalogueRow(c.library, c.module.index), first))
            fail("a later call of getModuleProperties(" + std::to_string(c.module.index) + ") answered another row");
    if (!sameRow(first, c.module)) fail("the row differs from the one read when the pack was loaded");
    for (const ModuleInfo& other : c.library.modules())
        if (other.index != c.module.index && other.id == first.id)
            fail("the id " + quotedText(first.id) + " is also the id of module " + std::to_string(other.index));
}

void makeModuleKinds(CheckContext& c) {
    for (int32_t kind : {0, 3, -1}) {
        void* record = c.library.makeModule(c.module.index, kind, nullptr, nullptr);
        if (record != nullptr)
            fail("makeModule(" + std::to_string(c.module.index) + ", kind " + std::to_string(kind) +
                 ") returned a record; only kinds 1 (DSP) and 2 (GUI) make an instance");
    }
}

// ---- pin tables ----

// The values of a list text "name=N,name=N,..."; a reason in `problem` when it does not parse.
std::vector<long long> listValues(std::string_view items, std::string& problem) {
    std::vector<long long> values;
    while (true) {
        const std::string_view item = items.substr(0, items.find(','));
        const size_t equals = item.find('=');
        const auto value = equals == std::string_view::npos ? std::nullopt : integerText(item.substr(equals + 1));
        if (equals == 0 || !value) {
            problem = "the list item " + quotedText(item) + " is not text=N";
            return values;
        }
        values.push_back(*value);
        if (item.size() == items.size()) return values;
        items.remove_prefix(item.size() + 1);
    }
}

std::string pinLabel(const PinInfo& pin) { return "pin " + std::to_string(pin.tableIndex) + " " + quotedText(pin.name); }

void pinTableWellFormed(CheckContext& c) {
    const auto dsp = makeDsp(c);
    for (const PinInfo& pin : dsp->pins()) {
        if (pin.name.empty()) fail("pin " + std::to_string(pin.tableIndex) + " has no name");
        if (pin.direction != DR_IN && pin.direction != DR_OUT)
            fail(pinLabel(pin) + " has the unknown direction " + std::to_string(pin.direction));
        if (datatypeName(pin.datatype).rfind("DT_", 0) != 0)
            fail(pinLabel(pin) + " has the unknown datatype " + std::to_string(pin.datatype));
        std::vector<long long> values;
        if (pin.listItems && pin.datatype == DT_LIST) {
            std::string problem;
            values = listValues(*pin.listItems, problem);
            if (!problem.empty()) fail(pinLabel(pin) + ": " + problem);
        }
        if (!pin.defaultValue || pin.datatype == DT_STRING) continue;
        const std::string& text = *pin.defaultValue;
        const bool parses = pin.datatype == DT_REAL || pin.datatype == DT_FSAMPLE ? numberText(text).has_value()
                                                                                 : integerText(text).has_value();
        if (!parses)
            fail(pinLabel(pin) + " (" + datatypeName(pin.datatype) + ") has the default " + quotedText(text) +
                 ", which is not a " + (pin.datatype == DT_REAL || pin.datatype == DT_FSAMPLE ? "number" : "whole number"));
    }
}

bool samePin(const PinInfo& a, const PinInfo& b) {
    return a.name == b.name && a.direction == b.direction && a.datatype == b.datatype && a.flags == b.flags &&
           a.defaultValue == b.defaultValue && a.listItems == b.listItems;
}

// The table of one DSP half asked a second time must match the first, member addresses included.
void askTwice(DspInstance& dsp) {
    std::vector<PinInfo> again = readPinTable([&](int32_t index, SEPinProperties* props) {
        return dsp.dispatch(DM_PIN_PROPERTIES, index, 0, props);
    });
    if (again.size() != dsp.pins().size())
        fail("the pin table has " + std::to_string(dsp.pins().size()) + " entries on the first query and " +
             std::to_string(again.size()) + " on the second");
    for (size_t i = 0; i < again.size(); ++i)
        if (!samePin(again[i], dsp.pins()[i]) || again[i].variableAddress != dsp.pins()[i].variableAddress)
            fail(pinLabel(dsp.pins()[i]) + " is described differently when asked a second time");
}

void pinTableStable(CheckContext& c) {
    auto firstHalf = makeDsp(c);
    auto secondHalf = makeDsp(c);
    DspInstance& first = *firstHalf;
    DspInstance& second = *secondHalf;
    askTwice(first);
    askTwice(second);
    if (first.pins().size() != second.pins().size())
        fail("two instances have pin tables of " + std::to_string(first.pins().size()) + " and " +
             std::to_string(second.pins().size()) + " entries");
    for (size_t i = 0; i < first.pins().size(); ++i) {
        const PinInfo& a = first.pins()[i];
        const PinInfo& b = second.pins()[i];
        if (!samePin(a, b)) fail(pinLabel(a) + " is described differently by a second instance");
        if (a.variableAddress != nullptr && a.variableAddress == b.variableAddress)
            fail(pinLabel(a) + " is bound to the same member address in two instances; the instances share its value");
    }
}

// ---- lifecycles ----

void moduleHalves(CheckContext& c) {
    try {
        DspInstance dsp(c.library, c.module.index);
    } catch (const HostError& error) {
        fail(std::string("the DSP half: ") + error.what());
    }
    try {
        GuiInstance gui(c.library, c.module.index);
    } catch (const HostError& error) {
        fail(std::string("the GUI half: ") + error.what());
    }
}

constexpr int kLifecycles = 100;

template <class Instance>
void requireNoErrors(const Instance& instance, const std::string& when) {
    if (!instance.errors().empty()) fail(when + ": " + instance.errors().front());
}

// Creates, starts (DM_OPEN or GM_INITIALISE) and closes one half again and again.
template <class Half>
void lifecycle(CheckContext& c) {
    for (int round = 0; round < (c.quick ? 10 : kLifecycles); ++round) {
        auto half = makeHalf<Half>(c);
        if constexpr (std::is_same_v<Half, DspInstance>)
            half->open();
        else
            half->initialise();
        half->close();
        requireNoErrors(*half, "round " + std::to_string(round + 1));
    }
}

// ---- random inputs ----

double randomNumber(std::mt19937& random) {
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0: return 0.0;
        case 1: return 1.0;
        case 2: return std::uniform_real_distribution<double>(-1.0, 1.0)(random);
        case 3: return std::uniform_real_distribution<double>(-10.0, 10.0)(random);
    }
    return std::uniform_real_distribution<double>(-1000.0, 1000.0)(random);
}

// Texts of up to 64 KB, often full of commas and numbers, as value lists are.
std::string randomText(std::mt19937& random) {
    static constexpr size_t kLengths[] = {0, 1, 5, 40, 300, 4000, 65536};
    static constexpr char kAlphabet[] = "0123456789,,,,,.-+ abcXYZ";  // no exponent: numbers stay within float range
    const size_t length = kLengths[std::uniform_int_distribution<size_t>(0, std::size(kLengths) - 1)(random)];
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string text(length, ' ');
    for (char& ch : text) ch = kAlphabet[pick(random)];
    return text;
}

double randomPinValue(const PinInfo& pin, std::mt19937& random) {
    switch (pin.datatype) {
        case DT_BOOLEAN: return random() % 2;
        case DT_INTEGER: return std::uniform_int_distribution<int>(-100, 1000)(random);
        case DT_LIST: {
            std::string problem;
            const std::vector<long long> values = pin.listItems ? listValues(*pin.listItems, problem) : std::vector<long long>{};
            if (values.empty() || random() % 8 == 0) return std::uniform_int_distribution<int>(-1, 16)(random);
            return static_cast<double>(values[random() % values.size()]);
        }
    }
    return randomNumber(random);
}

// ---- driving the DSP half ----

constexpr float kSampleRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
constexpr int32_t kBlockSizes[] = {1, 16, 64, 512, 1024, 4096};

// What one drive of a DSP half saw; the first instance of each kind of fault.
struct DspFindings {
    std::string allocation;
    std::string nonFinite;
    std::string protocol;
    bool hasAudioOutputs = false;
    bool heapCounted = false;

    // The drive can stop: the fault a check looks for is found, or the module
    // broke the protocol, after which what the host sees proves little.
    using Fault = std::string DspFindings::*;
    bool settled(Fault wanted) const { return !(this->*wanted).empty() || !protocol.empty(); }
};

// A check on one kind of fault, after a drive that may have stopped at a protocol fault.
void judge(const DspFindings& found, DspFindings::Fault wanted) {
    if (!(found.*wanted).empty()) fail(found.*wanted);
    if (!found.protocol.empty()) skip("the drive stopped at a protocol fault (see dsp-process-protocol): " + found.protocol);
}

std::string where(float rate, int32_t block, const DspInstance& dsp) {
    return "at " + std::to_string(static_cast<int>(rate)) + " Hz, block size " + std::to_string(block) + ", clock " +
           std::to_string(dsp.clock());
}

// Reads what the last calls left in the log, then clears it.
void inspectLog(DspInstance& dsp, const std::string& place, DspFindings& found) {
    for (const LogEntry& entry : dsp.log().entries()) {
        const bool lifecycle = entry.kind == LogEntry::Kind::Call && (entry.opcode == DM_OPEN || entry.opcode == DM_CLOSE);
        if (entry.kind != LogEntry::Kind::Request && !lifecycle && entry.heap.allocations > 0 && found.allocation.empty()) {
            std::string call = entry.kind == LogEntry::Kind::Process ? "a process call of " + std::to_string(entry.value) + (entry.value == 1 ? " frame" : " frames")
                               : entry.kind == LogEntry::Kind::Event ? "the event " + eventTypeName(entry.event.eventType)
                                                                     : opcodeName(Half::Dsp, entry.kind, entry.opcode);
            found.allocation = std::to_string(entry.heap.allocations) + " heap allocation" +
                               (entry.heap.allocations == 1 ? "" : "s") + " in " + call + " " + place;
        }
        if (entry.kind != LogEntry::Kind::Request || !found.protocol.empty()) continue;
        if (entry.opcode == HM_PIN_STATUS || entry.opcode == HM_PIN_STATUS_AT) {
            if (entry.value != PS_STOPPED && entry.value != PS_ONE_SHOT && entry.value != PS_STREAMING)
                found.protocol = opcodeName(Half::Dsp, entry.kind, entry.opcode) + " with the unknown status " +
                                 std::to_string(entry.value) + " on DSP pin " + std::to_string(entry.index) + " " + place;
            const uint32_t stamp = static_cast<uint32_t>(entry.ptr);
            if (entry.opcode == HM_PIN_STATUS && entry.clock - stamp != 0 && entry.clock - stamp < 0x80000000u)
                found.protocol = "HM_PIN_STATUS stamped " + std::to_string(stamp) + ", before the clock " +
                                 std::to_string(entry.clock) + ", on DSP pin " + std::to_string(entry.index) + " " + place;
        }
    }
    if (found.protocol.empty() && !dsp.errors().empty()) found.protocol = dsp.errors().front() + " " + place;
    dsp.clearErrors();
    dsp.log().clear();
}

// Drives one DSP half at one rate and block size: noise on audio inputs
// (streaming), random values and texts on control inputs announced at random
// points of the blocks. With `announced` > 0 the module is told that block
// size instead, so every call is larger than it was promised.
void driveDsp(CheckContext& c, float rate, int32_t block, int32_t announced, DspFindings& found,
              DspFindings::Fault wanted) {
    auto half = makeDsp(c);
    DspInstance& dsp = *half;
    found.heapCounted = dsp.heapCountingAvailable();
    dsp.setSampleRate(rate);
    dsp.setBlockSize(block);
    dsp.open();
    if (announced > 0) dsp.record()->dispatchEntry(dsp.record(), DM_SET_BLOCK_SIZE, 0, announced, nullptr, 0.0f);
    std::vector<int> audioIn, audioOut, controls;
    for (const PinInfo& pin : dsp.pins()) {
        if (!pin.isDspPin()) continue;
        if (pin.datatype == DT_FSAMPLE) (pin.direction == DR_IN ? audioIn : audioOut).push_back(pin.tableIndex);
        else if (pin.direction == DR_IN) controls.push_back(pin.tableIndex);
    }
    found.hasAudioOutputs = !audioOut.empty();
    for (int pin : audioIn) dsp.sendStatus(pin, PS_STREAMING);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int blocks = std::max(3, (c.quick ? 1024 : 4096) / block);
    for (int round = 0; round < blocks && !found.settled(wanted); ++round) {
        for (int pin : audioIn)
            for (float& sample : dsp.samples(pin)) sample = noise(c.random);
        if (!controls.empty() && c.random() % 4 == 0) {
            const PinInfo& pin = dsp.pin(controls[c.random() % controls.size()]);
            if (pin.datatype == DT_STRING)
                dsp.setText(pin.tableIndex, randomText(c.random));
            else
                dsp.setValue(pin.tableIndex, randomPinValue(pin, c.random));
            ModuleEvent event{};
            event.time_stamp = dsp.clock() + static_cast<uint32_t>(c.random() % static_cast<uint32_t>(block));
            event.eventType = EV_PIN_STATUS;
            event.intParam1 = PS_ONE_SHOT;
            event.ptrParam = pin.dspIndex;
            dsp.queueEvent(event);
        }
        const std::string place = where(rate, block, dsp);
        dsp.process(static_cast<uint32_t>(block));
        for (int pin : audioOut) {
            if (!found.nonFinite.empty()) break;
            const std::span<const float> samples = dsp.lastBlock(pin);
            for (size_t i = 0; i < samples.size(); ++i)
                if (!std::isfinite(samples[i])) {
                    found.nonFinite = quotedText(dsp.pin(pin).name) + " sample " + std::to_string(i) + " is " +
                                      std::to_string(samples[i]) + " " + place + ", from finite inputs";
                    break;
                }
        }
        inspectLog(dsp, place, found);
    }
    dsp.close();
    inspectLog(dsp, where(rate, block, dsp), found);
}

DspFindings driveGrid(CheckContext& c, DspFindings::Fault wanted) {
    DspFindings found;
    for (float rate : kSampleRates)
        for (int32_t block : kBlockSizes) {
            if (c.quick && (rate == 48000.0f || rate == 192000.0f || block == 16 || block == 1024)) continue;
            if (!found.settled(wanted)) driveDsp(c, rate, block, 0, found, wanted);
        }
    return found;
}

void dspNoAllocation(CheckContext& c) {
    const DspFindings found = driveGrid(c, &DspFindings::allocation);
    if (!found.heapCounted) skip("this build of the host cannot count heap calls");
    judge(found, &DspFindings::allocation);
}

void dspFiniteAudio(CheckContext& c) {
    const DspFindings found = driveGrid(c, &DspFindings::nonFinite);
    if (!found.hasAudioOutputs) skip("the module has no audio outputs");
    judge(found, &DspFindings::nonFinite);
}

void dspProtocol(CheckContext& c) { judge(driveGrid(c, &DspFindings::protocol), &DspFindings::protocol); }

void dspOversizedCall(CheckContext& c) {
    DspFindings found;
    for (float rate : {44100.0f, 96000.0f}) driveDsp(c, rate, 1024, 64, found, &DspFindings::protocol);
    for (const std::string* fault : {&found.protocol, &found.nonFinite, &found.allocation})
        if (!fault->empty()) fail("with calls of 1024 frames after DM_SET_BLOCK_SIZE 64: " + *fault);
}

void dspSleepsWhenIdle(CheckContext& c) {
    auto half = makeDsp(c);
    DspInstance& dsp = *half;
    dsp.setBlockSize(64);
    dsp.open();
    for (const PinInfo& pin : dsp.pins())
        if (pin.isDspPin() && pin.direction == DR_IN && pin.datatype == DT_FSAMPLE) dsp.sendStatus(pin.tableIndex, PS_STOPPED);
    dsp.process(64 * 16);
    if (dsp.sleeping() || dsp.pendingEvents() > 0) return;
    fail("after 16 blocks of 64 frames with every audio input stopped and silent and no other input changed, the "
         "module neither asked to sleep nor scheduled an event");
}

// ---- driving the GUI half ----

constexpr EchoMode kEchoModes[] = {EchoMode::None, EchoMode::Immediate, EchoMode::Deferred};

const char* echoWord(EchoMode mode) {
    return mode == EchoMode::None ? "no echo" : mode == EchoMode::Immediate ? "immediate echo" : "deferred echo";
}

// Whether the module has ticks switched on according to its GH_SET_TICKS requests,
// and the first request that was not 0 or 1.
struct TickRequests {
    bool on = false;
    std::string odd;
};

void followTicks(const GuiInstance& gui, TickRequests& ticks) {
    for (const LogEntry& entry : gui.log().requests(GH_SET_TICKS)) {
        if (entry.index != 0 && entry.index != 1 && ticks.odd.empty())
            ticks.odd = "GH_SET_TICKS with index " + std::to_string(entry.index) + " (1 starts ticks, 0 stops them)";
        ticks.on = entry.index != 0;
    }
}

// Random time for the millisecond clock to move on: mostly a tick's worth,
// sometimes long enough for any time-out.
int32_t randomPause(std::mt19937& random) {
    return static_cast<int32_t>(random() % 8 == 0 ? random() % 60000 : random() % 100);
}

// Random changes of the GUI pins in every echo mode, with and without ticks,
// while the millisecond clock the pack reads moves on from a random start
// (which may be close to its wrap). Calls `atClose` with the tick state the
// module left when it was closed.
template <class AtClose>
void driveGui(CheckContext& c, AtClose&& atClose) {
    for (EchoMode mode : kEchoModes)
        for (bool ticking : {true, false}) {
            const std::string place = std::string(" with ") + echoWord(mode) + (ticking ? ", ticks sent" : ", no ticks");
            const module_clock::Control time(static_cast<int32_t>(c.random()));
            auto gui = makeGui(c);
            gui->setEcho(mode);
            gui->initialise();
            std::vector<int> guiPins;
            for (const PinInfo& pin : gui->pins())
                if (pin.isGuiPin()) guiPins.push_back(pin.tableIndex);
            TickRequests ticks;
            for (int step = 0; step < (c.quick ? 50 : 300) && !guiPins.empty(); ++step) {
                const PinInfo& pin = gui->pin(guiPins[c.random() % guiPins.size()]);
                if (pin.datatype == DT_STRING)
                    gui->setText(pin.tableIndex, randomText(c.random));
                else
                    gui->setValue(pin.tableIndex, randomPinValue(pin, c.random));
                module_clock::advance(randomPause(c.random));
                for (int tick = static_cast<int>(c.random() % 4); ticking && tick > 0 && gui->ticksEnabled(); --tick) {
                    gui->tick(1);
                    module_clock::advance(randomPause(c.random));
                }
                requireNoErrors(*gui, "after a change of " + pinLabel(pin) + place);
                followTicks(*gui, ticks);
                gui->log().clear();
            }
            gui->close();
            requireNoErrors(*gui, "at GM_CLOSE" + place);
            followTicks(*gui, ticks);
            atClose(ticks, place);
        }
}

void guiRandomChanges(CheckContext& c) {
    driveGui(c, [](const TickRequests&, const std::string&) {});
}

void guiTicksConsistent(CheckContext& c) {
    driveGui(c, [](const TickRequests& ticks, const std::string& place) {
        if (!ticks.odd.empty()) fail(ticks.odd + place);
        if (ticks.on) fail("the GUI half was closed with ticks still on" + place + "; a host would go on ticking a deleted instance");
    });
}

// The unload is seen only from outside: the tool judges it from how the child
// process that ran the module's checks ends (see kUnloadCheck).
void moduleUnload(CheckContext&) {
    skip("judged from how the child process that ran the checks ends, which --isolate none has not");
}

constexpr Check kChecks[] = {
    {"module-halves", "makeModule creates a DSP half and a GUI half that answer the protocol's records", &moduleHalves},
    {"catalogue-row", "the catalogue row has an id without spaces, a name, an about text and the same answer on every call",
     &catalogueRow},
    {"make-module-kinds", "makeModule makes nothing for a kind other than DSP (1) or GUI (2)", &makeModuleKinds},
    {"pin-table-well-formed",
     "every pin has a name, a known direction and datatype, list items of the form text=N and a default that parses "
     "for its datatype",
     &pinTableWellFormed},
    {"pin-table-stable", "the pin table is the same on every query and in every instance, and no member is shared",
     &pinTableStable},
    {"dsp-lifecycle", "the DSP half is created, opened and closed 100 times without a protocol fault", &lifecycle<DspInstance>},
    {"gui-lifecycle", "the GUI half is created, initialised and closed 100 times without a protocol fault",
     &lifecycle<GuiInstance>},
    {"dsp-process-no-allocation",
     "no DSP call allocates heap memory at 44.1 to 192 kHz and block sizes 1 to 4096 with noise and random inputs",
     &dspNoAllocation},
    {"dsp-process-finite-audio", "no audio output sample is NaN or infinite from finite inputs, over the same grid",
     &dspFiniteAudio},
    {"dsp-process-protocol",
     "over the same grid every status is a known one, no time stamp is in the past and the host records no fault",
     &dspProtocol},
    {"dsp-process-oversized-call", "process calls larger than the announced block size are handled without a fault",
     &dspOversizedCall},
    {"dsp-sleeps-when-idle", "with nothing changing, the DSP half asks to sleep or waits for an event it scheduled",
     &dspSleepsWhenIdle},
    {"gui-random-changes",
     "random GUI pin changes, ticks and time, in all three echo modes, cause no protocol fault", &guiRandomChanges},
    {"gui-ticks-consistent",
     "the GUI half asks for ticks only with 0 or 1 and has switched them off when it is closed", &guiTicksConsistent},
    {kUnloadCheck,
     "after the other checks the child process ends with status 0: nothing crashes or hangs while the pack is unloaded",
     &moduleUnload},
};

}  // namespace

std::span<const Check> allChecks() { return kChecks; }

const Check* findCheck(std::string_view name) {
    for (const Check& check : kChecks)
        if (name == check.name) return &check;
    return nullptr;
}

CheckResult runCheck(const Check& check, CheckContext& context) {
    try {
        check.run(context);
        return {Outcome::Passed, ""};
    } catch (const CheckFailed& failure) {
        return {Outcome::Failed, failure.reason};
    } catch (const CheckSkipped& skipped) {
        return {Outcome::Skipped, skipped.reason};
    } catch (const std::exception& error) {
        return {Outcome::Failed, std::string("the host gave up: ") + error.what()};
    }
}

uint32_t checkSeed(uint32_t runSeed, std::string_view moduleId, std::string_view check, int repetition) {
    // FNV-1a over the parts, so that the seed does not depend on the standard library.
    uint32_t hash = 2166136261u ^ runSeed;
    auto mix = [&](std::string_view text) {
        for (char ch : text) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
        hash = (hash ^ 0xFFu) * 16777619u;
    };
    mix(moduleId);
    mix(check);
    mix(std::to_string(repetition));
    return hash;
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Passed: return "passed";
        case Outcome::Failed: return "failed";
        case Outcome::Skipped: break;
    }
    return "skipped";
}

}  // namespace tqhost
