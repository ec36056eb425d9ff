// The descriptor of the string concatenation; its pin rows go row for row with kPins in string_concat.cpp.
#pragma once

#include "modules/module_descriptor.h"

namespace string_concat_doc {

inline constexpr PinDoc kPins[] = {
    {1, "the first text", "text"},
    {1, "the second text", "text"},
    {1, "A, the separator FILL chooses, then B; written whenever A or B changes", "text"},
    {1, "the separator between A and B", "none or one space"},
};

}  // namespace string_concat_doc

inline constexpr ModuleDescriptor kStringConcat{
    .name = "tq_StrConcat", .id = "tq_StrConcat", .about = TQ_MAKER_FULL,
    .guiTickAnswer = 1, .example = "string_concat.run",
    .doc = {"Joins two texts on the GUI side: whenever A or B changes, OUT receives A, an optional single space and B. "
    "The DSP half only declares the pins and sleeps.",
    string_concat_doc::kPins, {}}};
