// tq_GuiWetDry2: splits the GUI pin INPUT (−5 … +5) into the DRY and WET
// percentages; the centre gives 100 to both. All work is on the GUI side.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_GuiWetDry2 final : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
};

class GUI_tq_GuiWetDry2 final : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;

    void onGuiPinValueChange(SeGuiPin* pin) override;
};
