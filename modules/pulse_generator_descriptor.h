// The descriptor of the pulse generator; its pin rows go row for row with kPins in pulse_generator.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace pulse_generator_doc {

inline constexpr PinDoc kPins[] = {
    {1, "10 during the on phase, 0 during the off phase, announced at every switch", "0 or 10"},
    {1, "length of the on phase; a change applies from the next on phase",
     "seconds, 0 or more (a negative length counts as 0); at most 2³¹−1 samples, about 13.5 h at 44.1 kHz: a "
     "longer phase lasts that long"},
    {1, "length of the off phase; a change applies from the next off phase",
     "seconds, 0 or more (a negative length counts as 0); at most 2³¹−1 samples, about 13.5 h at 44.1 kHz: a "
     "longer phase lasts that long"},
};

inline constexpr PictureDoc kPictures[] = {
    {"pulse_generator_timing.svg", "The first 14 seconds at the default periods (5 s on, 1 s off)", nullptr, 0, 0,
     0, {}, false, 14},
};

}  // namespace pulse_generator_doc

inline constexpr ModuleDescriptor kPulseGenerator{
    .name = "tq_Choke3", .id = "tq_Choke3", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "pulse_generator.run",
    .doc = {"An endless on/off pulse on a control output: 10 for \"On Period (S)\" seconds, then 0 for \"Off Period (S)\" "
    "seconds, and again. It starts in the on phase when the module opens and runs on calls it schedules on the "
    "host's sample clock, sleeping in between; phases are whole samples long.",
    pulse_generator_doc::kPins, pulse_generator_doc::kPictures}};
