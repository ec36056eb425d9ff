// Every module's reference table, in one list for `tqhost doc`.
#pragma once

#include "modules/countdown_doc.h"
#include "modules/float_scaler_doc.h"
#include "modules/floats_text_doc.h"
#include "modules/four_point_shaper_doc.h"
#include "modules/gui_wet_dry_doc.h"
#include "modules/labels/bool_label_doc.h"
#include "modules/labels/float_label2_doc.h"
#include "modules/labels/float_label_doc.h"
#include "modules/magnet_doc.h"
#include "modules/peak_hold_doc.h"
#include "modules/pulse_generator_doc.h"
#include "modules/string_concat_doc.h"
#include "modules/text_pass_doc.h"
#include "modules/text_to_floats_doc.h"
#include "modules/text_to_volts_doc.h"

inline constexpr const ModuleDoc* kModuleDocs[] = {
    &kFourPointShaperDoc, &kStringConcatDoc, &kPeakHoldDoc,    &kFloatLabelDoc, &kTextToFloatsDoc, &kBoolLabelDoc,
    &kFloatLabel2Doc,     &kTextToVoltsDoc,  &kFloatsTextDoc,  &kPulseGeneratorDoc, &kTextPassDoc, &kGStopDoc,
    &kMagnetDoc,          &kGuiWetDryDoc,    &kFloatScalerDoc, &kLockDoc,
};
