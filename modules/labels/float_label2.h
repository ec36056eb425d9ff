// tq_FloatLabel2: whichever of the sixteen "Float" pins changed last, shown on
// both "Output" pins as its field of "Description" followed by its field of
// "True" (the value is 0.5 or more) or of "False" (less, or not a number);
// "Default Text" returns after "Time-Out" ticks.
#pragma once

#include <string>

#include "modules/labels/label_engine.h"

namespace tq::labels {

inline constexpr const char* kFloatLabel2Lists[] = {"Description", "True", "False"};
inline constexpr auto kFloatLabel2Pins = labelPinTable(kFloatLabel2Lists, "Float", DT_REAL);
static_assert(rowFitsPins(kFloatLabel2Row, kFloatLabel2Pins));

// Whether a Float label 2 value chooses "True": 0.5 itself does, NaN does not.
constexpr bool choosesTrue(float value) { return value >= 0.5f; }

}  // namespace tq::labels

class DSP_tq_FloatLabel2 final : public tq::labels::LabelDspHalf<tq::labels::kFloatLabel2Pins> {
public:
    using LabelDspHalf::LabelDspHalf;
};

class GUI_tq_FloatLabel2 final : public tq::labels::LabelGuiHalf {
public:
    using LabelGuiHalf::LabelGuiHalf;

private:
    const tq::labels::LabelRow& row() const override { return tq::labels::kFloatLabel2Row; }
    std::optional<std::string> composeLabel(int32_t position, const SeGuiPin& input, ListTexts lists) override;
};
