// tq_DSPTeP2Fl through our host: the pin table, the start-up reports, the
// parse of value texts into the 32 outputs, and the 33 reports of each change.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "tests/value_text_fixture.h"

namespace {

using namespace value_text;

constexpr const char* kModule = "tq_DSPTeP2Fl";

class TextToFloats : public ModuleTest {
protected:
    TextToFloats() : ModuleTest(kModule) {}

    void SetUp() override {
        dsp.setClock(5000);
        dsp.open();
    }

    // Every output and value entry at 9.0, so that untouched outputs show.
    void startAtNine() {
        changeText(everyField("9"));
        for (int k = 1; k <= kOutputs; ++k) ASSERT_EQ(dsp.value(k), 9.0);
        dsp.log().clear();
    }
};

TEST_F(TextToFloats, OpenAnnouncesEveryOutputAtZeroThenSleeps) {
    for (int k = 1; k <= kOutputs; ++k) EXPECT_EQ(dsp.value(k), 0.0) << "FLOAT " << k;
    expectAllOutputs(statusRequests(), PS_ONE_SHOT, 5000);
    const auto requests = dsp.log().select(tqhost::LogEntry::Kind::Request);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().opcode, HM_SLEEP);
    EXPECT_TRUE(dsp.sleeping());
}

struct ParseCase {
    std::string text;
    float float1, float2, float3, rest;  // rest: FLOAT 4 to 32
};

std::string describe(const std::string& text) {
    if (text.size() <= 40) return "\"" + text + "\"";
    return std::to_string(text.size()) + "-byte text \"" + text.substr(0, 40) + "...\"";
}

TEST_F(TextToFloats, ParsesEachCommaTerminatedFieldIntoItsOutput) {
    const std::string megabyteOfSpaces(1 << 20, ' ');
    const ParseCase cases[] = {
        {"", 0, 9, 9, 9},
        {"5", 0, 9, 9, 9},  // one byte: 0.0, not 5.0
        {"12", 1, 9, 9, 9},  // no comma: 1.0
        {"5,", 5, 9, 9, 9},
        {"1,2,3", 1, 2, 9, 9},  // the text after the last comma is not a field
        {"1,2,3,", 1, 2, 3, 9},
        {"1,,3,", 1, 1, 3, 9},  // an empty field repeats the one before
        {"1,,,", 1, 1, 1, 9},
        {"2.5e1,-0.5x,abc,", 25, -0.5f, 0, 9},
        {"1.000000,2.000000,3.000000,", 1, 2, 3, 9},  // the form tq_GUIFl2TeP writes
        {" 2.5e1 ,", 25, 9, 9, 9},
        {",5,", 0, 5, 9, 9},  // an empty first field has nothing to repeat
        {",,3,", 0, 0, 3, 9},
        {"-1.5e0,+.5e+1, \t7,", -1.5f, 5, 7, 9},
        {everyField("1") + "2,3,", 1, 1, 1, 1},  // fields 33 and later reach no output
        {megabyteOfSpaces + "7," + megabyteOfSpaces + "8,", 7, 8, 9, 9},
        {"3" + std::string(100000, ','), 3, 3, 3, 3},
        {std::string(1 << 20, '5'), 1, 9, 9, 9},
        {"6,5" + std::string(1 << 20, ','), 6, 5, 5, 5},
    };
    for (const ParseCase& c : cases) {
        startAtNine();
        changeText(c.text);
        std::array<float, kOutputs> expected;
        expected.fill(c.rest);
        expected[0] = c.float1, expected[1] = c.float2, expected[2] = c.float3;
        for (int k = 1; k <= kOutputs; ++k)
            EXPECT_EQ(dsp.value(k), expected[k - 1]) << "FLOAT " << k << " after " << describe(c.text);
    }
}

TEST_F(TextToFloats, FieldsConvertToTheNearestFloat) {
    // 0.1 and 16777217 are not floats; the field's double is rounded once.
    changeText("0.1,16777217,1e39,-1e-50,");
    EXPECT_EQ(dsp.value(1), double(0.1f));
    EXPECT_EQ(dsp.value(2), 16777216.0);
    EXPECT_EQ(dsp.value(3), double(INFINITY));
    EXPECT_EQ(dsp.value(4), 0.0);
}

TEST_F(TextToFloats, EveryChangeReportsFloatOneThenAllThirtyTwoOutputs) {
    startAtNine();
    dsp.setClock(7000);
    changeText("1,2,3,");
    const auto statuses = statusRequests();
    ASSERT_EQ(statuses.size(), 33u);
    EXPECT_EQ(statuses[0].index, 1);
    EXPECT_EQ(statuses[0].value, PS_ONE_SHOT);
    EXPECT_EQ(statuses[0].ptr, 7000u);
    expectAllOutputs({statuses.begin() + 1, statuses.end()}, PS_ONE_SHOT, 7000);
    EXPECT_EQ(dsp.log().count(tqhost::LogEntry::Kind::Request, HM_SLEEP), 0u);
    EXPECT_EQ(dsp.log().count(tqhost::LogEntry::Kind::Request, HM_PROCESS_FUNCTION_CHANGED), 0u);
}

TEST_F(TextToFloats, NullTextReadsAsEmpty) {
    startAtNine();
    clearTextPointer();
    dsp.sendStatus(kInput, PS_ONE_SHOT);
    dsp.process(0);
    EXPECT_EQ(dsp.value(1), 0.0);
    for (int k = 2; k <= kOutputs; ++k) EXPECT_EQ(dsp.value(k), 9.0) << "FLOAT " << k;
    EXPECT_EQ(statusRequests().size(), 33u);
    EXPECT_TRUE(dsp.errors().empty());
}

TEST_F(TextToFloats, NoDspCallAllocates) {
    const std::string texts[] = {everyField("123.456e-7"), "", "7", "1,,3,", std::string(1 << 20, ' ') + "1e400,",
                                 everyField(std::string(5000, '9')), std::string(100000, ',')};
    for (const std::string& text : texts) changeText(text);
    dsp.process(4096);
    dsp.setBlockSize(64);
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
}

}  // namespace
