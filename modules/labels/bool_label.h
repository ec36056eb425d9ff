// tq_BoolLabel: whichever of the sixteen "Bool" pins turned true last, shown
// on both "Output" pins as its field of "Description" followed by its field
// of "Selection"; a pin turning false shows nothing new. "Default Text"
// returns after "Time-Out" ticks.
#pragma once

#include <string>

#include "modules/labels/label_engine.h"

namespace tq::labels {

inline constexpr const char* kBoolLabelLists[] = {"Description", "Selection"};
inline constexpr auto kBoolLabelPins = labelPinTable(kBoolLabelLists, "Bool", DT_BOOLEAN);
static_assert(rowFitsPins(kBoolLabelRow, kBoolLabelPins));

}  // namespace tq::labels

class DSP_tq_BoolLabel final : public tq::labels::LabelDspHalf<tq::labels::kBoolLabelPins> {
public:
    using LabelDspHalf::LabelDspHalf;
};

class GUI_tq_BoolLabel final : public tq::labels::LabelGuiHalf {
public:
    using LabelGuiHalf::LabelGuiHalf;

private:
    const tq::labels::LabelRow& row() const override { return tq::labels::kBoolLabelRow; }
    std::optional<std::string> composeLabel(int32_t position, const SeGuiPin& input, ListTexts lists) override;
};
