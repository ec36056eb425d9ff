// The descriptor of the bool label; its pin rows follow labelPinTable in bool_label.h.
#pragma once

#include "modules/labels/label_engine_doc.h"
#include "modules/module_descriptor.h"

namespace bool_label_doc {

// Row order must match kBoolLabelRow: lists at 0 and 1, outputs at 2 and 3, "Clear" at 4, the
// sixteen inputs at 5 to 20, then 21 and 22. That makes 23 pins, the count bool_label.cpp asserts.
inline constexpr PinDoc kPins[] = {
    {1, "descriptions, one comma-separated field per input", "text list"},
    {1, "the name of each choice, one field per input", "text list"},
    {1, "the label: description and selection of the input switched on last, or the default text; written first", "text"},
    {1, "the same label, written second", "text"},
    label_engine_doc::kClear,
    {16, "the sixteen switches; a switch turning on shows its label, turning off shows nothing new", "boolean"},
    label_engine_doc::kDefaultText,
    label_engine_doc::kTimeOut,
};

}  // namespace bool_label_doc

// With "Time-Out" 3 the tick count runs 1, 2, 3, 0, and the fourth tick restores the default text;
// below 1 the label stays. The blank in 'Wave: Saw' must be in a list field, since fields are
// joined untrimmed.
inline constexpr ModuleDescriptor kBoolLabel{
    .name = "tq_BoolLabel", .id = "tq_BoolLabel", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "bool_label.run",
    .doc = {"Names whichever of its sixteen \"Bool\" pins was switched on last: both \"Output\" pins show field p of "
    "\"Description\" followed by field p of \"Selection\", with nothing between them. The label stays on show "
    "for \"Time-Out\" host ticks; the tick after them puts \"Default Text\" back on both. Typical use: the label "
    "of a bank of switch buttons, such as 'Wave: Saw'.",
    bool_label_doc::kPins, {}, label_engine_doc::kNotes}};
