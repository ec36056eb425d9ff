// The descriptor of text to 32 floats; its pin rows go row for row with kPins in text_to_floats.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace text_to_floats_doc {

// Two rows describe 33 pins: one for the text and one shared by the 32 outputs. The static_assert
// in text_to_floats.cpp compares this total with its pin table, so a change in the number of
// outputs must also be made in the second row.
inline constexpr PinDoc kPins[] = {
    {1, "comma-separated numbers; field k, ended by its comma, goes to output k, and an empty field repeats the one "
        "before it; a text without a comma sets FLOAT 1 alone", "text"},
    {32, "the value of field 1 to 32 of the latest text that had that field; 0 until one had it", "any float"},
};

// Outputs persist because the parser writes into m_values, which is zeroed in open() alone, and
// the whole array is then copied out and announced.
inline constexpr const char* kNotes[] = {
    "A text without a comma is not ignored: from two bytes on it sets FLOAT 1 to 1.0, a text of one byte or none sets "
    "it to 0.0, and the other outputs keep their values (so `12` gives 1.0 and `5` gives 0.0: write `5,` for "
    "5). An output whose field a new text does not hold keeps the value it had: after `7,8,9,` the text `1,2,` "
    "leaves FLOAT 3 at 9. The outputs start at 0, announced at open; every text change announces all 32, changed or not.",
};

}  // namespace text_to_floats_doc

// The about text relies on joining adjacent literals, so TQ_MAKER_SHORT must expand to a string
// literal.
inline constexpr ModuleDescriptor kTextToFloats{
    .name = "tq_DSPTeP2Fl", .id = "tq_DSPTeP2Fl", .about = "1 DSP Text to 32 DSP Floats\n\n" TQ_MAKER_SHORT,
    .guiTickAnswer = 1, .example = "text_to_floats.run",
    .doc = {"Splits one comma-separated text into up to 32 float outputs on the DSP side. Each field ended by a comma "
    "becomes the output of its position, and the text after the last comma is no field; numbers are read the way "
    "the C library's atof reads them. It pairs with the GUI floats-to-text module, whose text puts a comma after "
    "every value.",
    text_to_floats_doc::kPins, {}, text_to_floats_doc::kNotes}};
