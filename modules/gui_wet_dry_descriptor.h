// The descriptor of the GUI wet/dry; its pin rows go row for row with kPins in gui_wet_dry.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace gui_wet_dry_doc {

inline constexpr PinDoc kPins[] = {
    {1, "the control value to split; 0 is the centre", "−5 to +5"},
    {1, "the dry share: 100 from −5 up to the centre, falling to 0 at +5; below −5 still 100, above +5 below 0",
     "percent: 0 to 100 for an INPUT of −5 to +5, not limited beyond (INPUT 7.5 gives −50)"},
    {1, "the wet share: rising from 0 at −5 to 100 at the centre, 100 above it; below −5 below 0",
     "percent: 0 to 100 for an INPUT of −5 to +5, not limited beyond (INPUT −7.5 gives −50)"},
};

// The sweep spans −5 to 5, the range in which both shares stay within 0 and 100.
inline constexpr PictureDoc kPictures[] = {
    {"gui_wet_dry_sweep.svg", "DRY and WET against INPUT", "INPUT", -5, 5, 41, {}, false, 0},
};

}  // namespace gui_wet_dry_doc

// Must stay constexpr, as gui_wet_dry.cpp reads doc.pins at compile time.
inline constexpr ModuleDescriptor kGuiWetDry{
    .name = "tq_GuiWetDry2", .id = "tq_GuiWetDry2", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "gui_wet_dry.run",
    .doc = {"Splits one control value into two percentages on the GUI side: from INPUT it computes DRY and WET, each "
    "between 0 and 100 for an input between −5 and +5, with the centre giving 100 to both; beyond ±5 the shares are "
    "not limited. The DSP half only declares the pins and sleeps.",
    gui_wet_dry_doc::kPins, gui_wet_dry_doc::kPictures}};
