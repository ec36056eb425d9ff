// A pack for the tests of `tqhost validate`: copies of one small gain module
// written straight on the protocol ("IN" × "GAIN" → "OUT", and a GUI pin
// "LEVEL"), of which one behaves and each other carries one fault that one
// check of the battery is there to find: a crash, a hang, a heap allocation
// or NaN output in the process function (also NaN only for a rare gain,
// below -900, which only some random inputs find), and faults of the
// catalogue, the pin table, the lifecycle, statuses, sleep and the GUI half;
// once a half of fx_UnloadCrash was made, the pack crashes while it is unloaded.
// The modules after fx_UnloadCrash each break one promise of the battery
// where only the check that makes it looks: an infinite output, a fault only
// on calls larger than the announced block size, a status stamped in the past,
// a fault on the 57th open, a fault only when the host echoes the GUI half's
// own writes, one only on ticks, and a plain exit status 3 at unload. The
// last ones break what real hosts do: a GUI half that keeps its state in a
// static, a DSP half that computes into a shared buffer, one that leaves
// flush-to-zero set, one that divides by a denormal, one whose call
// scheduled a second ahead faults when it is delivered, and one that needs
// the stack aligned to 16 bytes at every call.
// Built with FAULTY_CATALOGUE, getModuleProperties itself crashes.
#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

#include "se_sdk2/protocol.h"
#include "tests/host_fixture/fixture_export.h"

namespace {

enum Fault {
    NONE, CRASH, HANG, ALLOCATE, NOT_A_NUMBER, RARE_NOT_A_NUMBER,
    SPACED_ID,       // the catalogue id holds a space
    ANY_KIND,        // makeModule makes a DSP half for any kind
    BAD_DEFAULT,     // the default of the real pin "GAIN" is no number
    SHARED_MEMBER,   // "GAIN" is bound to one variable for all instances
    NO_GUI,          // makeModule makes no GUI half
    OPEN_FAULT,      // DM_OPEN asks for the buffer of a pin that does not exist
    BAD_STATUS,      // reports the unknown status 7
    INSOMNIAC,       // never asks to sleep
    TICKS_LEFT_ON,   // the GUI half switches ticks on and never off
    BAD_GUI_WRITE,   // the GUI half writes a GUI pin that does not exist
    UNLOAD_CRASH,    // behaves, but the pack then crashes in a static destructor
    INFINITE,        // told a block size of 1, outputs +infinity (never NaN)
    OVERSIZED,       // outputs NaN past the announced block size of a call
    PAST_STAMP,      // above 96 kHz stamps its statuses one sample before the event
    POOL_OF_56,      // takes a slot of a pool of 56 at every DM_OPEN and never gives it back
    ECHO_FAULT,      // the GUI half answers a report of its own write with a write to no pin
    TICK_FAULT,      // the GUI half asks for ticks with 2 on every tick
    UNLOAD_EXIT,     // behaves, but the pack's static destructor ends the process with status 3
    STATIC_PANEL,    // the GUI half counts the changes of all instances in one static and writes the count
    SHARED_SCRATCH,  // the DSP half computes each block in one buffer for all instances
    FLUSH_LEFT_ON,   // every process call sets flush-to-zero and leaves it set
    DENORMAL_DIVISOR,  // scales by a denormal divided by itself, which denormals-are-zero makes NaN
    LATE_CALL_FAULT,   // at DM_OPEN schedules a call a second ahead, which asks for the buffer of no pin
    ALIGNED_STACK,     // crashes in a process call entered with the stack off its 16-byte alignment
    FAULTS
};

constexpr const char* kIds[FAULTS] = {
    "fx_Good", "fx_Crash", "fx_Hang", "fx_Allocate", "fx_NaN", "fx_RareNaN", "fx Spaced", "fx_AnyKind",
    "fx_BadDefault", "fx_SharedMember", "fx_NoGui", "fx_OpenFault", "fx_BadStatus", "fx_Insomniac",
    "fx_TicksLeftOn", "fx_BadGuiWrite", "fx_UnloadCrash", "fx_Infinite", "fx_Oversized", "fx_PastStamp",
    "fx_PoolOf56", "fx_EchoFault", "fx_TickFault", "fx_UnloadExit", "fx_StaticPanel", "fx_SharedScratch",
    "fx_FlushLeftOn", "fx_DenormalDivisor", "fx_LateCallFault", "fx_AlignedStack"};

enum Pin { IN, OUT, GAIN, LEVEL, PINS };  // LEVEL is a GUI pin only: not a DSP pin

float sharedGain;

void crash(int value) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = value;
}

// Destroyed when the pack is unloaded (or the process ends); faults there once armed.
Fault unloadFault = NONE;
struct FaultAtUnload {
    ~FaultAtUnload() {
        if (unloadFault == UNLOAD_CRASH) crash(2);
        if (unloadFault == UNLOAD_EXIT) std::_Exit(3);
    }
} faultAtUnload;

