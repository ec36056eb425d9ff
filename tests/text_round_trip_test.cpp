// A text written by tq_GUIFl2TeP parses back through tq_DSPTeP2Fl to its 32
// values as rounded to six decimals, through tq_DSPTeP2V to those values
// divided by 10, and through tq_GUIFl2TeP itself to the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#include "host/engine/dsp_instance.h"
#include "tests/gui_text_fixture.h"

namespace {

constexpr uint32_t kFloatsToTextIndex = 8;  // tq_GUIFl2TeP
constexpr uint32_t kTextToFloatsIndex = 4;  // tq_DSPTeP2Fl
constexpr uint32_t kTextToVoltsIndex = 7;   // tq_DSPTeP2V
constexpr int kText = 0;                    // OUTPUT of the GUI module, INPUT of the DSP modules
constexpr int kValues = 32;                 // pins 1 .. 32 on all three
constexpr int kGuiMode = 33;
constexpr int32_t kBlock = 64;

struct Value {
    float written;   // FLOAT k of tq_GUIFl2TeP
    double rounded;  // its "%f" text, read as a number
};

// Values whose six-decimal text rounds, large values whose text is long, and
// for the rest quarters (exact in both binary and six decimals).
std::array<Value, kValues> values() {
    std::array<Value, kValues> table = {{
        {0.1234567f, 0.123457},
        {-2.7182818f, -2.718282},
        {1e-7f, 0.0},
        {-4e-7f, -0.0},
        {123456.789f, 123456.789062},  // 123456.7890625, a tie: to even
        {1.5e-6f, 0.000002},
        {1e21f, 1000000020040877342720.0},
        {-1e21f, -1000000020040877342720.0},
        {1e22f, 9999999778196308361216.0},
        {0x1p70f, 0x1p70},
        {-0x1p70f, -0x1p70},  // 30 characters of text
        {0x1p100f, 0x1p100},
        {FLT_MAX, FLT_MAX},
        {-FLT_MAX, -FLT_MAX},
        {8388607.5f, 8388607.5},
    }};
    for (int k = 16; k <= kValues; ++k) {
        const float quarter = 0.25f * static_cast<float>(k) - 6.0f;
        table[k - 1] = {quarter, quarter};
    }
    return table;
}

// What tq_GUIFl2TeP writes for `table` (Mode "Float --> Text").
std::string writtenText(const std::array<Value, kValues>& table) {
    tqhost::GuiInstance gui(pack(), kFloatsToTextIndex);
    gui.initialise(1);
    gui.setValue(kGuiMode, 1, false);
    for (int k = 1; k <= kValues; ++k) gui.setValue(k, table[k - 1].written, false);
    gui.notifyChanged(1);
    return gui.text(kText);
}

class TextRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_table = values();
        s_text = writtenText(s_table);
    }

    // INPUT of a DSP half takes the text and the host reports the change.
    static void sendText(tqhost::DspInstance& dsp) {
        dsp.setText(kText, s_text);
        dsp.sendStatus(kText, PS_ONE_SHOT);
        dsp.process(0);
    }

    static inline std::array<Value, kValues> s_table;
    static inline std::string s_text;
};

TEST_F(TextRoundTrip, TheTextHoldsThirtyTwoCommaTerminatedFields) {
    ASSERT_FALSE(s_text.empty());
    EXPECT_EQ(std::count(s_text.begin(), s_text.end(), ','), kValues);
    EXPECT_EQ(s_text.back(), ',');
    EXPECT_NE(s_text.find("-340282346638528859811704183484516925440.000000,"), std::string::npos) << s_text;
}

TEST_F(TextRoundTrip, TextToFloatsGivesEachValueRoundedToSixDecimals) {
    tqhost::DspInstance dsp(pack(), kTextToFloatsIndex);
    dsp.open();
    sendText(dsp);
    for (int k = 1; k <= kValues; ++k)
        EXPECT_EQ(static_cast<float>(dsp.value(k)), static_cast<float>(s_table[k - 1].rounded))
            << "FLOAT " << k << " written as " << s_table[k - 1].written;
}

TEST_F(TextRoundTrip, TextToVoltsGivesEachRoundedValueDividedByTen) {
    tqhost::DspInstance dsp(pack(), kTextToVoltsIndex);
    dsp.setBlockSize(kBlock);
    dsp.open();
    sendText(dsp);
    dsp.process(kBlock);
    for (int k = 1; k <= kValues; ++k) {
        const float expected = static_cast<float>(s_table[k - 1].rounded / 10.0);
        const auto block = dsp.lastBlock(k);
        ASSERT_EQ(block.size(), size_t(kBlock));
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [&](float sample) { return sample == expected; }))
            << "VOLTS " << k << ": expected " << expected << ", sample 0 is " << block[0];
    }
}

TEST_F(TextRoundTrip, FloatsToTextReadsItsOwnTextBackToTheSameValues) {
    tqhost::GuiInstance gui(pack(), kFloatsToTextIndex);
    gui.initialise(1);
    gui.setValue(kGuiMode, 2, false);  // "Float <-- Text"
    gui.setText(kText, s_text);
    for (int k = 1; k <= kValues; ++k)
        EXPECT_EQ(static_cast<float>(gui.value(k)), static_cast<float>(s_table[k - 1].rounded)) << "FLOAT " << k;
}

}  // namespace
