// tq_StrConcat through our host: OUT = A, a space when FILL is 1, then B,
// rebuilt on every change of A or B and on nothing else.
#include <gtest/gtest.h>

#include <string>

#include "tests/gui_text_fixture.h"

namespace {

using namespace gui_text;

// Sets the module's GUI pins without notice, sends one change notice, then looks at the text of
// OUT and at how many times it was written. The parameterised tests repeat this for each of the
// kEchoModes, while the lifecycle test makes its own GuiInstance to watch start-up and close. The
// log has to be cleared after the set-up and before the notice, or the write count would include
// earlier requests.
constexpr uint32_t kModuleIndex = 1;  // tq_StrConcat in the catalogue
// These positions match the tq_StrConcat row in tests/pin_tables_test.cpp and must change with it.
enum Pin : int { kA = 0, kB = 1, kOut = 2, kFill = 3 };

class StringConcat : public GuiModuleTest<kModuleIndex> {
protected:
    // The false arguments hold back the change notice, so the caller decides which single pin is
    // reported as changed.
    void setInputs(const std::string& a, const std::string& b, int fill) {
        gui.setText(kA, a, false);
        gui.setText(kB, b, false);
        gui.setValue(kFill, fill, false);
    }
};

struct JoinCase {
    std::string a, b;
    int fill;
    std::string out;
};

TEST_P(StringConcat, JoinsAFillAndBOnEveryChangeOfAOrB) {
    // Joined with a space these give 5000 + 1 + 3000 = 8001 characters, far longer than the other
    // cases.
    const std::string longA(5000, 'a'), longB(3000, 'b');
    const JoinCase cases[] = {
        {"abc", "xyz", 1, "abc xyz"},
        {"abc", "xyz", 0, "abcxyz"},
        {"", "", 1, " "},
        {"", "x", 1, " x"},        // the leading space stays
        {"x", "", 1, "x "},
        {" a ", " b ", 1, " a   b "},  // nothing is trimmed
        {"abc", "xyz", 2, "abcxyz"},   // any FILL but 1 adds nothing
        {"abc", "xyz", -1, "abcxyz"},
        {longA, longB, 1, longA + " " + longB},
    };
    for (int changed : {kA, kB}) {
        for (const JoinCase& c : cases) {
            setInputs(c.a, c.b, c.fill);
            // Neighbouring cases can expect the same text, as FILL 2 and -1 both give "abcxyz", so
            // without this a missing write could pass unnoticed.
            gui.setText(kOut, "stale", false);
            gui.log().clear();
            gui.notifyChanged(changed);
            EXPECT_EQ(gui.text(kOut), c.out) << "A \"" << c.a.substr(0, 20) << "\", B \"" << c.b.substr(0, 20)
                                             << "\", FILL " << c.fill << ", change of pin " << changed;
            EXPECT_EQ(requests(GH_SET_PIN_TEXT), 1u) << "OUT is written once; its report back changes nothing";
        }
    }
}

TEST_P(StringConcat, FillAndOutChangesAloneWriteNothing) {
    setInputs("abc", "xyz", 0);
    gui.notifyChanged(kA);
    ASSERT_EQ(gui.text(kOut), "abcxyz");

    // This sends a notice, unlike the call in setInputs, so OUT keeping "abcxyz" shows that FILL
    // alone triggers no rebuild.
    gui.setValue(kFill, 1);
    EXPECT_EQ(gui.text(kOut), "abcxyz");
    gui.setText(kOut, "from outside");
    EXPECT_EQ(gui.text(kOut), "from outside");

    gui.setText(kB, "uvw");  // the next change of A or B uses the new FILL
    EXPECT_EQ(gui.text(kOut), "abc uvw");
}

TEST(StringConcatLifecycle, StartUpLeavesOutAsTheHostHoldsItAndTicksOff) {
    tqhost::GuiInstance fresh(pack(), kModuleIndex);
    fresh.setText(kA, "abc", false);
    fresh.setText(kOut, "held", false);
    for (int32_t flag : {0, 1}) fresh.initialise(flag);
    EXPECT_EQ(fresh.text(kOut), "held");
    EXPECT_FALSE(fresh.ticksEnabled());
    EXPECT_EQ(fresh.log().requests(GH_SET_PIN_TEXT).size(), 0u);
    EXPECT_EQ(fresh.dispatch(GM_TICK), 1);
    fresh.close();
    const auto ticks = fresh.log().requests(GH_SET_TICKS);
    // back() below needs at least one entry.
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back().index, 0) << "ticks are switched off on close";
}

INSTANTIATE_TEST_SUITE_P(Echo, StringConcat, ::testing::ValuesIn(kEchoModes), echoParamName);

}  // namespace
