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

// Each module's reference table and its example scenario in examples/.
struct ModuleReference {
    // Points at a constant with static storage, so a row owns nothing and its address stays valid
    // for the whole run.
    const ModuleDoc* doc;
    // Spelled out in each row because it does not follow from the module's id: tq_Choke3 goes with
    // pulse_generator.run.
    const char* example;
};

// A new module needs both its include above and a row here; with the include alone it still
// compiles but is missing from the list. Rows and headers do not pair one to one: sixteen rows
// come from fifteen includes.
inline constexpr ModuleReference kModuleDocs[] = {
    {&kFourPointShaperDoc, "four_point_shaper.run"}, {&kStringConcatDoc, "string_concat.run"},
    {&kPeakHoldDoc, "peak_hold.run"},                {&kFloatLabelDoc, "float_label.run"},
    {&kTextToFloatsDoc, "text_to_floats.run"},       {&kBoolLabelDoc, "bool_label.run"},
    {&kFloatLabel2Doc, "float_label2.run"},          {&kTextToVoltsDoc, "text_to_volts.run"},
    {&kFloatsTextDoc, "floats_text.run"},            {&kPulseGeneratorDoc, "pulse_generator.run"},
    {&kTextPassDoc, "text_pass.run"},                {&kGStopDoc, "stop_timer.run"},
    {&kMagnetDoc, "magnet.run"},                     {&kGuiWetDryDoc, "gui_wet_dry.run"},
    {&kFloatScalerDoc, "float_scaler.run"},          {&kLockDoc, "countdown_lock.run"},
};
