// A pack for the tests of `tqhost validate`: copies of one small gain module
// written straight on the protocol ("IN" × "GAIN" → "OUT", and a GUI pin
// "LEVEL"), of which one behaves and each other carries one fault that one
// check of the battery is there to find. kModules below is the list: a row a
// module, in catalogue order, with its id, what is wrong with it and the
// parts of the module that carry the fault; every part a row leaves out
// behaves.
// Built with FAULTY_CATALOGUE, getModuleProperties itself crashes; built
// with HEALTHY_TWIN, every module behaves as the first does.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <chrono>
#else
#include <time.h>
#endif

#include "se_sdk2/protocol.h"
#include "tests/host_fixture/fixture_export.h"

namespace {

enum Pin { IN, OUT, GAIN, LEVEL, PINS };  // LEVEL is a GUI pin only: not a DSP pin

struct FaultyModule;

struct Gain {
    DspPlugRecord record;
    HostCallback host;
    const FaultyModule* fault;
    float* in;
    float* out;
    float gain;
    bool streaming;
    int idleCalls;  // process calls since the input stopped
    float carried;  // what a fault carries from one process call to the next

    int32_t call(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr) {
        return host(&record, opcode, index, value, ptr, 0.0f);
    }
};

struct Panel {
    GuiPlugRecord record;
    HostCallback host;
    const FaultyModule* fault;

    int32_t call(int32_t opcode, int32_t index = 0, void* ptr = nullptr, float floatValue = 0.0f) {
        return host(&record, opcode, index, 0, ptr, floatValue);
    }
};

// A module of the pack: its id and the parts of it that break a promise.
struct FaultyModule {
    const char* id;
    const char* fault;           // what is wrong, for the reader
    const char* name = nullptr;  // the catalogue name when it is not the id
    // ---- makeModule ----
    bool anyKind = false;  // makes a DSP half for any kind other than GUI
    bool noGui = false;    // makes no GUI half
    void (*atUnload)() = nullptr;  // run by the pack's static destructor once a half was made
    // ---- the DSP half ----
    bool badDefault = false;    // the default of "GAIN" is no number
    bool sharedMember = false;  // "GAIN" is bound to one variable for all instances
    bool insomniac = false;     // never asks to sleep
    int idleCallsAwake = 0;     // process calls with the input stopped before it asks to sleep
    void (*created)(Gain&) = nullptr;
    void (*opened)(Gain&) = nullptr;  // at DM_OPEN
    void (*closed)(Gain&) = nullptr;  // at DM_CLOSE, before the instance is deleted
    // At every process call, before the outputs are computed; true when it wrote them itself.
    bool (*process)(Gain&, int32_t offset, int32_t frames) = nullptr;
    // The sample written for frame `frame` of a call, `value` when it behaves.
    float (*sample)(const Gain&, int32_t frame, float value) = nullptr;
    // The status and time stamp of a status report, changed in place.
    void (*report)(const Gain&, int32_t& status, uint32_t& stamp) = nullptr;
    void (*memberCall)(Gain&, const ModuleEvent&) = nullptr;  // at the delivery of EV_MEMBER_CALL
    void (*pinChanged)(Gain&) = nullptr;  // at the delivery of EV_PIN_STATUS
    // ---- the GUI half ----
    bool ticksOn = false;        // switches ticks on at GM_INITIALISE
    bool ticksLeftOn = false;    // does not switch them off at GM_CLOSE
    void (*initialised)(Panel&) = nullptr;  // at GM_INITIALISE
    void (*changed)(Panel&) = nullptr;  // at GM_PIN_VALUE_CHANGED
    void (*tick)(Panel&) = nullptr;     // at GM_TICK
};

void crash(int value) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = value;
}

// ---- faults of the process call ----

bool crashes(Gain&, int32_t, int32_t) {
    crash(1);
    return false;
}

bool hangs(Gain&, int32_t, int32_t) {
    volatile bool forever = true;
    while (forever) {
    }
    return false;
}

