// The three label modules through our host, under every kind of host:
// what the engine does alike in all of them (start-up defaults, the empty-list
// guard, "Clear", "Default Text", the time-out), then each module's own label.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "modules/labels/bool_label.h"
#include "modules/labels/float_label.h"
#include "modules/labels/label_engine.h"
#include "tests/float_label_cases.h"
#include "tests/gui_text_fixture.h"

namespace {

using gui_text::kEchoModes;
using tq::labels::LabelRow;
using tqhost::Echo;
using tqhost::EchoMode;

struct LabelModule {
    const char* id;
    LabelRow row;
    const char* number;  // what the Float label puts between the fields for the value 1
};

void PrintTo(const LabelModule& module, std::ostream* out) { *out << module.id; }

const LabelModule kLabelModules[] = {
    {"tq_FloatLabel", tq::labels::kFloatLabelRow, "1"},
    {"tq_FloatLabel2", tq::labels::kFloatLabel2Row, ""},
    {"tq_BoolLabel", tq::labels::kBoolLabelRow, ""},
};

// Field p of list k is a letter for k and the number p ("a1,a2,..." for the
// first list), so a label names the fields it came from.
std::string letteredList(char letter) {
    std::string list;
    for (int p = 1; p <= 16; ++p) {
        if (p > 1) list += ',';
        list += letter + std::to_string(p);
    }
    return list;
}

// A started label GUI half whose every pin the module reads holds a value:
// "Time-Out" 3, "Clear" true, inputs 0, the lettered lists and "Default Text"
// "idle". Started with flag true, so nothing is written; the log is cleared.
class LabelHalf {
public:
    LabelHalf(const LabelModule& module, Echo echo) : module(module), gui(pack(), moduleIndex(module.id)) {
        gui.setEcho(echo);
        gui.setValue(row().timeOut, 3, false);
        gui.setValue(row().clear, 1, false);
        for (int p = 1; p <= 16; ++p) gui.setValue(input(p), 0, false);
        for (int32_t k = 0; k < row().listCount; ++k) gui.setText(k, letteredList(char('a' + k)), false);
        gui.setText(row().defaultText, "idle", false);
        gui.initialise(1);
        gui.log().clear();
    }

    const LabelRow& row() const { return module.row; }
    int input(int position) const { return row().firstInput + position - 1; }
    std::string first() const { return gui.text(row().firstOutput); }
    std::string second() const { return gui.text(row().secondOutput); }
    // The label the lettered lists give for the value 1 (true) at a position.
    std::string expectedLabel(int position) const {
        const std::string p = std::to_string(position);
        return "a" + p + module.number + "b" + p;
    }
    // Puts 1 on an input, which shows a label in every label module.
    void show(int position) {
        gui.setValue(input(position), 0, false);
        gui.setValue(input(position), 1);
    }
    size_t textWrites() const { return gui.log().requests(GH_SET_PIN_TEXT).size(); }

    LabelModule module;
    tqhost::GuiInstance gui;
};

class LabelEngine : public ::testing::TestWithParam<std::tuple<LabelModule, Echo>> {
protected:
    void TearDown() override { EXPECT_TRUE(half.gui.errors().empty()) << half.gui.errors().front(); }
    Echo echo() const { return std::get<1>(GetParam()); }

