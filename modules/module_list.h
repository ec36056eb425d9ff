// Every module's descriptor, in the order of the pack's catalogue: entry i is
// the module of row i. The catalogue (catalogue/catalogue.cpp), `tqhost doc`
// and the tests take the modules from here.
#pragma once

#include "modules/countdown_descriptor.h"
#include "modules/float_scaler_descriptor.h"
#include "modules/floats_text_descriptor.h"
#include "modules/four_point_shaper_descriptor.h"
#include "modules/gui_wet_dry_descriptor.h"
#include "modules/labels/bool_label_descriptor.h"
#include "modules/labels/float_label2_descriptor.h"
#include "modules/labels/float_label_descriptor.h"
#include "modules/magnet_descriptor.h"
#include "modules/peak_hold_descriptor.h"
#include "modules/pulse_generator_descriptor.h"
#include "modules/string_concat_descriptor.h"
#include "modules/text_pass_descriptor.h"
#include "modules/text_to_floats_descriptor.h"
#include "modules/text_to_volts_descriptor.h"

// How the GUI halves that must tell their own pin writes from a control's
// (the lock, the stop timer, the magnet, floats to text) judge the host's
// reports of them: stated once, in the reference's introduction.
inline constexpr const char* kOwnWritesDoc =
    "Own writes and the host's reports of them. A host may report a GUI half's own pin write back to it while it "
    "is made, later (one report per write or one per pin, some only for writes that changed the value), or "
    "never. The modules that must tell their own writes from a control's (tq_Lock, tq_GStop, tq_Magnet and "
    "tq_GUIFl2TeP) judge each report by time, on their millisecond clock: a report made while the module "
    "writes is that write's own; a report up to 500 ms after the module's last own write to that pin that reads "
    "exactly that value is the module's own, however many come, and restarts no countdown, runs no magnet rule "
    "and rebuilds no text (tq_GUIFl2TeP parses its own text once); a report of another value is a control's "
    "write; and a report more than 500 ms after the last own write is a control's write whatever it reads. A "
    "host that reports within 100 ms is sure to be understood, and between 100 and 500 ms the module still "
    "takes every report of exactly its value as its own. The one case no module can tell: a control writing "
    "exactly the module's last own value within those 500 ms is taken as the module's own and changes nothing.";

inline constexpr const ModuleDescriptor* kModules[] = {
    /*  0 */ &kFourPointShaper,
    /*  1 */ &kStringConcat,
    /*  2 */ &kPeakHold,
    /*  3 */ &kFloatLabel,
    /*  4 */ &kTextToFloats,
    /*  5 */ &kBoolLabel,
    /*  6 */ &kFloatLabel2,
    /*  7 */ &kTextToVolts,
    /*  8 */ &kFloatsText,
    /*  9 */ &kPulseGenerator,
    /* 10 */ &kTextPass,
    /* 11 */ &kStopTimer,
    /* 12 */ &kMagnet,
    /* 13 */ &kGuiWetDry,
    /* 14 */ &kFloatScaler,
    /* 15 */ &kCountdownLock,
};
