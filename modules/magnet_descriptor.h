// The descriptor of the magnet; its pin rows go row for row with kPins in magnet.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace magnet_doc {

inline constexpr PinDoc kPins[] = {
    {1, "the control's value: the magnet position while the handle is in the zone; a value set from outside moves "
        "the handle to the matching place", "0 to 1"},
    {1, "a copy of the value, for the control's display", "0 to 1"},
    {1, "the position of the draggable handle; a change sets the value", "0 to 1"},
    {1, "written by a handle move: 1 when it is caught by the magnet, 0 when not; a value set from outside never "
        "writes it, it follows only when the host reports the module's own write of the handle back", "0 or 1"},
    {1, "M, the centre of the catch zone; 0.5 when both magnet pins are 0 at start; a change acts only at the next "
        "change of the handle or the value", "0 to 1"},
    {1, "S, the half width of the catch zone M − S … M + S; 0.1 when both magnet pins are 0 at start; a change acts "
        "only at the next change of the handle or the value", "0 to 0.5"},
};

inline constexpr const char* kSweepSettings[] = {"Magnet Position=0.5", "Magnet Strength=0.25"};
inline constexpr PictureDoc kPictures[] = {
    {"magnet_sweep.svg", "Value and indicator against the handle, with the magnet at 0.5 and a strength of 0.25",
     "Handle Image (AP)", 0, 1, 81, kSweepSettings, false, 0},
};

}  // namespace magnet_doc

inline constexpr ModuleDescriptor kMagnet{
    .name = "tq_Magnet", .id = "tq_Magnet", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 0, .example = "magnet.run",
    .doc = {"A magnetic catch for a GUI control: the handle the user drags and the value it sets are decoupled. While "
    "the handle is within the zone around \"Magnet Position\", the value snaps to the magnet position and the "
    "indicator lights; outside it the handle's travel is stretched so that the value still covers 0 to 1. The "
    "value it writes itself does not move the handle when the host reports it back, at once or late, while a "
    "control writing that same value does (by the time rule of the introduction).",
    magnet_doc::kPins, magnet_doc::kPictures}};
