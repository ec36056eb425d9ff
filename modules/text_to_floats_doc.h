// Reference text of text to 32 floats, row for row with kPins in text_to_floats.cpp.
#pragma once

#include "modules/module_doc.h"

namespace text_to_floats_doc {

// The leading number counts consecutive pins: 1 for INPUT, then 32 for FLOAT 1 to FLOAT 32, so two
// rows cover 33 pins.
inline constexpr PinDoc kPins[] = {
    {1, "comma-separated numbers; field k, ended by its comma, goes to output k, and an empty field repeats the one "
        "before it", "text"},
    {32, "the value of field 1 to 32 of the text", "any float"},
};

}  // namespace text_to_floats_doc

// A text of "1.5,,2," gives 1.5, 1.5 and 2.0; the outputs from the fourth on keep what an earlier
// text left there.
inline constexpr ModuleDoc kTextToFloatsDoc{
    "tq_DSPTeP2Fl",
    "Splits one comma-separated text into up to 32 float outputs on the DSP side. Each field ended by a comma "
    "becomes the output of its position; numbers are read the way the C library's atof reads them. It pairs "
    "with the GUI floats-to-text module, whose text puts a comma after every value.",
    text_to_floats_doc::kPins, {}};
