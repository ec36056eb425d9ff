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

class GUI_tq_StrConcat final : public SEGUI_base {
public:
    using SEGUI_base::SEGUI_base;
    ~GUI_tq_StrConcat() override;

    void initialise(bool flag) override;
    void onGuiPinValueChange(SeGuiPin* pin) override;
    bool onTick() override { return true; }
};
