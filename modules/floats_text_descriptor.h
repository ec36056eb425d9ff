// The descriptor of GUI floats to and from text; its pin rows go row for row with kPins in floats_text.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace floats_text_doc {

inline constexpr PinDoc kPins[] = {
    {1, "the 32 values as one text, each written as \"%f\" (six decimals) and followed by a comma; a new text sets "
        "the floats when Mode allows (an empty one sets nothing)", "text"},
    {32, "the values 1 to 32; a change rewrites the whole text when Mode allows", "any float"},
    {1, "the directions that are active", "both, floats to text only, or text to floats only"},
};

// These rules follow the loop in textToFloats. After the last comma of `1,2,3,` start is 6, equal
// to the length, so one more, empty field is read and repeats 3; in `1,2,3` start ends at 6, past
// the length 5, and the loop stops. Left-out pins are written from m_values, not from what the pin
// holds.
inline constexpr const char* kNotes[] = {
    "A text typed into OUTPUT is read by this module's own rules, not by those of the DSP modules: the end of the "
    "text ends a field as a comma does (`1,2,3` sets three values), an empty field repeats the one before it, and so "
    "a trailing comma makes an empty last field (`1,2,3,` sets FLOAT 4 to 3 as well). Fields after the 32nd are "
    "ignored. Every parse writes all 32 FLOAT pins: a pin whose field the text does not hold gets the value it last "
    "got from a parsed text, 0 at first.",
    "In mode Float <-> Text, under a host that reports the module's own writes back, every text the module writes "
    "is parsed again: each FLOAT pin then takes the six-decimal value of its text (0.1234567 becomes 0.123457), and "
    "a pin that a typed text leaves out keeps its value. Under a host that never reports them, a FLOAT keeps "
    "0.1234567, and a value set on a pin since the last parse is overwritten by the next one. A typed text stays as "
    "typed, except under a host that reports own writes after the module has returned: the FLOAT writes then come "
    "back as changes, and the text is rewritten in the module's own form.",
};

}  // namespace floats_text_doc

// The empty braces hold the place of the pictures, so that kNotes lands in the field after them.
inline constexpr ModuleDescriptor kFloatsText{
    .name = "tq_GUIFl2TeP", .id = "tq_GUIFl2TeP", .about = "32 GUI Floats to and from 1 comma seperated Text\n\n1\n2\n3\n<--  ...  -->\n1,2,3\n\n" TQ_MAKER_SHORT,
    .guiTickAnswer = 1, .example = "floats_text.run",
    .doc = {"Converts, on the GUI side, between 32 float GUI pins and one comma-separated text, in the directions that "
    "Mode allows. The text it writes has the form that text to 32 floats and text to 32 volts read.",
    floats_text_doc::kPins, {}, floats_text_doc::kNotes}};
