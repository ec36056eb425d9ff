// The pack's two exports and its fixed table of modules. The row index is the
// only key between what getModuleProperties reports and what makeModule
// creates. Each row takes its strings from the module's descriptor, in the
// order of modules/module_list.h, and pairs them with the module's halves.
#include <cstdint>
#include <iterator>
#include <new>
#include <string_view>

#include "modules/countdown.h"
#include "modules/float_scaler.h"
#include "modules/floats_text.h"
#include "modules/four_point_shaper.h"
#include "modules/gui_wet_dry.h"
#include "modules/labels/bool_label.h"
#include "modules/labels/float_label.h"
#include "modules/labels/float_label2.h"
#include "modules/magnet.h"
#include "modules/module_list.h"
#include "modules/peak_hold.h"
#include "modules/pulse_generator.h"
#include "modules/string_concat.h"
#include "modules/text_pass.h"
#include "modules/text_to_floats.h"
#include "modules/text_to_volts.h"
#include "se_sdk2/protocol.h"

#if defined(_WIN32)
#define TQ_EXPORT extern "C" __declspec(dllexport)
#else
#define TQ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using Factory = void* (*)(HostCallback, void*) noexcept;

// Each instantiation wraps one class's constructor in a plain function that fits Factory, so the
// table can hold it. A failed allocation gives null, but the function is noexcept, so a
// constructor that throws ends the process.
template <class Half>
void* create(HostCallback hostCallback, void* hostCookie) noexcept {
    auto* half = new (std::nothrow) Half(hostCallback, hostCookie);
    // The caller gets the address of the half's record, not of the half itself, and must cast it
    // to the record type of the kind it asked for.
    return half != nullptr ? static_cast<void*>(half->record()) : nullptr;
}

struct CatalogueRow {
    // The three texts point at string literals, so they can be handed to the caller without a copy
    // and last as long as the pack is loaded.
    const char* name;
    const char* id;
    const char* about;
    Factory makeDsp;
    Factory makeGui;
};

// Read at compile time: the row holds copies of the descriptor's pointers, so
// the descriptor itself, and its reference text, never reach the library.
template <class Dsp, class Gui>
constexpr CatalogueRow row(const ModuleDescriptor& module) {
    return {module.name, module.id, module.about, &create<Dsp>, &create<Gui>};
}

constexpr CatalogueRow kCatalogue[] = {
    /*  0 */ row<DSP_tq_4Shaping, GUI_tq_4Shaping>(kFourPointShaper),
    /*  1 */ row<DSP_tq_StrConcat, GUI_tq_StrConcat>(kStringConcat),
    /*  2 */ row<DSP_tq_PeakHold, GUI_tq_PeakHold>(kPeakHold),
    /*  3 */ row<DSP_tq_FloatLabel, GUI_tq_FloatLabel>(kFloatLabel),
    /*  4 */ row<DSP_tq_DSPTeP2Fl, GUI_tq_DSPTeP2Fl>(kTextToFloats),
    /*  5 */ row<DSP_tq_BoolLabel, GUI_tq_BoolLabel>(kBoolLabel),
    /*  6 */ row<DSP_tq_FloatLabel2, GUI_tq_FloatLabel2>(kFloatLabel2),
    /*  7 */ row<DSP_tq_DSPTeP2V, GUI_tq_DSPTeP2V>(kTextToVolts),
    /*  8 */ row<DSP_tq_GUIFl2TeP, GUI_tq_GUIFl2TeP>(kFloatsText),
    /*  9 */ row<DSP_tq_Choke3, GUI_tq_Choke3>(kPulseGenerator),
    /* 10 */ row<DSP_tq_TextPass2, GUI_tq_TextPass2>(kTextPass),
    /* 11 */ row<DSP_tq_GStop, GUI_tq_GStop>(kStopTimer),
    /* 12 */ row<DSP_tq_Magnet, GUI_tq_Magnet>(kMagnet),
    /* 13 */ row<DSP_tq_GuiWetDry2, GUI_tq_GuiWetDry2>(kGuiWetDry),
    /* 14 */ row<DSP_tq_DSPFloatScaler, GUI_tq_DSPFloatScaler>(kFloatScaler),
    /* 15 */ row<DSP_tq_Lock, GUI_tq_Lock>(kCountdownLock),
};

constexpr uint32_t kModuleCount = std::size(kCatalogue);

// Row i is the module of descriptor i, so that what the host reads and what
// the reference and the tests expect are the same modules in the same order.
constexpr bool followsTheModuleList() {
    if (std::size(kCatalogue) != std::size(kModules)) return false;
    for (uint32_t i = 0; i < kModuleCount; ++i)
        if (std::string_view(kCatalogue[i].id) != kModules[i]->id) return false;
    return true;
}
static_assert(followsTheModuleList(), "the catalogue's rows and modules/module_list.h differ");

}  // namespace

TQ_EXPORT int32_t TQ_CDECL getModuleProperties(uint32_t index, ModuleProperties* properties) noexcept {
    // Written before the range check, so a call with index 16 returns 0 yet still reports the
    // version. The pointer must therefore be valid for any index.
    properties->sdkVersion = SDK_VERSION;
    if (index >= kModuleCount) return 0;
    const CatalogueRow& entry = kCatalogue[index];
    properties->name = entry.name;
    properties->id = entry.id;
    properties->about = entry.about;
    properties->flags1 = MODULE_FLAGS1;
    properties->flags2 = MODULE_FLAGS2;
    return 1;
}

TQ_EXPORT void* TQ_CDECL makeModule(uint32_t index, int32_t kind, HostCallback hostCallback,
                                    void* hostCookie) noexcept {
    if (index >= kModuleCount) return nullptr;
    const CatalogueRow& entry = kCatalogue[index];
    // A kind that is neither DSP nor GUI selects null, which ends in a null result just as an
    // index out of range does.
    const Factory factory = kind == MODULE_KIND_DSP   ? entry.makeDsp
                            : kind == MODULE_KIND_GUI ? entry.makeGui
                                                      : nullptr;
    return factory != nullptr ? factory(hostCallback, hostCookie) : nullptr;
}

#if defined(_WIN32)
#include <windows.h>

// Start-up and shut-down are the run-time library's ordinary work.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