bool allocates(Gain&, int32_t, int32_t) {
    void* volatile block = std::malloc(64);
    std::free(block);
    return false;
}

// Stands for code built for a 16-byte aligned stack, such as a vector spill
// with movaps: entered with the stack aligned (4 bytes below a 16-byte
// boundary), its frame pointer is 8 bytes past one.
__attribute__((noinline)) bool requiresAlignedStack(Gain&, int32_t, int32_t) {
    if ((reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & 15) != 8) crash(4);
    return false;
}

bool setsFlushToZero(Gain&, int32_t, int32_t) {
    uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr |= 0x8000;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    return false;
}

// Sets the x87 precision control to 24 bits (single precision) and leaves it.
bool setsX87Precision(Gain&, int32_t, int32_t) {
    uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    control = static_cast<uint16_t>(control & ~0x0300);
    asm volatile("fldcw %0" : : "m"(control));
    return false;
}

// The shared buffer, and how often it goes over it: long enough for the
// calls of instances on other threads to overlap. It also gives up its time
// slice in the middle, so that they overlap on one core as well. Both only
// while more than one such instance lives: alone, it is as quick as the
// others, so the checks that drive one instance long stay quick on a loaded
// machine.
constexpr int kScratchPasses = 200;
volatile float sharedScratch[4096];
std::atomic<int> scratchInstances;

void joinScratch(Gain&) { ++scratchInstances; }
void leaveScratch(Gain&) { --scratchInstances; }

bool computesInSharedScratch(Gain& module, int32_t offset, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) sharedScratch[i] = module.in[offset + i] * module.gain;
    if (scratchInstances.load() > 1) {
        std::this_thread::yield();
        for (int pass = 0; pass < kScratchPasses; ++pass)
            for (int32_t i = 0; i < frames; ++i) sharedScratch[i] = sharedScratch[i];
    }
    for (int32_t i = 0; i < frames; ++i) module.out[offset + i] = sharedScratch[i];
    return true;
}

// A clock the host does not control (it controls the millisecond clock the
// packs read), in seconds.
double secondsNow() {
#ifdef _WIN32
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

// Works for 2 ms at every call, more than a block of 64 frames lasts at 44.1 kHz.
bool takes2Milliseconds(Gain&, int32_t, int32_t) {
    const double until = secondsNow() + 0.002;
    while (secondsNow() < until) {
    }
    return false;
}

// Flushes the console's standard error (which holds nothing) at every call:
// quick, but a call of the C library's file functions.
bool flushesTheConsole(Gain&, int32_t, int32_t) {
    std::fflush(stderr);
    return false;
}

// Keeps the gain it computes with in a static of the thread, which it sets
// at DM_OPEN and at every change: instances on threads of their own, or one
// after the other, behave; two driven in turn on one thread compute with
// each other's gain, unless both are given the same changes.
thread_local float threadGain;
void setsTheThreadGain(Gain& module) { threadGain = module.gain; }
bool computesWithTheThreadGain(Gain& module, int32_t offset, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) module.out[offset + i] = module.in[offset + i] * threadGain;
    return true;
}

// Counts, for each thread, the DSP halves it made less those it closed, and
// throws out of DM_CLOSE on a thread where that count is 0: a half made on
// one thread and closed on another, as hosts do with their audio threads,
// lets an exception out into the host, after every sample it gave was right.
thread_local int halvesMadeHere;
void countsItsThreadsHalves(Gain&) { ++halvesMadeHere; }
void throwsWhenClosedOnAnotherThread(Gain& module) {
    if (halvesMadeHere > 0) {
        --halvesMadeHere;
        return;
    }
    delete &module;  // gone all the same, so that no leak checker sees another fault
    throw std::runtime_error("DM_CLOSE on a thread that made no more DSP halves than it closed");
}

