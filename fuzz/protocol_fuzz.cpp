// Drives every module the pack holds through our host, one half per input,
// with a sequence of host actions read from the input bytes:
//   DSP: sample rate and block size from small tables, DM_OPEN, numbers,
//        texts and seeded noise on the input pins, status events now or later
//        in the block, other event types, runs of many sizes whose blocks
//        are also split at chosen offsets, harmless dispatcher calls,
//        DM_CLOSE;
//   GUI: GM_INITIALISE, outside changes of the GUI pins (numbers and texts,
//        reported or not), ticks, every echo of the host's table (held reports
//        delivered between other steps), hook opcodes, the
//        millisecond clock set anywhere in its 32-bit range (its ends
//        included) and moved on, GM_CLOSE.
// The fuzzer keeps the host's side of the protocol: it never sends
// DM_FORBIDDEN_7 or DM_FORBIDDEN_10, opens once before any process call or
// event, writes list pins only with their list's numbers and never grows the
// block size past the host's first audio buffers. So every fault the host
// reports (DspInstance::errors(), GuiInstance::errors()), every step it
// refuses and every sanitizer report points at a module (or at a breach of
// that contract here); the first one aborts with the steps that led to it.
//
// The pack is tq_kWEAVE_fuzz.sem next to this program: the pack's sources
// built once more with libFuzzer's coverage. Rows of the catalogue that make
// no half are skipped, so modules join as they are added.
//
// A sanitizer report inside a module ends the run before the steps can be
// printed; replaying the crash file with TQ_FUZZ_TRACE=1 in the environment
// prints each step as it is taken.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "host/engine/dsp_drive.h"
#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/engine/library.h"
#include "host/platform/module_clock.h"
#include "host/platform/platform.h"

namespace {

using tqhost::PinEntry;

// A catalogue row that can be driven, with the halves that makesHalf managed to create. At least
// one of the two flags is true for entries in g_modules.
struct Module {
    uint32_t index;
    std::string id;
    bool dsp;
    bool gui;
};

// Set once in LLVMFuzzerInitialize to a function-local static, so the library stays loaded across
// all inputs.
const tqhost::Library* g_pack = nullptr;
// Filled once at start-up and never empty when inputs run, which pickFrom relies on.
std::vector<Module> g_modules;

// Bounds that keep one input quick.
constexpr int kMaxSteps = 64;
// 131072 frames shared by all process steps of one input. Without it, 64 steps of 10000 frames
// would come to 640000.
constexpr uint32_t kMaxFramesPerInput = 1u << 17;

constexpr float kSampleRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f, 22050.0f, 8000.0f, 1.0f};
// None larger than the host's first audio buffers (4096 frames), whose
// addresses a module may keep.
constexpr int32_t kBlockSizes[] = {1, 2, 3, 16, 64, 100, 256, 1024, 2048, 4096};
// Sizes on both sides of 64 and 1024 probe block edges, 0 asks for no frames at all, and 10000 is
// larger than any entry of kBlockSizes.
constexpr uint32_t kFrames[] = {0, 1, 2, 3, 7, 16, 63, 64, 65, 100, 255, 1000, 1023, 1024, 1025, 2048, 4096, 10000};
// Besides ordinary values these hold numbers near the ends of the float range, the smallest
// subnormal float, negative zero, both infinities and a NaN.
constexpr double kReals[] = {0.0, 1.0,    -1.0,    0.5,     2.0,  10.0,     -10.0,     100.0, 1e-7,
                             1e6, 3.4e38, -3.4e38, 1.4e-45, -0.0, HUGE_VAL, -HUGE_VAL, NAN};
