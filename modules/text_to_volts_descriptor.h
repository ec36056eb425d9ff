// The descriptor of text to 32 volts; its pin rows go row for row with kPins in text_to_volts.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace text_to_volts_doc {

// The 32 covers all outputs in one row, giving 33 pins with the text. Each output is a host buffer
// filled with samples, not a single float.
inline constexpr PinDoc kPins[] = {
    {1, "comma-separated numbers in volts; field k, ended by its comma, goes to output k, and an empty field "
        "repeats the one before it; a text without a comma sets VOLTS 1 alone", "text"},
    {32, "field 1 to 32 of the latest text that had that field, divided by ten, as a constant audio signal; 0 until "
         "one had it", "samples, 1.0 = 10 V"},
};

// With the unit of 10 V per 1.0, `12` without a comma puts 10 V on VOLTS 1, while `12,` gives
// samples of 1.2, which is 12 V.
inline constexpr const char* kNotes[] = {
    "A text without a comma is not ignored: from two bytes on it sets VOLTS 1 to 1.0, a text of one byte or none "
    "sets it to 0.0, and these two values are not divided by ten; the other outputs keep their values. An output "
    "whose field a new text does not hold keeps the value it had; the outputs start at 0.",
};

}  // namespace text_to_volts_doc

// The length depends on where the change falls: with blocks of 64 frames, a change at offset 32
// fills the remaining 32 frames, then the whole next block, before sleeping.
inline constexpr ModuleDescriptor kTextToVolts{
    .name = "tq_DSPTeP2V", .id = "tq_DSPTeP2V", .about = "1 DSP Text to 32 DSP Volts\n\n" TQ_MAKER_SHORT,
    .guiTickAnswer = 1, .example = "text_to_volts.run",
    .doc = {"The audio-rate twin of text to 32 floats: it splits one comma-separated text into up to 32 values and "
    "delivers each as a constant audio signal, divided by ten (a field of 5 gives samples of 0.5). After a text "
    "change it streams the new values for a block or two and goes back to sleep.",
    text_to_volts_doc::kPins, {}, text_to_volts_doc::kNotes}};