    LabelHalf half{std::get<0>(GetParam()), std::get<1>(GetParam())};
    tqhost::GuiInstance& gui = half.gui;
    const LabelRow& row = half.module.row;
};

TEST_P(LabelEngine, EachInputUsesItsOwnFieldOfEveryList) {
    for (int position : {1, 2, 15, 16}) {
        half.show(position);
        EXPECT_EQ(half.first(), half.expectedLabel(position)) << "input pin " << half.input(position);
        EXPECT_EQ(half.second(), half.expectedLabel(position)) << "input pin " << half.input(position);
    }
}

// Start-up, a label, "Clear", "Default Text" and the time-out write the
// "Output" pins and never read them, whatever the host reports back.
TEST_P(LabelEngine, NeverReadsItsOutputs) {
    gui.initialise(0);
    half.show(1);
    gui.setValue(row.clear, 0);
    gui.setText(row.defaultText, "new idle");
    gui.tick(10);
    ASSERT_FALSE(gui.log().requests(GH_SET_PIN_TEXT).empty());
    for (const tqhost::LogEntry& request : gui.log().select(tqhost::LogEntry::Kind::Request)) {
        if (request.opcode != GH_GET_PIN_TEXT && request.opcode != GH_GET_PIN_VALUE) continue;
        EXPECT_NE(request.index, row.firstOutput) << "request " << request.opcode;
        EXPECT_NE(request.index, row.secondOutput) << "request " << request.opcode;
    }
}

TEST_P(LabelEngine, ALabelGoesToTheFirstOutputThenTheSecondAndStartsTheTimeOut) {
    half.show(1);
    std::vector<int32_t> written;
    for (const tqhost::LogEntry& entry : gui.log().requests(GH_SET_PIN_TEXT)) written.push_back(entry.index);
    EXPECT_EQ(written, (std::vector<int32_t>{row.firstOutput, row.secondOutput}));
    EXPECT_TRUE(gui.ticksEnabled());
    EXPECT_EQ(gui.log().requests(GH_SET_TICKS).back().index, 1);
}

// Start-up with flag false fills what is empty; a pin holding any text, a
// single blank included, keeps it.
TEST_P(LabelEngine, StartUpWithFlagFalseFillsOnlyEmptyPins) {
    struct Case {
        int32_t blankPin;  // the one pin that holds a blank at start-up
        const char* defaultText;
    };
    for (const Case c : {Case{row.listCount - 1, "default text"}, Case{row.defaultText, " "}}) {
        SCOPED_TRACE("a blank in pin " + std::to_string(c.blankPin));
        tqhost::GuiInstance fresh(pack(), moduleIndex(half.module.id));
        fresh.setEcho(echo());
        fresh.setValue(row.timeOut, 3, false);
        fresh.setValue(row.clear, 1, false);
        fresh.setText(c.blankPin, " ", false);
        fresh.initialise(0);
        for (int32_t k = 0; k < row.listCount; ++k)
            EXPECT_EQ(fresh.text(k), k == c.blankPin ? " " : tq::labels::kEmptyList) << "list " << k;
        EXPECT_EQ(fresh.text(row.defaultText), c.defaultText);
        EXPECT_FALSE(fresh.ticksEnabled());
        const tqhost::LogEntry firstRequest = fresh.log().select(tqhost::LogEntry::Kind::Request).front();
        EXPECT_EQ(firstRequest.opcode, GH_SET_TICKS) << "ticks are switched off first";
        EXPECT_EQ(firstRequest.index, 0);
        // Reported back, a new "Default Text" goes to the outputs like any change of it.
        const bool defaultWritten = c.blankPin != row.defaultText;
        const std::string shown = gui_text::reportsBack(echo()) && defaultWritten ? "default text" : "";
        EXPECT_EQ(fresh.text(row.firstOutput), shown);
        EXPECT_EQ(fresh.text(row.secondOutput), shown);
        EXPECT_TRUE(fresh.errors().empty()) << fresh.errors().front();
    }
}

TEST_P(LabelEngine, StartUpWithFlagTrueWritesNothing) {
    tqhost::GuiInstance fresh(pack(), moduleIndex(half.module.id));
    fresh.setEcho(echo());
    fresh.initialise(1);
    EXPECT_EQ(fresh.log().requests(GH_SET_PIN_TEXT).size(), 0u);
    for (int32_t k = 0; k < row.listCount; ++k) EXPECT_EQ(fresh.text(k), "");
    EXPECT_EQ(fresh.text(row.defaultText), "");
    EXPECT_FALSE(fresh.ticksEnabled());
}

// While any list is empty no change writes anything, "Clear" and "Default
// Text" included; filled again, the module works as before.
TEST_P(LabelEngine, AnEmptyListFreezesEveryChangeUntilItHoldsTextAgain) {
    for (int32_t list = 0; list < row.listCount; ++list) {
        SCOPED_TRACE("list " + std::to_string(list) + " empty");
        gui.setText(list, "");
        gui.log().clear();
        half.show(2);
        gui.setValue(row.clear, 1);
        gui.setValue(row.clear, 0);
        gui.setText(row.defaultText, "new idle");
        EXPECT_EQ(half.textWrites(), 0u);
        EXPECT_FALSE(gui.ticksEnabled());

        gui.setText(list, letteredList(char('a' + list)));
        EXPECT_EQ(half.textWrites(), 0u) << "a list change writes nothing";
        half.show(2);
        EXPECT_EQ(half.first(), half.expectedLabel(2));
        gui.tick(10);
        EXPECT_EQ(half.second(), "new idle");
        gui.setText(row.defaultText, "idle", false);
    }
}

TEST_P(LabelEngine, ClearWritesTheDefaultTextWhenItTurnsFalseAndLeavesTheTimeOutRunning) {
    half.show(1);
    gui.tick(1);
    gui.log().clear();
    gui.setValue(row.clear, 1);
    gui.setValue(row.clear, 1);
    EXPECT_EQ(half.textWrites(), 0u) << "Clear true writes nothing";
    gui.setValue(row.clear, 0);
    EXPECT_EQ(half.first(), "idle");
    EXPECT_EQ(half.second(), "idle");
    EXPECT_TRUE(gui.ticksEnabled());
    gui.setText(row.firstOutput, "typed over", false);
    EXPECT_EQ(gui.tick(10), 3) << "the count went on from tick 1";
    EXPECT_EQ(half.first(), "idle") << "the time-out writes the default text again";
    EXPECT_FALSE(gui.ticksEnabled());
}

TEST_P(LabelEngine, ADefaultTextChangeIsShownAtOnceAndLeavesTheCount) {
    half.show(1);
    gui.tick(2);
    gui.setText(row.defaultText, "new idle");
    EXPECT_EQ(half.first(), "new idle");
    EXPECT_EQ(half.second(), "new idle");
    EXPECT_EQ(gui.tick(10), 2) << "the count was not restarted";

    const std::string longText(5000, 'd');  // used whole, however long
    gui.setText(row.defaultText, longText);
    EXPECT_EQ(half.second(), longText);
}

TEST_P(LabelEngine, ChangesOfListsOutputsAndTimeOutWriteNothing) {
    half.show(3);
    gui.log().clear();
    gui.setText(0, letteredList('z'));
    gui.setText(row.firstOutput, "typed");
    gui.setText(row.secondOutput, "typed");
    gui.setValue(row.timeOut, 7);
    for (int outside : {row.timeOut + 1, 40, -1}) gui.dispatch(GM_PIN_VALUE_CHANGED, outside);
    EXPECT_EQ(half.textWrites(), 0u);
    EXPECT_EQ(gui.log().requests(GH_SET_TICKS).size(), 0u);
    EXPECT_EQ(gui.tick(20), 8) << "the new Time-Out counts from the label's count";
}

struct TimeOutCase {
    int32_t timeOut;
    int ticks;             // sent until the module switches ticks off
    bool defaultReturns;   // on the last of them
};

TEST_P(LabelEngine, TheDefaultTextReturnsAtTheTickAfterTimeOutTicks) {
    const TimeOutCase cases[] = {{1, 2, true}, {3, 4, true}, {0, 1, false}, {-1, 1, false}, {-2147483647 - 1, 1, false}};
    for (const TimeOutCase& c : cases) {
        SCOPED_TRACE("Time-Out " + std::to_string(c.timeOut));
        gui.setValue(row.timeOut, c.timeOut, false);
        half.show(4);
        gui.log().clear();
        EXPECT_EQ(gui.tick(c.ticks - 1), c.ticks - 1);
        EXPECT_EQ(half.first(), half.expectedLabel(4));
        EXPECT_EQ(gui.tick(100), 1);
        EXPECT_EQ(half.first(), c.defaultReturns ? "idle" : half.expectedLabel(4));
        EXPECT_EQ(half.second(), c.defaultReturns ? "idle" : half.expectedLabel(4));
        EXPECT_EQ(half.textWrites(), c.defaultReturns ? 2u : 0u);
        EXPECT_EQ(gui.lastTickResult(), 1);
    }
}

TEST_P(LabelEngine, ASecondLabelStartsTheCountAgain) {
    half.show(1);
    EXPECT_EQ(gui.tick(2), 2);
    half.show(2);
    EXPECT_EQ(half.first(), half.expectedLabel(2));
    EXPECT_EQ(gui.tick(3), 3);
    EXPECT_EQ(half.first(), half.expectedLabel(2));
    EXPECT_EQ(gui.tick(10), 1);
    EXPECT_EQ(half.first(), "idle");
}

TEST_P(LabelEngine, ALoweredTimeOutReducesTheCountAtTheNextTick) {
    gui.setValue(row.timeOut, 10, false);
    half.show(1);
    EXPECT_EQ(gui.tick(5), 5);
    gui.setValue(row.timeOut, 2);  // (5 + 1) mod 3 = 0
    EXPECT_EQ(gui.tick(10), 1);
    EXPECT_EQ(half.first(), "idle");
}

// 2147483647 + 1 passes the 32-bit range; the label stays for all those ticks.
TEST_P(LabelEngine, TheLargestTimeOutKeepsTheLabel) {
    gui.setValue(row.timeOut, std::numeric_limits<int32_t>::max(), false);
    half.show(16);
    EXPECT_EQ(gui.tick(1000), 1000);
    EXPECT_TRUE(gui.ticksEnabled());
    EXPECT_EQ(half.first(), half.expectedLabel(16));
}

// The second list, 2000 bytes: a field 1 of 150 characters, a long field 2,
// and field 16 starting past byte 1024.
TEST_P(LabelEngine, LongListsAreUsedWholeAndFieldsCutTo100Characters) {
    std::string list = std::string(100, 'k') + std::string(50, 'x') + "," + std::string(1100, 'y') +
                       std::string(14, ',') + "b16";
    list.resize(2000, 'z');
    ASSERT_GT(list.find("b16"), 1024u);
    gui.setText(1, list, false);
    half.show(1);
    EXPECT_EQ(half.first(), "a1" + std::string(half.module.number) + std::string(100, 'k'));
    half.show(16);
    EXPECT_EQ(half.first(), "a16" + std::string(half.module.number) + "b16" + std::string(97, 'z'));
}

INSTANTIATE_TEST_SUITE_P(Modules, LabelEngine, ::testing::Combine(::testing::ValuesIn(kLabelModules),
                                                                  ::testing::ValuesIn(kEchoModes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).id) + "_" +
                                    tqhost::echoName(std::get<1>(info.param));
                         });

