// tq_TextPass2: passes INPUT to OUTPUT (MODE 0) or OUTPUT to INPUT (MODE 1)
// and, TIMEOUT host ticks after the last pass, overwrites the receiving side
// with DEF TEXT. All work is on the GUI side.
#pragma once

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_TextPass2 final : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
};

class GUI_tq_TextPass2 final : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;

    void onGuiPinValueChange(SeGuiPin* pin) override;
    bool onTick() override;  // the time-out step

private:
    void passText(int32_t source, int32_t receiver);

    int32_t m_selfUpdate = 0;  // 1 while we write a text of our own; reports meanwhile are ignored
    int32_t m_tickCount = 0;   // ticks since the last pass
};
