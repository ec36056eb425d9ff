// tq_GUIFl2TeP through our host: 32 FLOAT pins to one comma-separated text
// and back, in the directions "Mode" turns on, and how the module's own
// writes come back to it.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/floats_text.h"
#include "tests/gui_text_fixture.h"

namespace {

using namespace gui_text;

constexpr uint32_t kModuleIndex = 8;  // tq_GUIFl2TeP in the catalogue
constexpr int kOutput = 0;            // the text; FLOAT k is pin k
constexpr int kFloats = 32;
constexpr int kMode = 33;
enum Mode : int { kBoth = 0, kFloatsToText = 1, kTextToFloats = 2, kNeither = 3 };

std::array<float, kFloats> allAt(float value) {
    std::array<float, kFloats> values;
    values.fill(value);
    return values;
}

// Each field followed by a comma, and "0.000000," for the FLOAT pins after them.
std::string moduleText(const std::vector<std::string>& fields) {
    std::string text;
    for (int k = 1; k <= kFloats; ++k)
        text += (k <= static_cast<int>(fields.size()) ? fields[k - 1] : "0.000000") + ",";
    return text;
}

TEST(FloatsTextLifecycle, TicksRunFromStartUpToCloseAndDoNothing) {
    tqhost::GuiInstance gui(pack(), kModuleIndex);
    gui.initialise(1);
    EXPECT_TRUE(gui.ticksEnabled());
    EXPECT_EQ(gui.tick(5), 5);
    EXPECT_EQ(gui.lastTickResult(), 1);
    EXPECT_EQ(gui.log().requests(GH_SET_PIN_TEXT).size() + gui.log().requests(GH_SET_PIN_VALUE).size(), 0u);
    gui.close();
    EXPECT_FALSE(gui.ticksEnabled());
}

class FloatsText : public GuiModuleTest<kModuleIndex> {
protected:
    // The FLOAT pins have no default, so the host has no value for them: here
    // they start at 0, as if wired to controls at 0.
    FloatsText() {
        for (int k = 1; k <= kFloats; ++k) gui.setValue(k, 0.0, false);
    }

    void setMode(int mode) { gui.setValue(kMode, mode, false); }

    std::array<float, kFloats> floats() const {
        std::array<float, kFloats> values{};
        for (int k = 1; k <= kFloats; ++k) values[k - 1] = static_cast<float>(gui.value(k));
        return values;
    }

    // Every slot of the module's memory at 9.0, so that untouched slots show.
    void startAtNine() {
        setMode(kTextToFloats);
        std::string nines;
        for (int k = 0; k < kFloats; ++k) nines += "9,";
        gui.setText(kOutput, nines);
        ASSERT_EQ(floats(), allAt(9.0f));
        gui.log().clear();
    }
};

// ---- floats to text ------------------------------------------------------------

TEST_P(FloatsText, FloatChangeWritesEveryValueFollowedByAComma) {
    for (int mode : {kBoth, kFloatsToText}) {
        setMode(mode);
        for (int k = 1; k <= kFloats; ++k) gui.setValue(k, 0.0, false);
        gui.setValue(2, -1.0, false);
        gui.setValue(1, 0.5);
        EXPECT_EQ(gui.text(kOutput), moduleText({"0.500000", "-1.000000"})) << "Mode " << mode;
        ASSERT_EQ(gui.text(kOutput).size(), 9u + 10u + 30u * 9u);
    }
}

// Each value's whole "%f" text, however long, with its comma after it: a text
// of 30 characters or more no longer runs into the next value.
TEST_P(FloatsText, LongAndNonFiniteValuesKeepTheirWholeTextAndComma) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.1234567, "0.123457"},
        {-1e-7, "-0.000000"},
        {0x1p70, "1180591620717411303424.000000"},    // 29 characters
        {-0x1p70, "-1180591620717411303424.000000"},  // 30
        {0x1p100, "1267650600228229401496703205376.000000"},
        {FLT_MAX, "340282346638528859811704183484516925440.000000"},
        {-FLT_MAX, "-340282346638528859811704183484516925440.000000"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {16.000001, "16.000002"},  // the nearest float is 16.0000019...
    };
    setMode(kFloatsToText);  // the text is not parsed back here
    std::vector<std::string> fields;
    for (int k = 1; k <= kFloats; ++k) {
        const bool listed = k <= static_cast<int>(std::size(cases));
        gui.setValue(k, listed ? cases[k - 1].value : 0.0, false);
        if (listed) fields.emplace_back(cases[k - 1].text);
    }
    gui.notifyChanged(kFloats);
    EXPECT_EQ(gui.text(kOutput), moduleText(fields));
}