// ---- the DSP halves ----

class LabelDsp : public ::testing::TestWithParam<LabelModule> {};

// No DSP pin, one process call that asks to sleep and nothing else, ever.
TEST_P(LabelDsp, DeclaresOnlyGuiPinsAndSleepsFromItsFirstProcessCall) {
    tqhost::DspInstance dsp(pack(), moduleIndex(GetParam().id));
    EXPECT_EQ(dsp.dspPinCount(), 0);
    dsp.open();
    dsp.log().clear();
    dsp.process(64);
    EXPECT_TRUE(dsp.sleeping());
    const std::vector<tqhost::LogEntry> requests = dsp.log().select(tqhost::LogEntry::Kind::Request);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].opcode, HM_SLEEP);
    dsp.process(4096);
    EXPECT_EQ(dsp.log().select(tqhost::LogEntry::Kind::Process).size(), 1u) << "a sleeping module is not called";
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
    EXPECT_TRUE(dsp.errors().empty()) << dsp.errors().front();
}

INSTANTIATE_TEST_SUITE_P(Modules, LabelDsp, ::testing::ValuesIn(kLabelModules),
                         [](const auto& info) { return std::string(info.param.id); });

// ---- each module's own label ----

class ModuleLabel : public ::testing::TestWithParam<Echo> {
protected:
    void TearDown() override {
        for (const LabelHalf* half : {&floatLabel, &floatLabel2, &boolLabel})
            EXPECT_TRUE(half->gui.errors().empty()) << half->module.id << ": " << half->gui.errors().front();
    }

