// tq_DSPTeP2Fl: one comma-separated text on INPUT becomes the values of the
// 32 control outputs "FLOAT 1" .. "FLOAT 32"; field k (each field ended by a
// comma) feeds output k. All work is done at the text's status change; the
// module sleeps otherwise.
#pragma once

#include "modules/common/value_text.h"
#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_DSPTeP2Fl final : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
    void open() noexcept override;
    void onPinStatusChange(SEPin* pin) noexcept override;  // the text changed
    void parseFields() noexcept;

private:
    float m_floats[tq::kValueCount];  // bound to "FLOAT 1" .. "FLOAT 32"
    float m_values[tq::kValueCount];  // field k of the latest text that had one, at k - 1
    const char* m_text;               // bound to "INPUT"; the host's text, read only
};

class GUI_tq_DSPTeP2Fl final : public PassiveGuiHalf {
public:
    using PassiveGuiHalf::PassiveGuiHalf;
};