TEST_P(FloatsText, ModeDecidesWhetherFloatChangesWriteTheText) {
    setMode(kTextToFloats);
    gui.setValue(3, 2.0);
    setMode(kNeither);
    gui.setValue(3, 3.0);
    EXPECT_EQ(requests(GH_SET_PIN_TEXT), 0u);
    EXPECT_EQ(gui.text(kOutput), "");

    gui.setValue(kMode, kFloatsToText);  // the change of Mode itself writes at once
    EXPECT_EQ(gui.text(kOutput), moduleText({"0.000000", "0.000000", "3.000000"}));
    gui.setValue(3, 4.0, false);
    gui.setValue(kMode, kBoth);
    EXPECT_EQ(gui.text(kOutput), moduleText({"0.000000", "0.000000", "4.000000"}));
    gui.setValue(3, 5.0, false);
    gui.setValue(kMode, kTextToFloats);
    EXPECT_EQ(gui.text(kOutput), moduleText({"0.000000", "0.000000", "4.000000"}));
}

// ---- text to floats ------------------------------------------------------------

std::string fieldsOneTo(int count, const std::string& padding) {
    std::string text;
    for (int k = 1; k <= count; ++k) text += padding + std::to_string(k) + (k < count ? "," : "");
    return text;
}

TEST_P(FloatsText, TextFieldsGoToTheFloatPinsAndUnheldSlotsKeepTheirValues) {
    struct Case {
        std::string text;
        std::vector<float> first;  // FLOAT 1 .. n; the others keep 9.0
    };
    std::vector<float> oneToThirtyTwo;
    for (int k = 1; k <= kFloats; ++k) oneToThirtyTwo.push_back(static_cast<float>(k));
    const Case cases[] = {
        {"1,2,3", {1, 2, 3}},  // the text after the last comma is a field
        {"1,2,3,", {1, 2, 3, 3}},  // so a trailing comma makes an empty one, which repeats
        {"1,,3", {1, 1, 3}},
        {"5", {5}},
        {" 2.5e1,-0.5x,abc", {25, -0.5f, 0}},
        {",5", {0, 5}},  // an empty first field has nothing to repeat: atof("")
        {"0.1234567,1e39,-1e-50", {0.1234567f, INFINITY, -0.0f}},
        {fieldsOneTo(40, ""), oneToThirtyTwo},  // fields after the 32nd are ignored
        // Over 1024 characters, each field over 32: read whole.
        {fieldsOneTo(32, std::string(40, ' ')), oneToThirtyTwo},
        {std::string(5000, ' ') + "7" + std::string(5000, '0') + "x,8", {INFINITY, 8}},
    };
    for (int mode : {kBoth, kTextToFloats}) {
        for (const Case& c : cases) {
            startAtNine();
            setMode(mode);
            for (int k = 1; k <= kFloats; ++k) gui.setValue(k, -77.0, false);  // shows which pins are written
            gui.setText(kOutput, c.text);
            deliverHeld();

            std::array<float, kFloats> expected = allAt(9.0f);
            std::copy(c.first.begin(), c.first.end(), expected.begin());
            const std::string shown = c.text.size() <= 40 ? c.text : c.text.substr(0, 40) + "...";
            EXPECT_EQ(floats(), expected) << "Mode " << mode << ", text \"" << shown << "\"";
            EXPECT_EQ(gui.text(kOutput), c.text) << "the text stays as it was typed";
        }
    }
}