// The slots POOL_OF_56 has taken since the pack was loaded.
constexpr int kPoolSlots = 56;
int poolSlotsTaken;

struct Gain {
    DspPlugRecord record;
    HostCallback host;
    Fault fault;
    float* in;
    float* out;
    float gain;
    bool streaming;

    int32_t call(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr) {
        return host(&record, opcode, index, value, ptr, 0.0f);
    }
};

// SHARED_SCRATCH's buffer, and how often it goes over it: long enough for
// the calls of instances on other threads to overlap. It also gives up its
// time slice in the middle, so that they overlap on one core as well. Both
// only while more than one such instance lives: alone, it is as quick as
// the others, so the checks that drive one instance long stay quick on a
// loaded machine.
constexpr int kScratchPasses = 200;
volatile float sharedScratch[4096];
std::atomic<int> scratchInstances;

// The sample a module writes for frame `frame` of a call, `value` when it behaves.
float output(const Gain& module, int32_t frame, float value) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static volatile float denormal = 1e-40f;
    switch (module.fault) {
        case DENORMAL_DIVISOR: return value * (denormal / denormal);
        case NOT_A_NUMBER: return nan;
        case RARE_NOT_A_NUMBER: return module.gain < -900.0f ? nan : value;
        case INFINITE: return module.record.blockSize == 1 ? std::numeric_limits<float>::infinity() : value;
        case OVERSIZED: return frame >= module.record.blockSize ? nan : value;
        default: return value;
    }
}

// Stands for code built for a 16-byte aligned stack, such as a vector spill
// with movaps: entered with the stack aligned (4 bytes below a 16-byte
// boundary), its frame pointer is 8 bytes past one.
__attribute__((noinline)) void requireAlignedStack() {
    if ((reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & 15) != 8) crash(4);
}

// [audio thread]
void TQ_CDECL process(void* owner, int32_t offset, int32_t frames) {
    auto* module = static_cast<Gain*>(owner);
    switch (module->fault) {
        case CRASH: crash(1); break;
        case HANG: {
            volatile bool forever = true;
            while (forever) {
            }
            break;
        }
        case ALLOCATE: {
            void* volatile block = std::malloc(64);
            std::free(block);
            break;
        }
        case ALIGNED_STACK: requireAlignedStack(); break;
        case FLUSH_LEFT_ON: {
            uint32_t mxcsr;
            asm volatile("stmxcsr %0" : "=m"(mxcsr));
            mxcsr |= 0x8000;
            asm volatile("ldmxcsr %0" : : "m"(mxcsr));
            break;
        }
        case SHARED_SCRATCH:
            for (int32_t i = 0; i < frames; ++i) sharedScratch[i] = module->in[offset + i] * module->gain;
            if (scratchInstances.load() > 1) {
                std::this_thread::yield();
                for (int pass = 0; pass < kScratchPasses; ++pass)
                    for (int32_t i = 0; i < frames; ++i) sharedScratch[i] = sharedScratch[i];
            }
            for (int32_t i = 0; i < frames; ++i) module->out[offset + i] = sharedScratch[i];
            break;
        default: break;
    }
    for (int32_t i = 0; i < frames && module->fault != SHARED_SCRATCH; ++i)
        module->out[offset + i] = output(*module, i, module->in[offset + i] * module->gain);
    if (!module->streaming && module->fault != INSOMNIAC) module->call(HM_SLEEP);
}

// [audio thread]
void TQ_CDECL event(void* owner, ModuleEvent* event) {
    auto* module = static_cast<Gain*>(owner);
    if (event->eventType == EV_MEMBER_CALL && module->fault == LATE_CALL_FAULT) module->call(HM_PIN_BUFFER, 99);
    if (event->eventType != EV_PIN_STATUS) return;
    if (event->ptrParam == IN) module->streaming = event->intParam1 == PS_STREAMING;
    const int32_t status = module->fault == BAD_STATUS ? 7 : module->streaming ? PS_STREAMING : PS_ONE_SHOT;
    const bool early = module->fault == PAST_STAMP && module->record.sampleRate > 96000.0f;
    const uint32_t stamp = event->time_stamp - (early ? 1 : 0);
    module->call(HM_PIN_STATUS, OUT, status, reinterpret_cast<void*>(static_cast<uintptr_t>(stamp)));
}

void* memberOf(Gain* module, int index) {
    switch (index) {
        case IN: return &module->in;
        case OUT: return &module->out;
        case GAIN: return module->fault == SHARED_MEMBER ? &sharedGain : &module->gain;
    }
    return nullptr;
}