// Moves its gain halfway to "GAIN" once every process call, however many
// frames the call has: cut a block into more calls, and the gain moves faster.
bool smoothsTheGainPerCall(Gain& module, int32_t offset, int32_t frames) {
    module.carried += (module.gain - module.carried) * 0.5f;
    for (int32_t i = 0; i < frames; ++i) module.out[offset + i] = module.in[offset + i] * module.carried;
    return true;
}

// ---- faults of the samples ----

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float notANumber(const Gain&, int32_t, float) { return kNaN; }
float rarelyNotANumber(const Gain& module, int32_t, float value) { return module.gain < -900.0f ? kNaN : value; }
float infiniteAtBlockSize1(const Gain& module, int32_t, float value) {
    return module.record.blockSize == 1 ? std::numeric_limits<float>::infinity() : value;
}
float notANumberPastTheBlockSize(const Gain& module, int32_t frame, float value) {
    return frame >= module.record.blockSize ? kNaN : value;
}
float notANumberBelow11025Hz(const Gain& module, int32_t, float value) {
    return module.record.sampleRate < 11025.0f ? kNaN : value;
}
float notANumberAtAFractionalRate(const Gain& module, int32_t, float value) {
    const float rate = module.record.sampleRate;
    return rate != static_cast<float>(static_cast<int32_t>(rate)) ? kNaN : value;
}
float dividesByADenormal(const Gain&, int32_t, float value) {
    static volatile float denormal = 1e-40f;
    return value * (denormal / denormal);
}

// ---- faults of the requests ----

void unknownStatus(const Gain&, int32_t& status, uint32_t&) { status = 7; }
void stampInThePastAbove96k(const Gain& module, int32_t&, uint32_t& stamp) {
    if (module.record.sampleRate > 96000.0f) --stamp;
}

void asksForNoPin(Gain& module) { module.call(HM_PIN_BUFFER, 99); }
void asksForNoPinAtTheCall(Gain& module, const ModuleEvent&) { asksForNoPin(module); }

// A pool of 80 slots, one taken at every DM_OPEN and never given back: the
// 81st open faults, which only the 100 rounds of dsp-lifecycle reach (a drive
// of the grid opens the half 60 times).
constexpr int kPoolSlots = 80;
int poolSlotsTaken;
void takesAPoolSlot(Gain& module) {
    if (++poolSlotsTaken > kPoolSlots) asksForNoPin(module);
}

// Schedules a call eight seconds ahead, which asks for the buffer of no pin
// when it is delivered: later than any drive but the scheduled calls' goes
// at 8 kHz, sooner than that one gives up.
void schedulesALateCall(Gain& module) {
    ModuleEvent late{};
    late.time_stamp =
        static_cast<uint32_t>(module.call(HM_SAMPLE_CLOCK)) + static_cast<uint32_t>(8 * module.record.sampleRate);
    late.eventType = EV_MEMBER_CALL;
    module.call(HM_QUEUE_EVENT, 0, 0, &late);
}

// The blocks a half keeps and never gives back while the pack is loaded, each
// holding the address of the one before; given back when it is unloaded, so
// that a leak checker at exit sees none, but more with every cycle until then.
struct KeptBlocks {
    void* last = nullptr;
    ~KeptBlocks() {
        while (last != nullptr) {
            void* before = *static_cast<void**>(last);
            std::free(last);
            last = before;
        }
    }
} keptBlocks;
void keep(size_t bytes) {
    auto* block = static_cast<void**>(std::malloc(bytes));
    *block = keptBlocks.last;
    keptBlocks.last = block;
}

// Keeps 64 KB at every DM_OPEN.
void keeps64KilobytesAtOpen(Gain&) { keep(64 * 1024); }

// At the delivery of a late call, schedules another one 0.1 s later, which
// asks for the buffer of no pin: only a drive that goes on after the first
// delivered call sees it.
void schedulesACallAtTheFirstDelivery(Gain& module) {
    ModuleEvent next{};
    next.time_stamp = static_cast<uint32_t>(module.call(HM_SAMPLE_CLOCK)) +
                      static_cast<uint32_t>(module.record.sampleRate / 10.0f);
    next.eventType = EV_MEMBER_CALL;
    next.intParam1 = 2;  // the second
    module.call(HM_QUEUE_EVENT, 0, 0, &next);
}
void faultsAtTheSecondCall(Gain& module, const ModuleEvent& call) {
    if (call.intParam1 == 2)
        asksForNoPin(module);
    else
        schedulesACallAtTheFirstDelivery(module);
}

