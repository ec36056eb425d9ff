// Reference rows of the pins the label engine gives all three label modules.
#pragma once

#include "modules/module_doc.h"

namespace label_engine_doc {

inline constexpr PinDoc kClear{1, "switching it to false puts the default text back at once", "boolean"};
inline constexpr PinDoc kDefaultText{1, "the text shown at start and after the time-out", "text"};
inline constexpr PinDoc kTimeOut{1, "host ticks a label stays on show; 0 or less keeps it for good", "host ticks"};

}  // namespace label_engine_doc
