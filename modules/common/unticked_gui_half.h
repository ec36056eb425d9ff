// The GUI half of a module that never asks for the host's tick: ticks are
// switched off at start-up and before the base goes, as in every GUI half,
// and a tick gets the answer of SEGUI_base, which has no tick step of its
// own: a host's GM_TICK gets 0. [ui thread]
#pragma once

#include "se_sdk2/SEGUI_base.h"

namespace tq {

class UntickedGuiHalf : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;
    bool onTick() override { return SEGUI_base::onTick(); }
};

}  // namespace tq