// ---- faults of the GUI half ----

void writesNoPin(Panel& panel) { panel.call(GH_SET_PIN_VALUE, 99); }

// Counts the changes of all instances in one static and writes the count,
// every other change, so that the echo of its own write ends the chain.
void countsInAStatic(Panel& panel) {
    static int changes;
    if (++changes % 2 == 1) panel.call(GH_SET_PIN_VALUE, LEVEL, nullptr, static_cast<float>(changes));
}

// Sets LEVEL to this value after every outside change; a report of that
// value, which only a host echoing the module's own writes sends, it answers
// with a write to a pin that does not exist.
constexpr float kOwnLevel = 0.25f;
void answersItsOwnEcho(Panel& panel) {
    float level = 0.0f;
    panel.call(GH_GET_PIN_VALUE, LEVEL, &level);
    if (level == kOwnLevel)
        writesNoPin(panel);
    else
        panel.call(GH_SET_PIN_VALUE, LEVEL, nullptr, kOwnLevel);
}

void asksForTicksWith2(Panel& panel) { panel.call(GH_SET_TICKS, 2); }

// The GUI halves that live now, of every module of the pack.
int livePanels;

// Created while another GUI half lives, it starts by writing LEVEL; alone it does not.
void writesWhenNotAlone(Panel& panel) {
    if (livePanels > 1) panel.call(GH_SET_PIN_VALUE, LEVEL, nullptr, 0.5f);
}

// The millisecond clock as the pack's GUI halves read it.
uint32_t millisecondClock() {
#ifdef _WIN32
    return static_cast<uint32_t>(std::clock());
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
#endif
}

// Writes a pin that does not exist at a change once the clock reads 10^8 ms
// (28 hours) or more: a drive from a random start of the 32-bit clock sees it
// almost always, one from 0 never (its 300 steps move the clock 72 million ms
// at the most).
void faultsLateInTheClock(Panel& panel) {
    if (millisecondClock() >= 100000000u) writesNoPin(panel);
}

// Keeps 4 KB at every GM_INITIALISE.
void keeps4KilobytesAtInitialise(Panel&) { keep(4 * 1024); }

// ---- faults at unload ----

void crashAtUnload() { crash(2); }
void exit3AtUnload() { std::_Exit(3); }

