// Reference text of the peak hold, row for row with kPins in peak_hold.cpp.
#pragma once

#include "modules/module_doc.h"

namespace peak_hold_doc {

// Describes the peak hold's four pins and the module as constant data, matched to the pin table by
// order. A "Fall" of 0.5 takes a peak of 1.0 below 0.001 on the tenth tick; at 1 or more the peak
// would never fall.
inline constexpr PinDoc kPins[] = {
    {1, "the watched level", "0 to 1"},
    {1, "the held peak: every new peak of the level, held, then falling", "0 to 1"},
    {1, "the factor the held peak is multiplied by on every host tick once the hold time is over",
     "0 to 1 for a fall"},
    {1, "how long a new peak is held before it falls", "milliseconds"},
};

}  // namespace peak_hold_doc

// The empty last member is a span of no pictures.
inline constexpr ModuleDoc kPeakHoldDoc{
    "tqPeakHold",
    "A peak-hold marker for a level display on the user-interface side. It copies every new peak of the watched "
    "\"Animation Position\" to the second one, holds it there for \"Count (MS)\" milliseconds, then lets it fall "
    "by multiplying it by \"Fall\" on every host tick until it drops below 0.001.",
    peak_hold_doc::kPins, {}};
