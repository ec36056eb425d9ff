// tq_StrConcat: OUT = A, an optional single space (FILL = 1), then B,
// recomputed whenever A or B changes. All work is on the GUI side.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_StrConcat final : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
};

class GUI_tq_StrConcat final : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;

    void onGuiPinValueChange(SeGuiPin* pin) override;
};
