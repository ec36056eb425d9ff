// tq_GUIFl2TeP: 32 GUI floats to and from one comma-separated text. "Mode"
// picks the directions: both, floats to text only, or text to floats only.
// All work is on the GUI side.
#pragma once

#include <string>

#include "modules/common/self_update.h"
#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_GUIFl2TeP final : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
};

class GUI_tq_GUIFl2TeP final : public GuiHalf<true> {
public:
    static constexpr int kFloatCount = 32;

    using GuiHalf::GuiHalf;

    void initialise(bool flag) override;
    void onGuiPinValueChange(SeGuiPin* pin) override;

private:
    void floatsToText();
    void textToFloats(int32_t mode, const std::string& text);

    float m_values[kFloatCount] = {};  // slot k - 1 for FLOAT k, as last parsed
    int32_t m_selfUpdate = 0;          // 1 while textToFloats runs
    tq::OwnWrite m_ownFloats[kFloatCount];  // textToFloats' last write of each FLOAT pin
    tq::OwnWriteOf<std::string> m_ownText;  // floatsToText's last text
    bool m_ownTextParsed = false;           // a report of that text has parsed it
};
