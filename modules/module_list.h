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
