// Drives the DSP half of a text-to-values module (tq_DSPTeP2Fl, tq_DSPTeP2V)
// through our host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "tests/pack.h"

namespace value_text {

constexpr int kInput = 0;  // pin "INPUT"; outputs are pins 1 .. 32
constexpr int kOutputs = 32;

// `field` followed by a comma, 32 times: a text that sets every output.
inline std::string everyField(std::string_view field) {
    std::string text;
    for (int k = 0; k < kOutputs; ++k) text.append(field).append(",");
    return text;
}

// Requests with one of `opcodes`, in order, from the log.
inline std::vector<tqhost::LogEntry> requestsOf(const tqhost::DspInstance& dsp, std::vector<int32_t> opcodes) {
    std::vector<tqhost::LogEntry> found;
    for (const tqhost::LogEntry& entry : dsp.log().select(tqhost::LogEntry::Kind::Request))
        for (int32_t opcode : opcodes)
            if (entry.opcode == opcode) found.push_back(entry);
    return found;
}

// Expects `statuses` to report `status` for outputs 1 .. 32 in order (DSP pin
// index = table index for these modules), all at `clock`.
inline void expectAllOutputs(const std::vector<tqhost::LogEntry>& statuses, int32_t status, uint32_t clock) {
    ASSERT_EQ(statuses.size(), size_t(kOutputs));
    for (int k = 1; k <= kOutputs; ++k) {
        const tqhost::LogEntry& report = statuses[k - 1];
        EXPECT_EQ(report.opcode, HM_PIN_STATUS);
        EXPECT_EQ(report.index, k) << "report " << k;
        EXPECT_EQ(report.value, status) << "output " << k;
        EXPECT_EQ(report.ptr, clock) << "output " << k;
    }
}

class ModuleTest : public ::testing::Test {
protected:
    explicit ModuleTest(const char* moduleId) : dsp(pack(), moduleIndex(moduleId)) {}

    // INPUT takes `text` and the host reports the change at the current clock.
    void changeText(std::string_view text) {
        dsp.setText(kInput, text);
        dsp.sendStatus(kInput, PS_ONE_SHOT);
        dsp.process(0);
    }

    // INPUT's member as the host leaves it before it has a text: null.
    void clearTextPointer() {
        *static_cast<const char**>(dsp.pin(kInput).variableAddress) = nullptr;
    }

    std::vector<tqhost::LogEntry> statusRequests() const { return dsp.log().requests(HM_PIN_STATUS); }

    tqhost::DspInstance dsp;
};

}  // namespace value_text