int32_t TQ_CDECL dispatch(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    auto* module = static_cast<Gain*>(static_cast<DspPlugRecord*>(record)->owner);
    switch (opcode) {
        case DM_OPEN:
            if (module->fault == OPEN_FAULT || (module->fault == POOL_OF_56 && ++poolSlotsTaken > kPoolSlots))
                module->call(HM_PIN_BUFFER, 99);
            if (module->fault == LATE_CALL_FAULT) {
                ModuleEvent late{};
                late.time_stamp = static_cast<uint32_t>(module->call(HM_SAMPLE_CLOCK)) +
                                  static_cast<uint32_t>(module->record.sampleRate);
                late.eventType = EV_MEMBER_CALL;
                module->call(HM_QUEUE_EVENT, 0, 0, &late);
            }
            return 0;
        case DM_CLOSE:
            if (module->fault == SHARED_SCRATCH) --scratchInstances;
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
            props->defaultValue = index != GAIN ? nullptr : module->fault == BAD_DEFAULT ? "one" : "1";
            props->flags = index == LEVEL ? IO_UI_COMMUNICATION : 0;
            props->variableAddress = memberOf(module, index);
            return 1;
        }
    }
    return 0;
}

struct Panel {
    GuiPlugRecord record;
    HostCallback host;
    Fault fault;

    int32_t call(int32_t opcode, int32_t index = 0, void* ptr = nullptr, float floatValue = 0.0f) {
        return host(&record, opcode, index, 0, ptr, floatValue);
    }
};

// ECHO_FAULT sets LEVEL to this value after every outside change; a report
// of that value, which only a host echoing the module's own writes sends, it
// answers with a write to a pin that does not exist.
constexpr float kOwnLevel = 0.25f;

void answerChange(Panel& panel) {
    float level = 0.0f;
    panel.call(GH_GET_PIN_VALUE, LEVEL, &level);
    if (level == kOwnLevel)
        panel.call(GH_SET_PIN_VALUE, 99);
    else
        panel.call(GH_SET_PIN_VALUE, LEVEL, nullptr, kOwnLevel);
}

// [ui thread] A passive GUI half: ticks off from the start to the end (on for TICK_FAULT).
int32_t TQ_CDECL panelDispatch(void* record, int32_t opcode, int32_t, int32_t, void*, float) {
    auto* panel = static_cast<Panel*>(static_cast<GuiPlugRecord*>(record)->owner);
    switch (opcode) {
        case GM_INITIALISE:
            panel->call(GH_SET_TICKS, panel->fault == TICKS_LEFT_ON || panel->fault == TICK_FAULT ? 1 : 0);
            return 0;
        case GM_PIN_VALUE_CHANGED:
            if (panel->fault == BAD_GUI_WRITE) panel->call(GH_SET_PIN_VALUE, 99);
            if (panel->fault == STATIC_PANEL) {
                // Every other change, so that the echo of its own write ends the chain.
                static int changes;
                if (++changes % 2 == 1) panel->call(GH_SET_PIN_VALUE, LEVEL, nullptr, static_cast<float>(changes));
            }
            if (panel->fault == ECHO_FAULT) answerChange(*panel);
            return 0;
        case GM_CLOSE:
            if (panel->fault != TICKS_LEFT_ON) panel->call(GH_SET_TICKS, 0);
            delete panel;
            return 1;
        case GM_TICK:
            if (panel->fault == TICK_FAULT) panel->call(GH_SET_TICKS, 2);
            return 1;
    }
    return 0;
}

void* makeGain(Fault fault, HostCallback host, void* cookie) {
    auto* module = new Gain{};
    module->host = host;
    module->fault = fault;
    if (fault == SHARED_SCRATCH) ++scratchInstances;
    module->record = DspPlugRecord{DSP_RECORD_MAGIC, 1, cookie, module, 0, &dispatch, &process, &event,
                                   {0, 0, 0, 0}, 44100.0f, 1024};
    return &module->record;
}

}  // namespace

FIXTURE_EXPORT int32_t TQ_CDECL getModuleProperties(uint32_t index, ModuleProperties* properties) {
#ifdef FAULTY_CATALOGUE
    crash(static_cast<int>(index));
#endif
    if (index >= FAULTS) return 0;
    properties->name = index == SPACED_ID ? "fx_Spaced" : kIds[index];
    properties->id = kIds[index];
    properties->about = "validate fixture";
    properties->flags1 = MODULE_FLAGS1;
    properties->flags2 = MODULE_FLAGS2;
    properties->sdkVersion = SDK_VERSION;
    return 1;
}

FIXTURE_EXPORT void* TQ_CDECL makeModule(uint32_t index, int32_t kind, HostCallback host, void* cookie) {
    if (index >= FAULTS) return nullptr;
    const auto fault = static_cast<Fault>(index);
    if (fault == UNLOAD_CRASH || fault == UNLOAD_EXIT) unloadFault = fault;
    if (kind == MODULE_KIND_DSP || (fault == ANY_KIND && kind != MODULE_KIND_GUI)) return makeGain(fault, host, cookie);
    if (kind == MODULE_KIND_GUI && fault != NO_GUI) {
        auto* panel = new Panel{};
        panel->host = host;
        panel->fault = fault;
        panel->record = GuiPlugRecord{GUI_RECORD_MAGIC, 1, &panelDispatch, cookie, panel, {0, 0, 0, 0, 0}};
        return &panel->record;
    }
    return nullptr;
}