    LabelHalf floatLabel{kLabelModules[0], GetParam()};
    LabelHalf floatLabel2{kLabelModules[1], GetParam()};
    LabelHalf boolLabel{kLabelModules[2], GetParam()};
};

// A value through the host's cell of a "Float" pin is the float itself.
TEST_P(ModuleLabel, FloatLabelShowsPrefixNumberCutToItsDecimalsAndSuffix) {
    tqhost::GuiInstance& gui = floatLabel.gui;
    for (const FloatLabelCase& c : kFloatLabelCases) {
        gui.setText(0, c.pre, false);
        gui.setText(1, c.post, false);
        gui.setText(2, c.decimals, false);
        gui.setValue(floatLabel.input(c.position), c.value);
        EXPECT_EQ(floatLabel.first(), c.label) << "position " << c.position << " = " << c.value << ", Decimals \""
                                               << c.decimals << "\"";
        EXPECT_EQ(floatLabel.second(), c.label);
    }
}

TEST_P(ModuleLabel, FloatLabel2ChoosesTrueFromTheFloatHalfOn) {
    tqhost::GuiInstance& gui = floatLabel2.gui;
    gui.setText(0, "Chorus ,Delay ", false);
    gui.setText(1, "on,on", false);
    gui.setText(2, "off,bypassed", false);
    gui.setValue(6, 1.0);
    EXPECT_EQ(floatLabel2.first(), "Chorus on");
    gui.setValue(7, 0.0);
    EXPECT_EQ(floatLabel2.second(), "Delay bypassed");

    struct Threshold {
        double value;
        const char* label;
    };
    const Threshold cases[] = {
        {0.5, "Chorus on"},     {0.75, "Chorus on"},  {1e30, "Chorus on"}, {std::nextafter(0.5f, 0.0f), "Chorus off"},
        {0.4999999, "Chorus off"}, {0.0, "Chorus off"}, {-1.0, "Chorus off"}, {std::nan(""), "Chorus off"},
        {-std::nan(""), "Chorus off"},
    };
    for (const Threshold& c : cases) {
        gui.setValue(6, c.value);
        EXPECT_EQ(floatLabel2.first(), c.label) << "value " << c.value;
    }
}

