// The descriptor of float label 2; its pin rows follow labelPinTable in float_label2.h.
#pragma once

#include "modules/labels/label_engine_doc.h"
#include "modules/module_descriptor.h"

namespace float_label2_doc {

// Row order must match kFloatLabel2Row: lists at 0 to 2, outputs at 3 and 4, "Clear" at 5, the
// inputs at 6 to 21, then 22 and 23. A value that is not a number takes the "False" text, because
// its comparison with 0.5 fails.
inline constexpr PinDoc kPins[] = {
    {1, "descriptions, one comma-separated field per input", "text list"},
    {1, "texts shown after the description for a value of 0.5 or more, one field per input", "text list"},
    {1, "texts shown after the description for a value below 0.5, one field per input", "text list"},
    {1, "the label: description and on or off text of the input that changed last, or the default text; written first", "text"},
    {1, "the same label, written second", "text"},
    label_engine_doc::kClear,
    {16, "the sixteen watched values; 0.5 or more counts as on", "any float"},
    label_engine_doc::kDefaultText,
    label_engine_doc::kTimeOut,
};

}  // namespace float_label2_doc

// A change that stays on one side of 0.5, such as 0.7 to 0.8, writes the same text again but still
// restarts the time-out, because showLabel zeroes the tick count.
inline constexpr ModuleDescriptor kFloatLabel2{
    .name = "tq_FloatLabel2", .id = "tq_FloatLabel2", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "float_label2.run",
    .doc = {"A status line for sixteen on/off controls whose values are floats: when \"Float\" pin p changes, both "
    "\"Output\" pins show field p of \"Description\" followed by field p of \"True\" for a value of 0.5 or more, "
    "or of \"False\" below it, with nothing between them. The label stays on show for \"Time-Out\" host ticks; "
    "the tick after them puts \"Default Text\" back on both.",
    float_label2_doc::kPins, {}, label_engine_doc::kNotes}};
