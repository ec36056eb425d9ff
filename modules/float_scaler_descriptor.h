// The descriptor of the float scaler; its pin rows go row for row with kPins in float_scaler.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace float_scaler_doc {

// The number opening each row is how many consecutive pins it describes, so these rows cover four
// pins: the three inputs of the formula, then its result.
inline constexpr PinDoc kPins[] = {
    {1, "the value to scale", "any float"},
    {1, "the factor applied to INPUT", "any float"},
    {1, "the offset added after the factor", "any float"},
    {1, "INPUT × MULTIPLY + ADD, computed and announced at each status change of any input; unset until the first",
     "any float"},
};

// The picture's caption repeats these two values, so change both together. The line they give is 2
// × INPUT + 1: INPUT -5 yields -9, 0 yields 1 and 5 yields 11.
inline constexpr const char* kSweepSettings[] = {"MULTIPLY=2", "ADD=1"};
inline constexpr PictureDoc kPictures[] = {
    {"float_scaler_sweep.svg", "OUTPUT against INPUT with MULTIPLY 2 and ADD 1", "INPUT", -5, 5, 11,
     kSweepSettings, false, 0},
};

}  // namespace float_scaler_doc

// That OUTPUT starts unset rests on two members of the DSP half: m_output has no initialiser, and
// m_samplesLeft starts at 0, so the first countdown call sleeps.
inline constexpr ModuleDescriptor kFloatScaler{
    .name = "tq_DSPFloatScaler", .id = "tq_DSPFloatScaler", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "float_scaler.run",
    .doc = {"Scales a control value: OUTPUT is INPUT × MULTIPLY + ADD. The DSP half computes the output only when the "
    "status of an input changes, announces it as a one-shot change and sleeps again after one block. Until the "
    "first such change OUTPUT holds no value at all (after open and 2048 frames it is still unset): a new value "
    "needs a status, in a scenario `status INPUT one-shot`. From then on, with the defaults (0, 1, 0), the output "
    "equals the input.",
    float_scaler_doc::kPins, float_scaler_doc::kPictures}};
