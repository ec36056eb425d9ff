// tq_DSPTeP2V: the audio-rate twin of tq_DSPTeP2Fl. Field k of the INPUT text,
// divided by 10, becomes a constant signal on "VOLTS k". After a text change
// the module streams for one process call, fills once more in the next one
// (reporting the outputs as one-shot when that call covers a whole block), and
// sleeps.
#pragma once

#include "modules/common/value_text.h"
#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"

class DSP_tq_DSPTeP2V final : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override;
    void open() noexcept override;
    void onPinStatusChange(SEPin* pin) noexcept override;  // the text changed
    void parseFields() noexcept;

    // The first process call after a text change, and the ones after it.
    void processVolts(int32_t bufferOffset, int32_t sampleFrames) noexcept;
    void processVoltsCountdown(int32_t bufferOffset, int32_t sampleFrames) noexcept;

private:
    float* m_volts[tq::kValueCount];  // bound to "VOLTS 1" .. "VOLTS 32"; the host's buffers
    float m_values[tq::kValueCount];  // field k / 10 of the latest text that had one, at k - 1
    const char* m_text;               // bound to "INPUT"; the host's text, read only
    int32_t m_samplesLeft;            // set by every processVolts
};

class GUI_tq_DSPTeP2V final : public PassiveGuiHalf {
public:
    using PassiveGuiHalf::PassiveGuiHalf;
};
