// Reference text of the float label, row for row with its pin table in float_label.h (the rows of labelPinTable).
#pragma once

#include "modules/labels/label_engine_doc.h"

namespace float_label_doc {

// A count above 6 adds nothing, since the number's text has six decimals to cut from. A list with
// too few fields gives empty text for the positions beyond its end.
inline constexpr PinDoc kPins[] = {
    {1, "prefixes, one comma-separated field per input", "text list"},
    {1, "suffixes, one field per input", "text list"},
    {1, "decimals shown, one field per input; digits beyond are cut, not rounded", "whole numbers, 0 to 6"},
    {1, "the label: prefix, number and suffix of the input that changed last, or the default text; written first", "text"},
    {1, "the same label, written second", "text"},
    label_engine_doc::kClear,
    {16, "the sixteen watched values; field p of each list belongs to the p-th of them", "any float"},
    label_engine_doc::kDefaultText,
    label_engine_doc::kTimeOut,
};

}  // namespace float_label_doc

// The readout 'Cut 440.2 Hz' comes from prefix "Cut ", one decimal and suffix " Hz" with a value
// such as 440.29, which rounding would have shown as 440.3. A "Time-Out" below 1 keeps the label
// up.
inline constexpr ModuleDoc kFloatLabelDoc{
    "tq_FloatLabel",
    "A status line for sixteen float controls: when one of the \"Float\" pins changes, both \"Output\" pins show "
    "its prefix, its value cut to its count of decimals and its suffix, each taken from the list pins by the "
    "input's position. After \"Time-Out\" host ticks the outputs return to \"Default Text\". Typical use: a readout "
    "under a row of knobs, such as 'Cut 440.2 Hz'.",
    float_label_doc::kPins, {}};
