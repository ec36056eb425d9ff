#include "modules/labels/bool_label.h"

#include "modules/labels/bool_label_descriptor.h"

static_assert(describedPins(kBoolLabel.doc.pins) == tq::labels::kBoolLabelPins.size(),
              "the descriptor's pin rows and the pin table differ");

namespace {
enum List : std::size_t { kDescription = 0, kSelection = 1 };
}

// Only the value 1 is true here; whatever else a host reads for a boolean shows nothing.
std::optional<std::string> GUI_tq_BoolLabel::composeLabel(int32_t position, const SeGuiPin& input, ListTexts lists) {
    if (input.getValueInt() != 1) return std::nullopt;
    return tq::labels::joinedFields(lists[kDescription], lists[kSelection], position);
}
