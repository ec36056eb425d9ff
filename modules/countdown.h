// tq_Lock and tq_GStop: a countdown on the GUI side. A start sets "Animation
// Position" to 0.0 and "Bool" to false; every host tick publishes the whole
// seconds left on "Count"; once "Stop (s)" seconds have passed, "Animation
// Position" goes to 1.0, "Bool" to true and the ticks stop. An outside move of
// "Animation Position" and any change of "Stop (s)" start it afresh. The two
// modules behave alike and are kept apart by the host as two modules.
#pragma once

#include <cstdint>

#include "modules/common/self_update.h"
#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class CountdownDsp : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
};

class CountdownGui : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;

    void initialise(bool flag) override;
    bool onTick() override;  // the tick step
    void onGuiPinValueChange(SeGuiPin* pin) override;

private:
    void restartCountdown();

    int32_t m_endTime = 0;      // clock reading at which the countdown ends, ms
    int32_t m_now = 0;          // clock reading of the latest tick, ms
    int32_t m_selfUpdate = 0;   // 1 while we write "Animation Position" and "Bool"
    int32_t m_secondsLeft = 0;  // as last written to "Count"
    tq::OwnWrite m_ownPosition;  // our last write of "Animation Position"
};

class DSP_tq_Lock final : public CountdownDsp {
public:
    using CountdownDsp::CountdownDsp;
};

class GUI_tq_Lock final : public CountdownGui {
public:
    using CountdownGui::CountdownGui;
};

class DSP_tq_GStop final : public CountdownDsp {
public:
    using CountdownDsp::CountdownDsp;
};

class GUI_tq_GStop final : public CountdownGui {
public:
    using CountdownGui::CountdownGui;
};
