/*
 * Turns a changed float into label text: the engine's change handler calls composeLabel, which
 * passes the three list texts and the value to floatLabelText.
 */
#include "modules/labels/float_label.h"

#include "modules/common/number_text.h"
#include "modules/labels/float_label_descriptor.h"

static_assert(describedPins(kFloatLabel.doc.pins) == tq::labels::kFloatLabelPins.size(),
              "the descriptor's pin rows and the pin table differ");

namespace tq::labels {

std::string floatLabelText(std::string_view preList, std::string_view postList, std::string_view decimalsList,
                           int32_t position, float value) {
    char full[kFixed6MaxLength];
    const std::size_t length = formatFixed6(full, static_cast<double>(value));
    std::string label(listField(preList, position));
    // formatDecimals returns a view into `full`, copied here while the buffer lives. 440.25 with
    // "1" appends "440.2"; a negative count appends nothing.
    label += formatDecimals({full, length}, parseIntegerPrefix(listField(decimalsList, position)));
    label += listField(postList, position);
    return label;
}

}  // namespace tq::labels

std::optional<std::string> GUI_tq_FloatLabel::composeLabel(int32_t position, const SeGuiPin& input, ListTexts lists) {
    // Indexes follow kFloatLabelLists, where "Decimals" comes last.
    return tq::labels::floatLabelText(lists[0], lists[1], lists[2], position, input.getValueFloat());
}
