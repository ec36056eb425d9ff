// tq_GuiWetDry2: splits the GUI pin INPUT (−5 … +5) into the DRY and WET
// percentages; the centre gives 100 to both. All work is on the GUI side.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_GuiWetDry2 final : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
    void open() noexcept override;
};

class GUI_tq_GuiWetDry2 final : public SEGUI_base {
public:
    using SEGUI_base::SEGUI_base;
    ~GUI_tq_GuiWetDry2() override;

    void initialise(bool flag) override;
    void onGuiPinValueChange(SeGuiPin* pin) override;
    bool onTick() override { return true; }
    void guiHook6(int32_t, int32_t, void*) override {}
};
