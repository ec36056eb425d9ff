// The descriptor of the four-point shaper; its pin rows go row for row with kPins in four_point_shaper.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace four_point_shaper_doc {

// The counts 1 + 1 + 5 + 5 give the 12 pins that pinProperties checks at compile time. Here s is
// the sample and a the bent value on the volt scale. With X values out of order several segments
// can hold one input, and the last of them wins.
inline constexpr PinDoc kPins[] = {
    {1, "the audio to shape; compared with the breakpoints as ten times the sample", "samples, 1.0 = 10 V"},
    {1, "the bent value minus the input, a/10 − s: silence while the curve is the identity", "samples"},
    {5, "the breakpoints' input positions X1 to X5, in ascending order for a plain curve", "volts (ten times the sample scale)"},
    {5, "the breakpoints' output values Y1 to Y5; between two breakpoints the curve is a straight line",
     "volts (ten times the sample scale)"},
};

// Y1 is not set, so it stays at its default -60. For example, INPUT -3.75 is -37.5 V, halfway from
// X2 = -45 to X3 = -30; the bent value is halfway from -40 to -25, -32.5, and OUTPUT is -3.25 +
// 3.75 = 0.5.
inline constexpr const char* kExampleCurve[] = {"Y2=-40", "Y3=-25", "Y4=-12", "Y5=-3"};
inline constexpr const char* kInputAxis = "INPUT (samples, 1.0 = 10 V)";
inline constexpr const char* kOutputAxis = "OUTPUT and a/10 (samples)";
// The range -7 to 1 is -70 to 10 V, so both pictures also show the unbent input below X1 and above
// X5.
inline constexpr PictureDoc kPictures[] = {
    {"four_point_shaper_default.svg",
     "The default curve: every Y equals its X, so the bent value follows the input and the output is silence",
     "INPUT", -7, 1, 161, {}, true, 0, kInputAxis, kOutputAxis},
    {"four_point_shaper_example.svg",
     "An example curve, Y = (−60, −40, −25, −12, −3) over the default X: outside −6 … 0 the input passes unbent",
     "INPUT", -7, 1, 161, kExampleCurve, true, 0, kInputAxis, kOutputAxis},
};

// This holds because processShaping refreshes the differences and the table on each call. After
// requestSleep a changed pin is seen only once onPinStatusChange restarts the countdown with
// blockSize() frames.
inline constexpr const char* kNotes[] = {
    "The breakpoints are read at every process call, so a new X or Y needs no status while the module runs: from "
    "open on, while INPUT streams, and during the block it computes after a status change. Once INPUT's status is "
    "stopped or one-shot, that block done, the module sleeps; a new X or Y then takes effect only after a status "
    "of any input wakes it for one more block (in a scenario `status X4 one-shot`).",
};

}  // namespace four_point_shaper_doc

inline constexpr ModuleDescriptor kFourPointShaper{
    .name = "tq_4Shaping", .id = "tq_4Shaping", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "four_point_shaper.run",
    .doc = {"Bends audio through a transfer curve of five breakpoints joined by four straight segments. The input is "
    "compared with the breakpoints as ten times the sample (the panel's volt scale); inputs below X1 or above X5 "
    "pass unbent. The output is the bent value minus the input, so it is silence for the identity curve and "
    "holds only what the curve adds.",
    four_point_shaper_doc::kPins, four_point_shaper_doc::kPictures, four_point_shaper_doc::kNotes}};
