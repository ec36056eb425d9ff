// The pack's two exports and its fixed table of sixteen modules. The row index
// is the only key between what getModuleProperties reports and what
// makeModule creates.
#include <cstdint>
#include <new>

#include "modules/countdown.h"
#include "modules/float_scaler.h"
#include "modules/floats_text.h"
#include "modules/four_point_shaper.h"
#include "modules/gui_wet_dry.h"
#include "modules/labels/bool_label.h"
#include "modules/labels/float_label.h"
#include "modules/labels/float_label2.h"
#include "modules/magnet.h"
#include "modules/peak_hold.h"
#include "modules/pulse_generator.h"
#include "modules/string_concat.h"
#include "modules/text_pass.h"
#include "modules/text_to_floats.h"
#include "modules/text_to_volts.h"
#include "se_sdk2/protocol.h"

#ifndef TQ_MAKER_HOST
// Must stay a string literal, because it is joined to neighbouring literals below; a build may
// define its own value first.
#define TQ_MAKER_HOST "www.example.com"
#endif

#if defined(_WIN32)
#define TQ_EXPORT extern "C" __declspec(dllexport)
#else
#define TQ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr const char* kMakerFull = "https://" TQ_MAKER_HOST "/SE";
// A macro and not a constant, because literals join only at compile time: rows 4, 7 and 8 append
// it to their own text, which a const char pointer would not allow.
#define TQ_MAKER_SHORT TQ_MAKER_HOST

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

template <class Dsp, class Gui>
constexpr CatalogueRow row(const char* name, const char* id, const char* about) {
    // The values follow the field order of CatalogueRow. Both factories have the same type, so
    // swapping them would still compile.
    return {name, id, about, &create<Dsp>, &create<Gui>};
}

// Inserting or moving a row renumbers the ones after it for the caller. The numbers in the row
// comments are not checked by anything. Row 2's id differs from its name, so neither can be
// derived from the other.
constexpr CatalogueRow kCatalogue[] = {
    /*  0 */ row<DSP_tq_4Shaping, GUI_tq_4Shaping>("tq_4Shaping", "tq_4Shaping", kMakerFull),
    /*  1 */ row<DSP_tq_StrConcat, GUI_tq_StrConcat>("tq_StrConcat", "tq_StrConcat", kMakerFull),
    /*  2 */ row<DSP_tq_PeakHold, GUI_tq_PeakHold>("tq_PeakHold", "tqPeakHold", "tq_PeakHold"),
    /*  3 */ row<DSP_tq_FloatLabel, GUI_tq_FloatLabel>("tq_FloatLabel", "tq_FloatLabel", kMakerFull),
    /*  4 */ row<DSP_tq_DSPTeP2Fl, GUI_tq_DSPTeP2Fl>("tq_DSPTeP2Fl", "tq_DSPTeP2Fl", "1 DSP Text to 32 DSP Floats\n\n" TQ_MAKER_SHORT),
    /*  5 */ row<DSP_tq_BoolLabel, GUI_tq_BoolLabel>("tq_BoolLabel", "tq_BoolLabel", kMakerFull),
    /*  6 */ row<DSP_tq_FloatLabel2, GUI_tq_FloatLabel2>("tq_FloatLabel2", "tq_FloatLabel2", kMakerFull),
    /*  7 */ row<DSP_tq_DSPTeP2V, GUI_tq_DSPTeP2V>("tq_DSPTeP2V", "tq_DSPTeP2V", "1 DSP Text to 32 DSP Volts\n\n" TQ_MAKER_SHORT),
    /*  8 */ row<DSP_tq_GUIFl2TeP, GUI_tq_GUIFl2TeP>("tq_GUIFl2TeP", "tq_GUIFl2TeP",
                     "32 GUI Floats to and from 1 comma seperated Text\n\n1\n2\n3\n<--  ...  -->\n1,2,3\n\n" TQ_MAKER_SHORT),
    /*  9 */ row<DSP_tq_Choke3, GUI_tq_Choke3>("tq_Choke3", "tq_Choke3", kMakerFull),
    /* 10 */ row<DSP_tq_TextPass2, GUI_tq_TextPass2>("tq_TextPass2", "tq_TextPass2", kMakerFull),
    /* 11 */ row<DSP_tq_GStop, GUI_tq_GStop>("tq_GStop", "tq_GStop", kMakerFull),
    /* 12 */ row<DSP_tq_Magnet, GUI_tq_Magnet>("tq_Magnet", "tq_Magnet", kMakerFull),
    /* 13 */ row<DSP_tq_GuiWetDry2, GUI_tq_GuiWetDry2>("tq_GuiWetDry2", "tq_GuiWetDry2", kMakerFull),
    /* 14 */ row<DSP_tq_DSPFloatScaler, GUI_tq_DSPFloatScaler>("tq_DSPFloatScaler", "tq_DSPFloatScaler", kMakerFull),
    /* 15 */ row<DSP_tq_Lock, GUI_tq_Lock>("tq_Lock", "tq_Lock", kMakerFull),
};

constexpr uint32_t kModuleCount = sizeof(kCatalogue) / sizeof(kCatalogue[0]);
// Catches a row added or dropped, but not two rows exchanged.
static_assert(kModuleCount == 16);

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