TEST_P(ModuleLabel, FloatLabel2WritesAndRestartsTheTimeOutWhenTheChoiceStaysTheSame) {
    tqhost::GuiInstance& gui = floatLabel2.gui;
    gui.setValue(6, 0.8);
    EXPECT_EQ(gui.tick(2), 2);
    gui.log().clear();
    gui.setValue(6, 0.9);
    EXPECT_EQ(floatLabel2.textWrites(), 2u);
    EXPECT_EQ(gui.tick(10), 4) << "the count started again";
}

TEST_P(ModuleLabel, BoolLabelShowsATrueInputAndIgnoresOneTurningFalse) {
    tqhost::GuiInstance& gui = boolLabel.gui;
    gui.setText(0, "Wave: ,Wave: ,Wave: ", false);
    gui.setText(1, "Saw,Square,Sine", false);
    gui.setValue(6, 1);
    EXPECT_EQ(boolLabel.first(), "Wave: Square");
    EXPECT_EQ(boolLabel.second(), "Wave: Square");
    EXPECT_EQ(gui.tick(2), 2);

    gui.log().clear();
    gui.setValue(6, 0);
    EXPECT_EQ(gui.log().requests(GH_SET_PIN_TEXT).size(), 0u);
    EXPECT_EQ(gui.log().requests(GH_SET_TICKS).size(), 0u);
    EXPECT_EQ(boolLabel.first(), "Wave: Square");
    EXPECT_EQ(gui.tick(10), 2) << "the count went on";
    EXPECT_EQ(boolLabel.first(), "idle");
}

TEST_P(ModuleLabel, BoolLabelReplacesTheLabelOnShowAndStartsTheCountAgain) {
    tqhost::GuiInstance& gui = boolLabel.gui;
    gui.setValue(5, 1);
    EXPECT_EQ(boolLabel.first(), "a1b1");
    EXPECT_EQ(gui.tick(2), 2);
    gui.setValue(20, 1);
    EXPECT_EQ(boolLabel.first(), "a16b16");
    EXPECT_EQ(gui.tick(10), 4);
    EXPECT_EQ(boolLabel.first(), "idle");
    EXPECT_EQ(gui.value(5), 1.0);
    EXPECT_EQ(gui.value(20), 1.0) << "the inputs are not touched";
}

INSTANTIATE_TEST_SUITE_P(Echo, ModuleLabel, ::testing::ValuesIn(kEchoModes), gui_text::echoParamName);

// ---- hosts that answer what ours never does ----

// A bare host for one label GUI half made from the module code linked into
// the test: one 32-bit word per pin for value reads (the reads of "Time-Out"
// can be scripted one by one), texts for text reads and writes.
class BareHost {
public:
    explicit BareHost(int pins) : words(pins), texts(pins) {}

    template <class Module>
    void make() {
        record = (new Module(&callback, this))->record();
    }
    ~BareHost() {
        if (record != nullptr) dispatch(GM_CLOSE);
    }
    int32_t dispatch(int32_t opcode, int32_t index = 0) {
        return record->dispatchEntry(record, opcode, index, 0, nullptr, 0.0f);
    }

