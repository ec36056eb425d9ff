// A pack for the tests of `tqhost validate`: six copies of one small gain
// module written straight on the protocol ("IN" × "GAIN" → "OUT"), of which
// one behaves and five carry one fault each in their process function: a
// crash, a hang, a heap allocation, NaN output, and NaN output only for a
// rare gain (below -900), which only some random inputs find. Built with
// FAULTY_CATALOGUE, getModuleProperties itself crashes.
#include <cstdlib>
#include <limits>

#include "se_sdk2/protocol.h"
#include "tests/host_fixture/fixture_export.h"

namespace {

enum Fault { NONE, CRASH, HANG, ALLOCATE, NOT_A_NUMBER, RARE_NOT_A_NUMBER, FAULTS };

constexpr const char* kIds[FAULTS] = {"fx_Good", "fx_Crash", "fx_Hang", "fx_Allocate", "fx_NaN", "fx_RareNaN"};

enum Pin { IN, OUT, GAIN, PINS };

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

// [audio thread]
void TQ_CDECL process(void* owner, int32_t offset, int32_t frames) {
    auto* module = static_cast<Gain*>(owner);
    switch (module->fault) {
        case CRASH: {
            volatile int* volatile nowhere = nullptr;
            *nowhere = 1;
            break;
        }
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
        default: break;
    }
    const bool broken = module->fault == NOT_A_NUMBER || (module->fault == RARE_NOT_A_NUMBER && module->gain < -900.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t i = offset; i < offset + frames; ++i) module->out[i] = broken ? nan : module->in[i] * module->gain;
    if (!module->streaming) module->call(HM_SLEEP);
}

// [audio thread]
void TQ_CDECL event(void* owner, ModuleEvent* event) {
    auto* module = static_cast<Gain*>(owner);
    if (event->eventType != EV_PIN_STATUS) return;
    if (event->ptrParam == IN) module->streaming = event->intParam1 == PS_STREAMING;
    module->call(HM_PIN_STATUS, OUT, module->streaming ? PS_STREAMING : PS_ONE_SHOT,
                 reinterpret_cast<void*>(static_cast<uintptr_t>(event->time_stamp)));
}

int32_t TQ_CDECL dispatch(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float) {
    auto* module = static_cast<Gain*>(static_cast<DspPlugRecord*>(record)->owner);
    switch (opcode) {
        case DM_CLOSE: delete module; return 1;
        case DM_SET_BLOCK_SIZE: module->record.blockSize = value; return 0;
        case DM_PIN_PROPERTIES: {
            if (index < 0 || index >= PINS) return 0;
            auto* props = static_cast<SEPinProperties*>(ptr);
            props->direction = index == OUT ? DR_OUT : DR_IN;
            props->datatype = index == GAIN ? DT_REAL : DT_FSAMPLE;
            props->name = index == IN ? "IN" : index == OUT ? "OUT" : "GAIN";
            props->defaultValue = index == GAIN ? "1" : nullptr;
            props->variableAddress = index == IN ? static_cast<void*>(&module->in)
                                     : index == OUT ? static_cast<void*>(&module->out)
                                                    : static_cast<void*>(&module->gain);
            return 1;
        }
    }
    return 0;
}

struct Panel {
    GuiPlugRecord record;
    HostCallback host;
};

// [ui thread] A passive GUI half: ticks off from the start to the end.
int32_t TQ_CDECL panelDispatch(void* record, int32_t opcode, int32_t, int32_t, void*, float) {
    auto* panel = static_cast<Panel*>(static_cast<GuiPlugRecord*>(record)->owner);
    switch (opcode) {
        case GM_INITIALISE: panel->host(record, GH_SET_TICKS, 0, 0, nullptr, 0.0f); return 0;
        case GM_CLOSE:
            panel->host(record, GH_SET_TICKS, 0, 0, nullptr, 0.0f);
            delete panel;
            return 1;
        case GM_TICK: return 1;
    }
    return 0;
}

}  // namespace

FIXTURE_EXPORT int32_t TQ_CDECL getModuleProperties(uint32_t index, ModuleProperties* properties) {
#ifdef FAULTY_CATALOGUE
    volatile int* volatile nowhere = nullptr;
    *nowhere = static_cast<int>(index);
#endif
    if (index >= FAULTS) return 0;
    properties->name = kIds[index];
    properties->id = kIds[index];
    properties->about = "validate fixture";
    properties->flags1 = MODULE_FLAGS1;
    properties->flags2 = MODULE_FLAGS2;
    properties->sdkVersion = SDK_VERSION;
    return 1;
}

FIXTURE_EXPORT void* TQ_CDECL makeModule(uint32_t index, int32_t kind, HostCallback host, void* cookie) {
    if (index >= FAULTS) return nullptr;
    if (kind == MODULE_KIND_DSP) {
        auto* module = new Gain{};
        module->host = host;
        module->fault = static_cast<Fault>(index);
        module->record = DspPlugRecord{DSP_RECORD_MAGIC, 1, cookie, module, 0, &dispatch, &process, &event,
                                       {0, 0, 0, 0}, 44100.0f, 1024};
        return &module->record;
    }
    if (kind == MODULE_KIND_GUI) {
        auto* panel = new Panel{};
        panel->host = host;
        panel->record = GuiPlugRecord{GUI_RECORD_MAGIC, 1, &panelDispatch, cookie, panel, {0, 0, 0, 0, 0}};
        return &panel->record;
    }
    return nullptr;
}