constexpr int32_t kIntegers[] = {0, 1, -1, 2, 3, 5, -3, 10, 16, 32, 33, 100, 500, 1000, 60000, 3000000, -3000000,
                                 std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
// Millisecond clock readings and steps.
constexpr int32_t kClockReadings[] = {0, 1, 1000, 10000, std::numeric_limits<int32_t>::max() - 1000,
                                      std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -1};
// 499, 500 and 501 straddle a half second. Two steps of 1 << 30 from a reading of 0 add up to
// 2147483648, one past the largest signed 32-bit reading.
constexpr int32_t kClockSteps[] = {0, 1, 16, 100, 499, 500, 501, 1000, 5000, 1 << 30};
// The last entry is one text made of two joined literals: 35 numbers and a trailing comma, so it
// has more fields than a 32-value list takes.
const char* const kTexts[] = {"",
                              "5",
                              "12",
                              "1,2,3",
                              "1,2,3,",
                              "1,,3,",
                              ",",
                              ",,,",
                              "2.5e1,-0.5x,abc,",
                              "1.000000,2.000000,3.000000,",
                              " 2.5e1 ,1e400,-1e-400,0x10,inf,nan,",
                              ",,,,,,,,,,,,,,,,",  // a label list in its default form
                              "Cut ,Res , ,,,,,,,,,,,,,last",
                              "1,2,-1,9,abc, 3,2147483648,-0,,,,,,,,6",
                              ("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,"
                               "33,34,35,")};
// GM_INITIALISE and GM_CLOSE are left out because driveGui sends each at its fixed place, first
// and last.
constexpr int32_t kGuiOtherOpcodes[] = {GM_HOOK_2, GM_HOOK_3, GM_HOOK_4, GM_HOOK_5, GM_HOOK_6, GM_HOOK_8,
                                        GM_HOOK_9, GM_HOOK_11, GM_HOOK_12, 13, 99, -1};
// Every dispatcher opcode a host may send at any time: not DM_OPEN (once, its
// own step), DM_CLOSE (last), nor the forbidden 7 and 10.
constexpr int32_t kDspOtherOpcodes[] = {4, 5, DM_PIN_PROPERTIES, DM_HOOK_8, 9, 11, DM_HOOK_12,
                                        DM_PROCESS_RECORD_INFO, 14, 99, -1};

// The steps of one input, printed when something goes wrong.
class Trace {
public:
    // Prints the heading only in live mode; otherwise fail prints it together with the collected
    // steps.
    Trace(const char* half, const Module& module) : m_half(half), m_module(module.id) {
        if (s_live) std::fprintf(stderr, "protocol_fuzz: %s half of %s\n", m_half, m_module.c_str());
    }
    // Call it before taking the step. Then the last entry names the action under way when the host
    // throws or reports a fault, and in live mode it is already on stderr if the process dies
    // inside the module.
    void add(std::string step) {
        if (s_live) std::fprintf(stderr, "  %s\n", step.c_str());
        m_steps.push_back(std::move(step));
    }

    // Ends the process through abort, which libFuzzer treats as a crash, so the input that led
    // here is kept for replay.
    [[noreturn]] void fail(const std::string& what, const std::vector<std::string>& details = {}) const {
        std::fprintf(stderr, "protocol_fuzz: %s half of %s: %s\n", m_half, m_module.c_str(), what.c_str());
        for (const std::string& detail : details) std::fprintf(stderr, "  %s\n", detail.c_str());
        std::fprintf(stderr, "steps:\n");
        for (const std::string& step : m_steps) std::fprintf(stderr, "  %s\n", step.c_str());
        std::abort();
    }
    // The driving loops call this after each step, so a reported fault belongs to the last step in
    // the list.
    void checkErrors(const std::vector<std::string>& errors) const {
        if (!errors.empty()) fail("the host reports module faults", errors);
    }

private:
    // Read once during static initialisation. Only the presence of the variable counts, so setting
    // it to 0 turns live tracing on as well.
    static inline const bool s_live = std::getenv("TQ_FUZZ_TRACE") != nullptr;
    // Kept as a bare pointer, so the argument has to outlive the trace; both callers pass a
    // literal.
    const char* m_half;
    std::string m_module;
    std::vector<std::string> m_steps;
};

template <class T>
const T& pickFrom(FuzzedDataProvider& in, const std::vector<T>& items) {
    // The vector must not be empty: size() - 1 would wrap round to the largest size_t. The steps
    // below check for that first. The result refers into the vector, so it is valid only as long
    // as the vector is.
    return items[in.ConsumeIntegralInRange<size_t>(0, items.size() - 1)];
}

std::string quoted(const std::string& text) { return "\"" + tqhost::escapeText(text) + "\""; }
std::string pinName(const PinEntry& pin) { return quoted(pin.name) + " (" + std::to_string(pin.tableIndex) + ")"; }

// The numbers of a list pin's entries ("none=0,space=1" gives 0 and 1).
std::vector<int32_t> listNumbers(const PinEntry& pin) {
    std::string problem;
    std::vector<int32_t> numbers;
    if (pin.listItems)
        for (long long value : tqhost::listValues(*pin.listItems, problem)) numbers.push_back(static_cast<int32_t>(value));
    if (numbers.empty()) numbers.push_back(0);
    return numbers;
}

double realNumber(FuzzedDataProvider& in) {
    // ConsumeFloatingPoint yields finite floats only, so the infinities and the NaN can come from
    // the table alone.
    return in.ConsumeBool() ? in.PickValueInArray(kReals) : in.ConsumeFloatingPoint<float>();
}

// A number the pin can hold: the host's cells and members take it as it is.
double numberFor(const PinEntry& pin, FuzzedDataProvider& in) {
    switch (pin.datatype) {
        case DT_BOOLEAN: return in.ConsumeBool() ? 1.0 : 0.0;
        case DT_LIST: {
            const std::vector<int32_t> numbers = listNumbers(pin);
            return pickFrom(in, numbers);
        }
        case DT_INTEGER: return in.ConsumeBool() ? in.PickValueInArray(kIntegers) : in.ConsumeIntegral<int32_t>();
        default: return realNumber(in);
    }
}

std::string textFor(FuzzedDataProvider& in) {
    // The limit of 512 characters stops one text from using up a long input. Such a text can hold
    // any byte, zero bytes included.
    return in.ConsumeBool() ? std::string(in.PickValueInArray(kTexts)) : in.ConsumeRandomLengthString(512);
}

std::string numberText(double value) {
    char text[64];
    // Nine significant digits tell any two floats apart, but a longer integer is shown rounded:
    // 2147483647 appears as 2.14748365e+09. Only the trace is affected; the pin gets the full
    // value.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// ---- the DSP half ----

void driveDsp(const Module& module, FuzzedDataProvider& in) {
    Trace trace("DSP", module);
    try {
        tqhost::DspInstance dsp(*g_pack, module.index);
        tqhost::DspDrive drive(dsp, /*keepTrace=*/false);
        std::vector<PinEntry> numberInputs, textInputs, dspPins;
        for (const PinEntry& pin : dsp.pins()) {
            if (!pin.isDspPin()) continue;
            dspPins.push_back(pin);
            if (pin.direction != DR_IN) continue;
            (pin.datatype == DT_STRING ? textInputs : numberInputs).push_back(pin);
        }
        std::vector<PinEntry> inputs = numberInputs;
        inputs.insert(inputs.end(), textInputs.begin(), textInputs.end());
        uint32_t framesLeft = kMaxFramesPerInput;

        auto ensureOpen = [&] {
            if (dsp.isOpen()) return;
            trace.add("open");
            dsp.open();
        };

        enum Step { SampleRate, BlockSize, SetNumber, SetSamples, SetText, Status, Process, LaterEvent, Connect,
                    OtherDispatch, Open, StartClock, Noise, kStepCount };
        for (int step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
            switch (in.ConsumeIntegralInRange<int>(0, kStepCount - 1)) {
                case SampleRate: {
                    const float rate = in.PickValueInArray(kSampleRates);
                    trace.add("samplerate " + numberText(rate));
                    dsp.setSampleRate(rate);
                    break;
                }
                case BlockSize: {
                    const int32_t frames = in.PickValueInArray(kBlockSizes);
                    trace.add("blocksize " + std::to_string(frames));
                    dsp.setBlockSize(frames);
                    break;
                }
                case SetNumber: {
                    if (numberInputs.empty()) break;
                    const PinEntry& pin = pickFrom(in, numberInputs);
                    const double value = numberFor(pin, in);
                    trace.add("set " + pinName(pin) + " " + numberText(value));
                    if (pin.datatype == DT_FSAMPLE) dsp.setSignal(pin.tableIndex, {});
                    dsp.setValue(pin.tableIndex, value);
                    break;
                }
                case SetSamples: {  // a ramp between two values over the block
                    std::vector<PinEntry> audio;
                    for (const PinEntry& pin : numberInputs)
                        if (pin.datatype == DT_FSAMPLE) audio.push_back(pin);
                    if (audio.empty()) break;
                    const PinEntry& pin = pickFrom(in, audio);
                    const auto from = static_cast<float>(realNumber(in)), to = static_cast<float>(realNumber(in));
                    trace.add("set " + pinName(pin) + " ramp " + numberText(from) + " .. " + numberText(to));
                    dsp.setSignal(pin.tableIndex, {});
                    const std::span<float> samples = dsp.samples(pin.tableIndex);
                    for (size_t i = 0; i < samples.size(); ++i)
                        samples[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(samples.size());
                    break;
                }
                case SetText: {
                    if (textInputs.empty()) break;
                    const PinEntry& pin = pickFrom(in, textInputs);
                    const std::string text = textFor(in);
                    trace.add("set " + pinName(pin) + " " + quoted(text));
                    dsp.setText(pin.tableIndex, text);
                    break;
                }
                case Status: {
                    if (inputs.empty()) break;
                    const PinEntry& pin = pickFrom(in, inputs);
                    const int32_t status = in.ConsumeIntegralInRange<int32_t>(PS_STOPPED, PS_STREAMING);
                    ensureOpen();
                    trace.add("status " + pinName(pin) + " " + tqhost::statusName(status));
                    dsp.sendStatus(pin.tableIndex, status);
                    break;
                }
                case Process: {
                    uint32_t frames = in.ConsumeBool() ? in.PickValueInArray(kFrames)
                                                       : in.ConsumeIntegralInRange<uint32_t>(0, 5000);
                    frames = std::min(frames, framesLeft);
                    framesLeft -= frames;
                    std::vector<uint32_t> splits;
                    std::string at;
                    for (int count = in.ConsumeIntegralInRange<int>(0, 3); count > 0; --count) {
                        const uint32_t after = splits.empty() ? 0 : splits.back();
                        if (after + 1 >= frames) break;
                        splits.push_back(in.ConsumeIntegralInRange<uint32_t>(after + 1, frames - 1));
                        at += " " + std::to_string(splits.back());
                    }
                    ensureOpen();
                    trace.add("process " + std::to_string(frames) + (at.empty() ? "" : " split at" + at));
                    drive.run(frames, splits);
                    break;
                }
                case LaterEvent: {  // a status change within the next blocks, or an event the module ignores
                    ensureOpen();
                    ModuleEvent event{};
                    event.time_stamp = dsp.clock() + in.ConsumeIntegralInRange<uint32_t>(0, 5000);
                    const int kind = in.ConsumeIntegralInRange<int>(0, 2);
                    if (kind == 0 && !inputs.empty()) {
                        const PinEntry& pin = pickFrom(in, inputs);
                        event.eventType = EV_PIN_STATUS;
                        event.intParam1 = in.ConsumeIntegralInRange<int32_t>(PS_STOPPED, PS_STREAMING);
                        event.ptrParam = pin.dspIndex;
                        trace.add("event at " + std::to_string(event.time_stamp) + ": status " + pinName(pin) + " " +
                                  tqhost::statusName(event.intParam1));
                    } else {
                        event.eventType = kind == 1 ? EV_HOOK_2 : in.PickValueInArray({6, 99});
                        event.intParam1 = in.ConsumeIntegral<int32_t>();
                        event.intParam2 = in.ConsumeIntegral<int32_t>();
                        trace.add("event at " + std::to_string(event.time_stamp) + ": " +
                                  tqhost::eventTypeName(event.eventType) + " " + std::to_string(event.intParam1) +
                                  " " + std::to_string(event.intParam2));
                    }
                    dsp.queueEvent(event);
                    break;
                }
                case Connect: {
                    if (dspPins.empty()) break;
                    const PinEntry& pin = pickFrom(in, dspPins);
                    const bool connected = in.ConsumeBool();
                    trace.add("connect " + pinName(pin) + (connected ? " yes" : " no"));
                    dsp.setConnected(pin.tableIndex, connected);
                    break;
                }
                case OtherDispatch: {
                    const int32_t opcode = in.PickValueInArray(kDspOtherOpcodes);
                    const int32_t index =
                        in.ConsumeIntegralInRange<int32_t>(-1, static_cast<int32_t>(dsp.pins().size()) + 1);
                    const int32_t value = in.ConsumeIntegral<int32_t>();
                    trace.add("dispatch " + tqhost::opcodeName(tqhost::Half::Dsp, tqhost::LogEntry::Kind::Call, opcode) +
                              " " + std::to_string(index) + " " + std::to_string(value));
                    SEPinProperties record{};  // DM_PIN_PROPERTIES writes here; the others ignore it
                    dsp.dispatch(opcode, index, value, opcode == DM_PIN_PROPERTIES ? &record : nullptr);
                    break;
                }
                case Noise: {  // on every audio input, until a number or a ramp replaces it
                    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
                    trace.add("noise " + std::to_string(seed));
                    drive.playNoise(seed);
                    break;
                }
                case Open: ensureOpen(); break;
                case StartClock: {  // a host whose clock has run before this module was opened
                    if (dsp.isOpen() || dsp.pendingEvents() > 0) break;
                    const uint32_t clock = in.PickValueInArray({0u, 1u, 44100u, 1u << 24, 0x7FFF0000u});
                    trace.add("start clock at " + std::to_string(clock));
                    dsp.setClock(clock);
                    break;
                }
            }
            trace.checkErrors(dsp.errors());
            dsp.log().clear();
        }
        trace.add("close");
        drive.close();
        trace.checkErrors(dsp.errors());
    } catch (const std::exception& refusal) {
        trace.fail(std::string("the host refused the last step: ") + refusal.what());
    }
}

// ---- the GUI half ----

void driveGui(const Module& module, FuzzedDataProvider& in) {
    Trace trace("GUI", module);
    try {
        tqhost::module_clock::Control clock(0);
        tqhost::GuiInstance gui(*g_pack, module.index);
        std::vector<PinEntry> numberPins, textPins, guiPins;
        for (const PinEntry& pin : gui.pins()) {
            if (!pin.isGuiPin()) continue;
            guiPins.push_back(pin);
            (pin.datatype == DT_STRING ? textPins : numberPins).push_back(pin);
        }
        auto setEcho = [&] {
            const tqhost::Echo echo = in.PickValueInArray(tqhost::kEchoes);
            trace.add("echo " + tqhost::echoWords(echo));
            gui.setEcho(echo);
        };
        setEcho();
        const int32_t initialiseIndex = in.ConsumeIntegralInRange<int32_t>(0, 2);
        trace.add("initialise " + std::to_string(initialiseIndex));
        gui.initialise(initialiseIndex);
        trace.checkErrors(gui.errors());

        enum Step { SetNumber, SetText, Notify, Tick, Echo, OtherDispatch, SetTime, Wait, Deliver, kStepCount };
        for (int step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
            switch (in.ConsumeIntegralInRange<int>(0, kStepCount - 1)) {
                case SetNumber: {
                    if (numberPins.empty()) break;
                    const PinEntry& pin = pickFrom(in, numberPins);
                    const double value = numberFor(pin, in);
                    const bool notify = in.ConsumeBool();
                    trace.add("set " + pinName(pin) + " " + numberText(value) + (notify ? "" : " (not reported)"));
                    gui.setValue(pin.tableIndex, value, notify);
                    break;
                }
                case SetText: {
                    if (textPins.empty()) break;
                    const PinEntry& pin = pickFrom(in, textPins);
                    const std::string text = textFor(in);
                    const bool notify = in.ConsumeBool();
                    trace.add("set " + pinName(pin) + " " + quoted(text) + (notify ? "" : " (not reported)"));
                    gui.setText(pin.tableIndex, text, notify);
                    break;
                }
                case Notify: {
                    if (guiPins.empty()) break;
                    const PinEntry& pin = pickFrom(in, guiPins);
                    trace.add("changed " + pinName(pin));
                    gui.notifyChanged(pin.tableIndex);
                    break;
                }
                case Tick: {
                    const int count = in.ConsumeIntegralInRange<int>(1, 64);
                    trace.add("tick " + std::to_string(count));
                    gui.tick(count);
                    break;
                }
                case Echo: setEcho(); break;
                case Deliver:
                    if (gui.echo().mode != tqhost::EchoMode::Held) break;
                    trace.add("deliver");
                    gui.deliver();
                    break;
                case SetTime: {
                    const int32_t reading = in.ConsumeBool() ? in.PickValueInArray(kClockReadings)
                                                             : in.ConsumeIntegral<int32_t>();
                    trace.add("time " + std::to_string(reading));
                    tqhost::module_clock::set(reading);
                    break;
                }
                case Wait: {
                    const int32_t step = in.PickValueInArray(kClockSteps);
                    trace.add("wait " + std::to_string(step));
                    tqhost::module_clock::advance(step);
                    break;
                }
                case OtherDispatch: {
                    const int32_t opcode = in.PickValueInArray(kGuiOtherOpcodes);
                    const int32_t index = in.ConsumeIntegralInRange<int32_t>(-1, 40);
                    const int32_t value = in.ConsumeIntegral<int32_t>();
                    trace.add("dispatch " + tqhost::opcodeName(tqhost::Half::Gui, tqhost::LogEntry::Kind::Call, opcode) +
                              " " + std::to_string(index) + " " + std::to_string(value));
                    gui.dispatch(opcode, index, value);
                    break;
                }
            }
            trace.checkErrors(gui.errors());
            gui.log().clear();
        }
        trace.add("close");
        gui.close();
        trace.checkErrors(gui.errors());
    } catch (const std::exception& refusal) {
        trace.fail(std::string("the host refused the last step: ") + refusal.what());
    }
}

// ---- the catalogue ----

tqhost::HostResult TQ_CDECL silentHost(void*, int32_t, int32_t, int32_t, void*, float) noexcept { return 0; }

bool makesHalf(const tqhost::Library& pack, uint32_t index, int32_t kind) {
    // Probes by really creating the half. Its host callback answers 0 to whatever the constructor
    // asks.
    void* record = pack.makeModule(index, kind, &silentHost, nullptr);
    if (record == nullptr) return false;
    if (kind == MODULE_KIND_DSP) {
        auto* dsp = static_cast<DspPlugRecord*>(record);
        // The half is never opened; the close opcode is what disposes of it, as nothing here
        // deletes the record. The record passes itself as the first argument, and its type must
        // match the kind requested.
        dsp->dispatchEntry(dsp, DM_CLOSE, 0, 0, nullptr, 0.0f);
    } else {
        auto* gui = static_cast<GuiPlugRecord*>(record);
        gui->dispatchEntry(gui, GM_CLOSE, 0, 0, nullptr, 0.0f);
    }
    return true;
}

}  // namespace

// libFuzzer calls this once before the first input. It loads the pack, finds out which halves
// exist and fills g_modules.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    try {
        // Static, so the library outlives this function and g_pack stays valid. A failed load
        // throws and ends the program with status 2 below.
        static const tqhost::Library pack(tqhost::executableDirectory() + "/tq_kWEAVE_fuzz.sem");
        g_pack = &pack;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "protocol_fuzz: %s\n", failure.what());
        std::exit(2);
    }
    std::string ids;
    for (const tqhost::ModuleInfo& info : g_pack->modules()) {
        Module module{info.index, info.id, makesHalf(*g_pack, info.index, MODULE_KIND_DSP),
                      makesHalf(*g_pack, info.index, MODULE_KIND_GUI)};
        if (!module.dsp && !module.gui) continue;
        ids += " " + module.id;
        // Inputs choose a module by its position in this vector, not by catalogue index, so a
        // module that joins can shift what a stored input selects.
        g_modules.push_back(module);
    }
    std::fprintf(stderr, "protocol_fuzz: driving %zu of the pack's %zu modules:%s\n", g_modules.size(),
                 g_pack->modules().size(), ids.c_str());
    // With nothing to drive, pickFrom would have no element to return, so the run ends here.
    if (g_modules.empty()) std::exit(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Module& module = pickFrom(in, g_modules);
    // The choice consumes input only if the module has both halves; with just one, that half is
    // driven and the bytes go to the steps.
    const bool gui = module.gui && (!module.dsp || in.ConsumeBool());
    if (gui)
        driveGui(module, in);
    else
        driveDsp(module, in);
    return 0;
}
