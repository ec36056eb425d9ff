// tq_StrConcat: OUT = A, an optional single space (FILL = 1), then B,
// recomputed whenever A or B changes. All work is on the GUI side.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_StrConcat final : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
    void open() noexcept override;
};

class GUI_tq_StrConcat final : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;

    void onGuiPinValueChange(SeGuiPin* pin) override;
};
