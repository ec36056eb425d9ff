// The descriptor of the peak hold; its pin rows go row for row with kPins in peak_hold.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace peak_hold_doc {

inline constexpr PinDoc kPins[] = {
    {1, "the watched level; a level above 1 counts as 1; start-up sets it to 0", "0 to 1"},
    {1, "the held peak: every new peak of the level, held, then falling; start-up sets it to 0", "0 to 1"},
    {1, "the factor the held peak is multiplied by on every host tick once the hold time is over; read at every tick",
     "0 to 1 for a fall"},
    {1, "how long a new peak is held before it may fall; read at pin changes (of any pin), never by the ticks",
     "milliseconds"},
};

inline constexpr const char* kNotes[] = {
    "Start-up (`initialise` with flag 0) writes 0 to both \"Animation Position\" pins and starts counting pin "
    "changes afresh; with flag 1 it writes nothing.",
    "The first nine pin changes after start-up are ignored altogether, whichever pins they concern. Under a host "
    "that reports the module's own writes back, the reports of its two start-up writes count among them, and only "
    "seven more changes are ignored. The tenth change is the first that can take a peak.",
    "A new peak does not start the fall. With ticks off the held peak stays where it is until a later change of "
    "the level that is no new peak (a value equal to the held peak counts) switches the ticks on; from then on the "
    "fall begins once \"Count (MS)\" milliseconds have passed since the peak. A new peak while the ticks run is "
    "held afresh for the hold time, and the fall then resumes.",
};

}  // namespace peak_hold_doc

inline constexpr ModuleDescriptor kPeakHold{
    .name = "tq_PeakHold", .id = "tqPeakHold", .about = "tq_PeakHold",
    .guiTickAnswer = 1, .example = "peak_hold.run",
    .doc = {"A peak-hold marker for a level display on the user-interface side. It copies every new peak of the watched "
    "\"Animation Position\" (pin 0) to the second one (pin 1) at once and holds it there for \"Count (MS)\" "
    "milliseconds. The fall runs on host ticks, which only a change of the level that is no new peak switches on: "
    "then, once the hold time is over, each tick multiplies the held peak by \"Fall\" until it drops below 0.001.",
    peak_hold_doc::kPins, {}, peak_hold_doc::kNotes}};