constexpr FaultyModule kModules[] = {
    {.id = "fx_Good", .fault = "none: it behaves"},
    {.id = "fx_Crash", .fault = "crashes in every process call", .process = crashes},
    {.id = "fx_Hang", .fault = "never returns from a process call", .process = hangs},
    {.id = "fx_Allocate", .fault = "allocates heap memory in every process call", .process = allocates},
    {.id = "fx_NaN", .fault = "outputs NaN", .sample = notANumber},
    {.id = "fx_RareNaN", .fault = "outputs NaN only for a gain below -900, which only some random inputs find",
     .sample = rarelyNotANumber},
    {.id = "fx Spaced", .fault = "the catalogue id holds a space", .name = "fx_Spaced"},
    {.id = "fx_AnyKind", .fault = "makeModule makes a DSP half for any kind", .anyKind = true},
    {.id = "fx_BadDefault", .fault = "the default of the real pin \"GAIN\" is no number", .badDefault = true},
    {.id = "fx_SharedMember", .fault = "\"GAIN\" is bound to one variable for all instances", .sharedMember = true},
    {.id = "fx_NoGui", .fault = "makeModule makes no GUI half", .noGui = true},
    {.id = "fx_OpenFault", .fault = "DM_OPEN asks for the buffer of a pin that does not exist", .opened = asksForNoPin},
    {.id = "fx_BadStatus", .fault = "reports the unknown status 7", .report = unknownStatus},
    {.id = "fx_Insomniac", .fault = "never asks to sleep", .insomniac = true},
    {.id = "fx_TicksLeftOn", .fault = "the GUI half switches ticks on and never off", .ticksOn = true,
     .ticksLeftOn = true},
    {.id = "fx_BadGuiWrite", .fault = "the GUI half writes a GUI pin that does not exist", .changed = writesNoPin},
    {.id = "fx_UnloadCrash", .fault = "behaves, but the pack then crashes in a static destructor",
     .atUnload = crashAtUnload},
    {.id = "fx_Infinite", .fault = "told a block size of 1, outputs +infinity (never NaN)",
     .sample = infiniteAtBlockSize1},
    {.id = "fx_Oversized", .fault = "outputs NaN past the announced block size of a call",
     .sample = notANumberPastTheBlockSize},
    {.id = "fx_PastStamp", .fault = "above 96 kHz stamps its statuses one sample before the event",
     .report = stampInThePastAbove96k},
    {.id = "fx_PoolOf80", .fault = "takes a slot of a pool of 80 at every DM_OPEN and never gives it back",
     .opened = takesAPoolSlot},
    {.id = "fx_EchoFault", .fault = "the GUI half answers a report of its own write with a write to no pin",
     .changed = answersItsOwnEcho},
    {.id = "fx_TickFault", .fault = "the GUI half asks for ticks with 2 on every tick", .ticksOn = true,
     .tick = asksForTicksWith2},
    {.id = "fx_UnloadExit", .fault = "behaves, but the pack's static destructor ends the process with status 3",
     .atUnload = exit3AtUnload},
    {.id = "fx_StaticPanel",
     .fault = "the GUI half counts the changes of all instances in one static and writes the count",
     .changed = countsInAStatic},
    {.id = "fx_SharedScratch", .fault = "the DSP half computes each block in one buffer for all instances",
     .created = joinScratch, .closed = leaveScratch, .process = computesInSharedScratch},
    {.id = "fx_FlushLeftOn", .fault = "every process call sets flush-to-zero and leaves it set",
     .process = setsFlushToZero},
    {.id = "fx_DenormalDivisor",
     .fault = "scales by a denormal divided by itself, which denormals-are-zero makes NaN",
     .sample = dividesByADenormal},
    {.id = "fx_LateCallFault",
     .fault = "at DM_OPEN schedules a call eight seconds ahead, which asks for the buffer of no pin",
     .opened = schedulesALateCall, .memberCall = asksForNoPinAtTheCall},
    {.id = "fx_AlignedStack", .fault = "crashes in a process call entered with the stack off its 16-byte alignment",
     .process = requiresAlignedStack},
    {.id = "fx_NaNAt8k", .fault = "outputs NaN at sample rates below 11025 Hz", .sample = notANumberBelow11025Hz},
    {.id = "fx_NaNAtFraction", .fault = "outputs NaN at a sample rate that is not a whole number",
     .sample = notANumberAtAFractionalRate},
    {.id = "fx_Slow", .fault = "spends 2 ms in every process call", .process = takes2Milliseconds},
    {.id = "fx_SystemCall", .fault = "flushes standard error in every process call", .process = flushesTheConsole},
    {.id = "fx_DspLeak", .fault = "the DSP half keeps 64 KB at every DM_OPEN", .opened = keeps64KilobytesAtOpen},
    {.id = "fx_GuiLeak", .fault = "the GUI half keeps 4 KB at every GM_INITIALISE",
     .initialised = keeps4KilobytesAtInitialise},
    {.id = "fx_X87Left", .fault = "every process call sets the x87 precision to 24 bits and leaves it so",
     .process = setsX87Precision},
    {.id = "fx_SecondCallFault",
     .fault = "at DM_OPEN schedules a call eight seconds ahead, which schedules one 0.1 s later, which asks for the "
              "buffer of no pin",
     .opened = schedulesALateCall, .memberCall = faultsAtTheSecondCall},
    {.id = "fx_SecondPanel", .fault = "the GUI half created while another lives starts with a write of LEVEL",
     .initialised = writesWhenNotAlone},
    {.id = "fx_LateClock", .fault = "the GUI half writes a pin that does not exist at changes once the clock reads 28 hours",
     .changed = faultsLateInTheClock},
    {.id = "fx_ThreadGain", .fault = "the DSP half computes with a gain kept in a static of the thread",
     .opened = setsTheThreadGain, .process = computesWithTheThreadGain, .pinChanged = setsTheThreadGain},
    {.id = "fx_LateSleeper", .fault = "none: it asks to sleep only from the third idle process call on",
     .idleCallsAwake = 2},
    {.id = "fx_PerCallSmoothing",
     .fault = "moves its gain halfway to \"GAIN\" at every process call, so its output depends on how blocks are cut",
     .process = smoothsTheGainPerCall},
    {.id = "fx_ThrowsAtCloseElsewhere",
     .fault = "throws out of DM_CLOSE on a thread that made no more DSP halves than it closed",
     .created = countsItsThreadsHalves, .closed = throwsWhenClosedOnAnotherThread},
};
constexpr uint32_t kModuleCount = static_cast<uint32_t>(std::size(kModules));

