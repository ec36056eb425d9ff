// Reference rows and paragraphs that the label engine gives all three label modules.
#pragma once

#include "modules/module_doc.h"

namespace label_engine_doc {

inline constexpr PinDoc kClear{
    1, "switching it to false writes the default text to both outputs at once; true writes nothing; a running "
       "time-out goes on", "boolean"};
inline constexpr PinDoc kDefaultText{
    1, "the text both outputs show on the tick that ends a time-out, when \"Clear\" turns false, and at once when it "
       "changes (written to both); start-up writes \"default text\" into it when it is empty, but not to the outputs",
    "text"};
inline constexpr PinDoc kTimeOut{
    1, "host ticks a label stays on show: the default text comes back on the tick after them, tick Time-Out + 1 "
       "(the fourth for 3); 0 or less keeps the label for good", "host ticks"};

inline constexpr const char* kNotes[] = {
    "At start-up (`initialise` with flag 0) it writes into the pins that are empty: sixteen commas into each empty "
    "list pin, \"default text\" into an empty \"Default Text\"; a pin that holds any text, a single blank included, "
    "is left as it is. It writes neither \"Output\": they show the default text only once the host reports that "
    "write of \"Default Text\" back (as a change), or after a time-out, \"Clear\" or a change of \"Default Text\". "
    "With flag 1 it writes nothing at all.",
    "While any list pin is empty, every change is ignored, \"Clear\" and \"Default Text\" included, and nothing is "
    "written. Started with flag 1, a module whose lists are empty is therefore frozen from the start: give each "
    "list some text first (sixteen commas will do).",
    "A label is its parts joined with nothing between them; a blank goes into a field itself ('Cut ' rather than "
    "'Cut'). The lists are split at every comma, with no quoting and no trimming, so blanks belong to their field; "
    "field p belongs to input p, a missing field is empty, and each field contributes at most its first 100 "
    "characters. A new list takes effect at the next change of an input: the label on show is not rebuilt.",
};

}  // namespace label_engine_doc
