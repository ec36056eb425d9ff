// tq_Magnet: a magnetic catch between a control's handle image and its value.
// A handle within "Magnet Strength" of "Magnet Position" snaps the value to
// the magnet and lights the indicator; outside that zone the handle's travel
// is stretched so the value still covers 0 to 1. A value set from outside
// moves the handle to the matching position. All work is on the GUI side.
#pragma once

#include <cstdint>

#include "modules/common/self_update.h"
#include "modules/common/unticked_gui_half.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_Magnet final : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
};

class GUI_tq_Magnet final : public tq::UntickedGuiHalf {
public:
    using UntickedGuiHalf::UntickedGuiHalf;

    void initialise(bool flag) override;  // the magnet's defaults
    void onGuiPinValueChange(SeGuiPin* pin) override;

private:
    struct Zone;
    Zone readZone();
    void handleMoved();
    void valueSet(double value);

    int32_t m_selfUpdate = 0;  // 1 while we write our own pins; reports meanwhile are ignored
    tq::OwnWrite m_ownValue;   // the handle rule's last write of the value, pin 0
};