float sharedGain;

// Run when the pack is unloaded (or the process ends), once a module with such a fault made a half.
void (*unloadFault)() = nullptr;
struct FaultAtUnload {
    ~FaultAtUnload() {
        if (unloadFault != nullptr) unloadFault();
    }
} faultAtUnload;

// [audio thread]
void TQ_CDECL process(void* owner, int32_t offset, int32_t frames) {
    auto* module = static_cast<Gain*>(owner);
    const FaultyModule& fault = *module->fault;
    const bool written = fault.process != nullptr && fault.process(*module, offset, frames);
    for (int32_t i = 0; i < frames && !written; ++i) {
        const float value = module->in[offset + i] * module->gain;
        module->out[offset + i] = fault.sample != nullptr ? fault.sample(*module, i, value) : value;
    }
    if (!module->streaming && !fault.insomniac && ++module->idleCalls > fault.idleCallsAwake) module->call(HM_SLEEP);
}

// [audio thread]
void TQ_CDECL event(void* owner, ModuleEvent* event) {
    auto* module = static_cast<Gain*>(owner);
    const FaultyModule& fault = *module->fault;
    if (event->eventType == EV_MEMBER_CALL && fault.memberCall != nullptr) fault.memberCall(*module, *event);
    if (event->eventType != EV_PIN_STATUS) return;
    if (fault.pinChanged != nullptr) fault.pinChanged(*module);
    if (event->ptrParam == IN) {
        module->streaming = event->intParam1 == PS_STREAMING;
        module->idleCalls = 0;
    }
    int32_t status = module->streaming ? PS_STREAMING : PS_ONE_SHOT;
    uint32_t stamp = event->time_stamp;
    if (fault.report != nullptr) fault.report(*module, status, stamp);
    module->call(HM_PIN_STATUS, OUT, status, reinterpret_cast<void*>(static_cast<uintptr_t>(stamp)));
}

void* memberOf(Gain* module, int index) {
    switch (index) {
        case IN: return &module->in;
        case OUT: return &module->out;
        case GAIN: return module->fault->sharedMember ? &sharedGain : &module->gain;
    }
    return nullptr;
}

