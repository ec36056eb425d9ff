/*
 * Joins a changed input's description with its on or off text.
 */
#include "modules/labels/float_label2.h"

namespace {
// These index the incoming lists, so they must keep the order of kFloatLabel2Lists.
enum List : std::size_t { kDescription = 0, kTrue = 1, kFalse = 2 };
}

std::optional<std::string> GUI_tq_FloatLabel2::composeLabel(int32_t position, const SeGuiPin& input,
                                                            ListTexts lists) {
    const List choice = tq::labels::choosesTrue(input.getValueFloat()) ? kTrue : kFalse;
    return tq::labels::joinedFields(lists[kDescription], lists[choice], position);
}
