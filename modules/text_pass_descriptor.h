// The descriptor of the text pass; its pin rows go row for row with kPins in text_pass.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace text_pass_doc {

// Rows are matched to pins by position, and the leading number is how many consecutive pins a row
// covers; here five rows cover five pins. The static_assert in text_pass.cpp compares only the
// totals, so two swapped rows would still compile.
inline constexpr PinDoc kPins[] = {
    {1, "the left side: its new text is passed to OUTPUT in mode Left 2 Right, and it receives OUTPUT's in mode "
        "Right 2 Left", "text"},
    {1, "the right side: its new text is passed to INPUT in mode Right 2 Left", "text"},
    {1, "the direction of the pass", "Left 2 Right or Right 2 Left"},
    {1, "host ticks after a pass until the receiving side is set to DEF TEXT: the TIMEOUT-th tick writes it (the "
        "third for 3); 0 or less means no time-out, the passed text stays", "host ticks"},
    {1, "the text that the receiving side falls back to at the time-out; a change is written to OUTPUT at once, in "
        "both modes, and restarts no count", "text"},
};

// The DEF TEXT write returns as a change of OUTPUT because that case opens no SelfUpdateScope; the
// time-out write does open one, so its report is ignored.
inline constexpr const char* kNotes[] = {
    "The time-out ends on the TIMEOUT-th tick after the pass, one tick sooner than the label modules' \"Time-Out\". "
    "A change of DEF TEXT goes to OUTPUT at once in either mode. In mode Right 2 Left, under a host that reports "
    "the module's own writes back, that write comes back as a change of OUTPUT and is passed on to INPUT like any "
    "other, starting a count. MODE has no default: in a scenario set it first, or nothing is passed.",
};

}  // namespace text_pass_doc

// The empty braces hold the place between pins and notes, since these members are positional. The
// tick answer of 1 matches onTick, which returns true on every path.
inline constexpr ModuleDescriptor kTextPass{
    .name = "tq_TextPass2", .id = "tq_TextPass2", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "text_pass.run",
    .doc = {"Passes a text across on the GUI side in the direction MODE chooses, and falls back to a default text after "
    "a time-out. Each pass starts a count of host ticks; when TIMEOUT ticks have passed without a new pass, the "
    "receiving side is overwritten with DEF TEXT.",
    text_pass_doc::kPins, {}, text_pass_doc::kNotes}};
