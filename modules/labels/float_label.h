// tq_FloatLabel: whichever of the sixteen "Float" pins changed last, shown on
// both "Output" pins as its prefix, the value cut to its count of decimals and
// its suffix, each the input's field of "Pre String", "Decimals" and "Post
// String"; "Default Text" returns after "Time-Out" ticks.
#pragma once

#include <string>
#include <string_view>

#include "modules/labels/label_engine.h"

namespace tq::labels {

inline constexpr const char* kFloatLabelLists[] = {"Pre String", "Post String", "Decimals"};
inline constexpr auto kFloatLabelPins = labelPinTable(kFloatLabelLists, "Float", DT_REAL);
static_assert(rowFitsPins(kFloatLabelRow, kFloatLabelPins));

// The label of input `position` showing `value`: its field of Pre String, the
// "%f" text of the value cut to the atoi of its Decimals field, then its field
// of Post String.
std::string floatLabelText(std::string_view preList, std::string_view postList, std::string_view decimalsList,
                           int32_t position, float value);

}  // namespace tq::labels

class DSP_tq_FloatLabel final : public tq::labels::LabelDspHalf<tq::labels::kFloatLabelPins> {
public:
    using LabelDspHalf::LabelDspHalf;
};

class GUI_tq_FloatLabel final : public tq::labels::LabelGuiHalf {
public:
    using LabelGuiHalf::LabelGuiHalf;

private:
    const tq::labels::LabelRow& row() const override { return tq::labels::kFloatLabelRow; }
    std::optional<std::string> composeLabel(int32_t position, const SeGuiPin& input, ListTexts lists) override;
};