int32_t TQ_CDECL dispatch(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    auto* module = static_cast<Gain*>(static_cast<DspPlugRecord*>(record)->owner);
    const FaultyModule& fault = *module->fault;
    switch (opcode) {
        case DM_OPEN:
            if (fault.opened != nullptr) fault.opened(*module);
            return 0;
        case DM_CLOSE:
            if (fault.closed != nullptr) fault.closed(*module);
            delete module;
            return 1;
        case DM_SET_SAMPLE_RATE: module->record.sampleRate = floatValue; return 0;
        case DM_SET_BLOCK_SIZE: module->record.blockSize = value; return 0;
        case DM_PIN_PROPERTIES: {
            if (index < 0 || index >= PINS) return 0;
            static constexpr const char* kNames[PINS] = {"IN", "OUT", "GAIN", "LEVEL"};
            auto* props = static_cast<SEPinProperties*>(ptr);
            props->direction = index == OUT ? DR_OUT : DR_IN;
            props->datatype = index == IN || index == OUT ? DT_FSAMPLE : DT_REAL;
            props->name = kNames[index];
            props->defaultValue = index != GAIN ? nullptr : fault.badDefault ? "one" : "1";
            props->flags = index == LEVEL ? IO_UI_COMMUNICATION : 0;
            props->variableAddress = memberOf(module, index);
            return 1;
        }
    }
    return 0;
}

// [ui thread] A passive GUI half: ticks off from the start to the end (unless a fault switches them on).
int32_t TQ_CDECL panelDispatch(void* record, int32_t opcode, int32_t, int32_t, void*, float) {
    auto* panel = static_cast<Panel*>(static_cast<GuiPlugRecord*>(record)->owner);
    const FaultyModule& fault = *panel->fault;
    switch (opcode) {
        case GM_INITIALISE:
            panel->call(GH_SET_TICKS, fault.ticksOn ? 1 : 0);
            if (fault.initialised != nullptr) fault.initialised(*panel);
            return 0;
        case GM_PIN_VALUE_CHANGED:
            if (fault.changed != nullptr) fault.changed(*panel);
            return 0;
        case GM_CLOSE:
            if (!fault.ticksLeftOn) panel->call(GH_SET_TICKS, 0);
            --livePanels;
            delete panel;
            return 1;
        case GM_TICK:
            if (fault.tick != nullptr) fault.tick(*panel);
            return 1;
    }
    return 0;
}

void* makeGain(const FaultyModule& fault, HostCallback host, void* cookie) {
    auto* module = new Gain{};
    module->host = host;
    module->fault = &fault;
    if (fault.created != nullptr) fault.created(*module);
    module->record = DspPlugRecord{DSP_RECORD_MAGIC, 1, cookie, module, 0, &dispatch, &process, &event,
                                   {0, 0, 0, 0}, 44100.0f, 1024};
    return &module->record;
}

}  // namespace

FIXTURE_EXPORT int32_t TQ_CDECL getModuleProperties(uint32_t index, ModuleProperties* properties) {
#ifdef FAULTY_CATALOGUE
    crash(static_cast<int>(index));
#endif
    if (index >= kModuleCount) return 0;
    const FaultyModule& module = kModules[index];
    properties->name = module.name != nullptr ? module.name : module.id;
    properties->id = module.id;
    properties->about = "validate fixture";
    properties->flags1 = MODULE_FLAGS1;
    properties->flags2 = MODULE_FLAGS2;
    properties->sdkVersion = SDK_VERSION;
    return 1;
}

FIXTURE_EXPORT void* TQ_CDECL makeModule(uint32_t index, int32_t kind, HostCallback host, void* cookie) {
    if (index >= kModuleCount) return nullptr;
#ifdef HEALTHY_TWIN
    const FaultyModule& fault = kModules[0];
#else
    const FaultyModule& fault = kModules[index];
#endif
    if (fault.atUnload != nullptr) unloadFault = fault.atUnload;
    if (kind == MODULE_KIND_DSP || (fault.anyKind && kind != MODULE_KIND_GUI)) return makeGain(fault, host, cookie);
    if (kind == MODULE_KIND_GUI && !fault.noGui) {
        auto* panel = new Panel{};
        ++livePanels;
        panel->host = host;
        panel->fault = &fault;
        panel->record = GuiPlugRecord{GUI_RECORD_MAGIC, 1, &panelDispatch, cookie, panel, {0, 0, 0, 0, 0}};
        return &panel->record;
    }
    return nullptr;
}
