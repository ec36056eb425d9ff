/*
 * Joins a changed input's description with its on or off text, chosen by comparing the value with
 * 0.5.
 */
#include "modules/labels/float_label2.h"

#include "modules/labels/float_label2_descriptor.h"

static_assert(describedPins(kFloatLabel2.doc.pins) == tq::labels::kFloatLabel2Pins.size(),
              "the descriptor's pin rows and the pin table differ");

namespace {
// Values index `lists`, so they must keep the order of kFloatLabel2Lists.
enum List : std::size_t { kDescription = 0, kTrue = 1, kFalse = 2 };
}

std::optional<std::string> GUI_tq_FloatLabel2::composeLabel(int32_t position, const SeGuiPin& input,
                                                            ListTexts lists) {
    const List choice = tq::labels::choosesTrue(input.getValueFloat()) ? kTrue : kFalse;
    return tq::labels::joinedFields(lists[kDescription], lists[choice], position);
}
