// tq_DSPTeP2V: the audio-rate twin of tq_DSPTeP2Fl. Field k of the INPUT text,
// divided by 10, becomes a constant signal on "VOLTS k". After a text change
// the module fills the outputs until the next host block starts, reports them
// there as one-shot, fills that block to its end and sleeps: every position of
// the buffers then holds the new values, however the host cut its blocks into
// calls.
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

    // The first process call after a text change, the ones up to the next
    // block start, and the ones of that block.
    void processVolts(int32_t bufferOffset, int32_t sampleFrames) noexcept;
    void processVoltsCountdown(int32_t bufferOffset, int32_t sampleFrames) noexcept;
    void processVoltsSettling(int32_t bufferOffset, int32_t sampleFrames) noexcept;

private:
    float* m_volts[tq::kValueCount];  // bound to "VOLTS 1" .. "VOLTS 32"; the host's buffers
    float m_values[tq::kValueCount];  // field k / 10 of the latest text that had one, at k - 1
    const char* m_text;               // bound to "INPUT"; the host's text, read only
    int32_t m_samplesLeft;            // frames to fill before the announcement, then before sleeping

    void fillVolts(int32_t bufferOffset, int32_t sampleFrames) noexcept;
};

class GUI_tq_DSPTeP2V final : public PassiveGuiHalf {
public:
    using PassiveGuiHalf::PassiveGuiHalf;
};
