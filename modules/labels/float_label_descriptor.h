// The descriptor of the float label; its pin rows follow labelPinTable in float_label.h.
#pragma once

#include "modules/labels/label_engine_doc.h"
#include "modules/module_descriptor.h"

namespace float_label_doc {

// The lists are declared prefix, suffix, decimals, though the number is shown between the first
// two; composeLabel indexes them in this declared order. The cut works on text, so −0.5 with 0
// decimals shows "-0", and an infinite value, whose text has no point, is shown whole for a count
// of 0 or more.
inline constexpr PinDoc kPins[] = {
    {1, "prefixes, one comma-separated field per input", "text list"},
    {1, "suffixes, one field per input", "text list"},
    {1, "decimals shown, one field per input, read as a whole number (an empty field, or one that is no number, is 0); "
        "the value's \"%f\" text, already rounded to six decimals, is cut after them, not rounded again: 440.25 with "
        "1 shows 440.2, but 0.9999999 with 2 shows 1.00; 7 or more show all six; a negative count shows prefix and "
        "suffix without a number", "whole numbers, 0 to 6"},
    {1, "the label: prefix, number and suffix of the input that changed last, or the default text; written first", "text"},
    {1, "the same label, written second", "text"},
    label_engine_doc::kClear,
    {16, "the sixteen watched values; field p of each list belongs to the p-th of them", "any float"},
    label_engine_doc::kDefaultText,
    label_engine_doc::kTimeOut,
};

}  // namespace float_label_doc

// 'Cut 440.2 Hz' needs the prefix field "Cut " and the suffix field " Hz" with their blanks, since
// listField trims nothing; a comma cannot be part of a field. While a list pin is empty, input
// changes show nothing.
inline constexpr ModuleDescriptor kFloatLabel{
    .name = "tq_FloatLabel", .id = "tq_FloatLabel", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "float_label.run",
    .doc = {"A status line for sixteen float controls: when one of the \"Float\" pins changes, both \"Output\" pins show "
    "its prefix, its value cut to its count of decimals and its suffix, each taken from the list pins by the "
    "input's position and joined with nothing between them. The label stays on show for \"Time-Out\" host "
    "ticks; the tick after them puts \"Default Text\" back on both. Typical use: a readout under a row of knobs, "
    "such as 'Cut 440.2 Hz'.",
    float_label_doc::kPins, {}, label_engine_doc::kNotes}};
