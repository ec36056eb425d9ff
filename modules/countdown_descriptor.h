// The descriptors of the countdown lock and its twin, the GUI stop timer; their
// pin rows go row for row with the pin table they share in countdown.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace countdown_doc {

// Rows pair with the pin table in countdown.cpp by position alone: Animation Position, Bool, Stop
// (s), Count. The static_asserts there compare only the number of pins, so two swapped rows would
// still compile and describe the wrong pins. The limit repeats kLongestStop by hand: 2,147,483,647
// ms / 1000 gives 2,147,483 s. "Count" is cut toward zero, so 2,500 ms left reads 2.
inline constexpr PinDoc kPins[] = {
    {1, "0 while the countdown runs, 1 when it has ended; moving it from outside starts the countdown afresh",
     "0 to 1"},
    {1, "false while the countdown runs, true when it has ended", "boolean"},
    {1, "the length of the countdown; a change starts it afresh; at most 2,147,483 s (24.8 days) either way, what "
        "the 32-bit millisecond clock can measure: a longer one counts as that", "seconds, −2,147,483 to 2,147,483"},
    {1, "the whole seconds left, written at every tick while the countdown runs and at the tick that ends it; after "
        "a start it keeps its old value until the first tick", "seconds"},
};

}  // namespace countdown_doc

// The tick answer of 1 matches CountdownGui::onTick, which returns true both while counting and at
// the tick that ends the countdown; change the two together.
inline constexpr ModuleDescriptor kCountdownLock{
    .name = "tq_Lock", .id = "tq_Lock", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "countdown_lock.run",
    .doc = {"A countdown lock: at start it sets \"Animation Position\" to 0 and \"Bool\" to false, then locks for a while."
    " It counts down \"Stop (s)\" seconds on the user-interface side, publishing the whole seconds left on "
    "\"Count\"; when the time is up, \"Animation Position\" becomes 1 and \"Bool\" true. A move of \"Animation "
    "Position\" from outside, or any change of \"Stop (s)\", starts the countdown afresh; its own writes of it "
    "never do, whether the host reports them back at once, late or never (by the time rule of the introduction).",
    countdown_doc::kPins, {}}};

// Refers to the same rows as kCountdownLock, so an edit to one changes the text of both modules;
// that holds while both GUI classes add nothing to CountdownGui.
inline constexpr ModuleDescriptor kStopTimer{
    .name = "tq_GStop", .id = "tq_GStop", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "stop_timer.run",
    .doc = {"A stop timer, the twin of tq_Lock with the same pins and behaviour under its own identifier. It counts down "
    "\"Stop (s)\" seconds on the user-interface side, publishing the whole seconds left on \"Count\"; when the "
    "time is up, \"Animation Position\" becomes 1 and \"Bool\" true and it stops ticking. Like the lock, it "
    "stays stopped whenever the host reports its own writes back.",
    countdown_doc::kPins, {}}};