    GuiPlugRecord* record = nullptr;
    std::vector<int32_t> words;
    std::vector<std::string> texts;
    int32_t scriptedPin = -1;
    std::vector<int32_t> scriptedReads;  // answers for scriptedPin, in order, before its word
    bool ticks = false;

private:
    static int32_t TQ_CDECL callback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float) {
        auto& host = *static_cast<BareHost*>(static_cast<GuiPlugRecord*>(record)->hostCookie);
        switch (opcode) {
        case GH_GET_PIN_VALUE: {
            int32_t word = host.words.at(index);
            if (index == host.scriptedPin && !host.scriptedReads.empty()) {
                word = host.scriptedReads.front();
                host.scriptedReads.erase(host.scriptedReads.begin());
            }
            std::memcpy(ptr, &word, 4);
            return 0;
        }
        case GH_GET_PIN_TEXT:
            return static_cast<int32_t>(reinterpret_cast<intptr_t>(host.texts.at(index).c_str()));
        case GH_SET_PIN_TEXT: host.texts.at(index) = static_cast<const char*>(ptr); return 0;
        case GH_SET_TICKS: host.ticks = index != 0; return 0;
        default: return 0;
        }
    }
};

// A host may read a boolean as any word: only 1 on a "Bool" pin shows a
// label, and only 0 on "Clear" brings the default text back.
TEST(BoolLabelValues, OnlyTheValueOneShowsALabelAndOnlyZeroClears) {
    const LabelRow& row = tq::labels::kBoolLabelRow;
    BareHost host(row.timeOut + 1);
    host.make<GUI_tq_BoolLabel>();
    host.texts[0] = "x,y", host.texts[1] = "1,2";
    host.texts[row.defaultText] = "idle";
    host.words[row.timeOut] = 3;
    host.dispatch(GM_INITIALISE, 1);
    for (int32_t word : {2, -1, 0x7FFFFFFF, 256, static_cast<int32_t>(0x80000000), 0}) {
        host.words[row.firstInput] = word;
        host.dispatch(GM_PIN_VALUE_CHANGED, row.firstInput);
        EXPECT_EQ(host.texts[row.firstOutput], "") << "value " << word;
        EXPECT_FALSE(host.ticks);
    }
    host.words[row.firstInput] = 1;
    host.dispatch(GM_PIN_VALUE_CHANGED, row.firstInput);
    EXPECT_EQ(host.texts[row.firstOutput], "x1");
    for (int32_t word : {1, 2, -1, 0x7FFFFFFF, 256, static_cast<int32_t>(0x80000000)}) {
        host.words[row.clear] = word;
        host.dispatch(GM_PIN_VALUE_CHANGED, row.clear);
        EXPECT_EQ(host.texts[row.firstOutput], "x1") << "Clear " << word;
    }
    host.words[row.clear] = 0;
    host.dispatch(GM_PIN_VALUE_CHANGED, row.clear);
    EXPECT_EQ(host.texts[row.firstOutput], "idle");
    EXPECT_EQ(host.texts[row.secondOutput], "idle");
}

// "Time-Out" is read twice per tick; an answer below 1 the second time (the
// period would be 0 or less) ends the time-out instead of dividing by zero.
TEST(LabelTimeOutReads, ASecondAnswerBelowOneEndsTheTimeOut) {
    for (int32_t second : {0, -1, -2147483647 - 1}) {
        const LabelRow& row = tq::labels::kFloatLabelRow;
        BareHost host(row.timeOut + 1);
        host.make<GUI_tq_FloatLabel>();
        for (int32_t list = 0; list < row.listCount; ++list) host.texts[list] = ",";
        host.texts[row.defaultText] = "idle";
        host.words[row.timeOut] = 3;
        host.dispatch(GM_INITIALISE, 1);
        host.dispatch(GM_PIN_VALUE_CHANGED, row.firstInput);  // the word 0 reads as 0.0f
        ASSERT_EQ(host.texts[row.firstOutput], "0");
        host.scriptedPin = row.timeOut;
        host.scriptedReads = {3, second};
        EXPECT_EQ(host.dispatch(GM_TICK), 1);
        EXPECT_EQ(host.texts[row.firstOutput], "idle") << "second answer " << second;
        EXPECT_FALSE(host.ticks);
    }
}

}  // namespace