TEST_P(FloatsText, EmptyTextOrModeWithoutTextToFloatsWritesNoFloat) {
    struct Case {
        int mode;
        const char* text;
    };
    const Case cases[] = {{kBoth, ""}, {kFloatsToText, ""}, {kTextToFloats, ""}, {kNeither, ""},
                          {kFloatsToText, "1,2,3"}, {kNeither, "1,2,3"}, {-1, "1,2,3"}};
    for (const Case& c : cases) {
        setMode(c.mode);
        gui.setValue(1, 42.0, false);
        gui.log().clear();
        gui.setText(kOutput, c.text);
        EXPECT_EQ(requests(GH_SET_PIN_VALUE), 0u) << "Mode " << c.mode << ", text \"" << c.text << "\"";
        EXPECT_EQ(gui.value(1), 42.0);
        EXPECT_EQ(gui.text(kOutput), c.text);
    }
}

// ---- the module's own writes reported back --------------------------------------

// In mode 0 a report of the module's own text parses it again, so every
// FLOAT pin takes the value of its own six-decimal text; the reports of those
// FLOAT writes rebuild no text. One round under every host: one text, and
// one parse's 32 FLOAT writes where the host reports the text back.
TEST_P(FloatsText, ReportedOwnTextSetsEachFloatToItsSixDecimalValueInOneRound) {
    setMode(kBoth);
    gui.setValue(32, 5.0, false);
    gui.setValue(1, 0.1234567);
    deliverHeld();
    std::vector<std::string> fields(kFloats, "0.000000");
    fields.front() = "0.123457", fields.back() = "5.000000";
    EXPECT_EQ(gui.text(kOutput), moduleText(fields));
    const bool reported = GetParam().mode != EchoMode::None;
    EXPECT_EQ(gui.value(1), reported ? 0.123457f : 0.1234567f);
    EXPECT_EQ(gui.value(32), 5.0f);
    EXPECT_EQ(requests(GH_SET_PIN_TEXT), 1u);
    EXPECT_EQ(requests(GH_SET_PIN_VALUE), reported ? size_t{kFloats} : 0u);
}

// Reports of the FLOAT writes a typed text causes rebuild no text, whether
// they come while textToFloats writes (under the guard) or afterwards (the
// module's own values, just written), so the text stays as typed.
TEST_P(FloatsText, TypedTextStaysAsTypedWhenTheFloatWritesItCausesAreReported) {
    setMode(kBoth);
    gui.setText(kOutput, "1,2,3");
    deliverHeld();
    EXPECT_EQ(floats()[2], 3.0f);
    EXPECT_EQ(gui.text(kOutput), "1,2,3");
    EXPECT_EQ(requests(GH_SET_PIN_TEXT), 0u);
}

// The dispatch entry catches a failed allocation of the typed text; the guard
// textToFloats had set must come down with it, or no FLOAT change would ever
// write the text again.
TEST(FloatsTextFailure, ATextThatFailsToAllocateLeavesFloatChangesWritingTheText) {
    FailingTextHost host(kMode + 1);  // Mode 0, every FLOAT at 0.0
    GuiPlugRecord* gui = host.make<GUI_tq_GUIFl2TeP>();
    host.dispatch(gui, GM_INITIALISE, 1);
    host.texts[kOutput] = "1,2,3";
    host.textReadsToFail = 1;
    EXPECT_EQ(host.dispatch(gui, GM_PIN_VALUE_CHANGED, kOutput), 0);
    EXPECT_EQ(host.textWrites, 0);

    host.dispatch(gui, GM_PIN_VALUE_CHANGED, 1);
    EXPECT_EQ(host.texts[kOutput], moduleText({}));
    host.dispatch(gui, GM_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Echo, FloatsText, ::testing::ValuesIn(kEchoModes), echoParamName);

}  // namespace
