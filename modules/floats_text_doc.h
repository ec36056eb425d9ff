// Reference text of GUI floats to and from text, row for row with kPins in floats_text.cpp.
#pragma once

#include "modules/module_doc.h"

namespace floats_text_doc {

inline constexpr PinDoc kPins[] = {
    {1, "the 32 values as one text, each followed by a comma; a new text sets the floats when Mode allows", "text"},
    {32, "the values 1 to 32; a change rewrites the text when Mode allows", "any float"},
    {1, "the directions that are active", "both, floats to text only, or text to floats only"},
};

}  // namespace floats_text_doc

inline constexpr ModuleDoc kFloatsTextDoc{
    "tq_GUIFl2TeP",
    "Converts, on the GUI side, between 32 float GUI pins and one comma-separated text, in the directions that "
    "Mode allows. The text it writes has the form that text to 32 floats and text to 32 volts read.",
    floats_text_doc::kPins, {}};
