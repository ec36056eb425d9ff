// tq_TextPass2 through our host: a pass in the direction MODE names, the
// count of host ticks after it, and the default text at the time-out.
#include <gtest/gtest.h>

#include <string>

#include "modules/text_pass.h"
#include "tests/gui_text_fixture.h"

namespace {

using namespace gui_text;

// Both the start-up test and the fixture below build the module from this index, so a change in
// the catalogue's order has to be followed here or they would test another module.
constexpr uint32_t kModuleIndex = 10;  // tq_TextPass2 in the catalogue
// The values are the pin indices handed to the host calls, so their order has to match the
// module's own pins.
enum Pin : int { kInput = 0, kOutput = 1, kMode = 2, kTimeout = 3, kDefText = 4 };

TEST(TextPassLifecycle, StartUpPassesNothingAndKeepsTicksOff) {
    tqhost::GuiInstance gui(pack(), kModuleIndex);
    gui.setText(kInput, "in", false);
    gui.setText(kOutput, "out", false);
    gui.setValue(kTimeout, 3, false);
    // Start-up must stay silent for either flag; INPUT and OUTPUT hold different texts, so a pass
    // in either direction would show below.
    for (int32_t flag : {0, 1}) gui.initialise(flag);
    EXPECT_FALSE(gui.ticksEnabled());
    EXPECT_EQ(gui.text(kInput), "in");
    EXPECT_EQ(gui.text(kOutput), "out");
    EXPECT_EQ(gui.log().requests(GH_SET_PIN_TEXT).size(), 0u);
    gui.close();
    const auto ticks = gui.log().requests(GH_SET_TICKS);
    // Calling back() on an empty list is undefined, so the test stops here if no tick request was
    // logged.
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back().index, 0) << "ticks are switched off on close";
}

// Each TEST_P below runs once per echo mode, the way the host reports the module's own writes back
// to it, so its expectations must hold in every mode or ask GetParam().
class TextPass : public GuiModuleTest<kModuleIndex> {
protected:
    // The false argument sets a pin without reporting it to the module. A reported DEF TEXT would
    // be written to OUTPUT at once and spoil the case being set up. A count already running is not
    // stopped by this.
    void configure(int mode, int timeout, const std::string& defaultText) {
        gui.setValue(kMode, mode, false);
        gui.setValue(kTimeout, timeout, false);
        gui.setText(kDefText, defaultText, false);
    }
};

struct Direction {
    int mode;
    Pin source, receiver;
};
// MODE 0 passes INPUT to OUTPUT and MODE 1 the reverse; any other mode has no receiving side and
// so no row here.
constexpr Direction kDirections[] = {{0, kInput, kOutput}, {1, kOutput, kInput}};

TEST_P(TextPass, PassesInModeDirectionThenWritesTheDefaultOnTheTimeoutTick) {
    for (const Direction& d : kDirections) {
        SCOPED_TRACE("MODE " + std::to_string(d.mode));
        configure(d.mode, 3, "default");
        gui.setText(d.source, "before", false);
        gui.setText(d.receiver, "before", false);
        // Cleared in each round, so that the write count at the end covers this direction alone.
        gui.log().clear();

        gui.setText(d.receiver, "wrong way");  // the receiving side is no source
        EXPECT_EQ(gui.text(d.source), "before");
        EXPECT_FALSE(gui.ticksEnabled());

        gui.setText(d.source, "hello");
        EXPECT_EQ(gui.text(d.receiver), "hello");
        EXPECT_TRUE(gui.ticksEnabled());

        // tick(n) returns how many ticks were really sent, as it stops once the module switches
        // ticks off. With TIMEOUT 3, two are sent here and only one of the next ten, 2 + 1 = 3.
        EXPECT_EQ(gui.tick(2), 2);
        EXPECT_EQ(gui.text(d.receiver), "hello");
        EXPECT_EQ(gui.tick(10), 1) << "the third tick ends the count";
        EXPECT_EQ(gui.text(d.receiver), "default");
        EXPECT_EQ(gui.text(d.source), "hello");
        EXPECT_FALSE(gui.ticksEnabled());
        EXPECT_EQ(gui.lastTickResult(), 1);
        EXPECT_EQ(requests(GH_SET_PIN_TEXT), 2u) << "one pass and one time-out write; nothing bounced back";
    }
}

// A host that reports at once calls back while the module writes; those
// reports are ignored before the module asks the host anything.
TEST_P(TextPass, ReportsOfItsOwnPassesAndTimeoutWritesAreIgnored) {
    for (const Direction& d : kDirections) {
        configure(d.mode, 1, "default");
        gui.log().clear();
        gui.setText(d.source, "hello");
        gui.tick(10);
        ASSERT_EQ(gui.text(d.receiver), "default");

        // Depth 0 is what the test itself called. A call logged deeper is a report made while the
        // module was writing, and a request deeper than 1 is one the module made while handling
        // such a report.
        size_t nestedReports = 0, nestedRequests = 0;
        for (const tqhost::LogEntry& entry : gui.log().entries()) {
            if (entry.depth == 0) continue;
            if (entry.kind == tqhost::LogEntry::Kind::Call) nestedReports += entry.opcode == GM_PIN_VALUE_CHANGED;
            if (entry.kind == tqhost::LogEntry::Kind::Request) nestedRequests += entry.depth > 1;
        }
        // The two reports belong to the pass and the time-out write. In the other modes no report
        // arrives inside a write.
        EXPECT_EQ(nestedReports, GetParam().mode == EchoMode::Immediate ? 2u : 0u) << "MODE " << d.mode;
        EXPECT_EQ(nestedRequests, 0u) << "MODE " << d.mode;
    }
}

TEST_P(TextPass, ANewPassRestartsTheCount) {
    configure(0, 3, "default");
    gui.setText(kInput, "first");
    EXPECT_EQ(gui.tick(2), 2);
    gui.setText(kInput, "second");
    EXPECT_EQ(gui.text(kOutput), "second");
    // Four ticks have now gone by since "first", more than TIMEOUT 3, but only two since "second",
    // so the default must not be there yet.
    EXPECT_EQ(gui.tick(2), 2);
    EXPECT_EQ(gui.text(kOutput), "second");
    EXPECT_EQ(gui.tick(10), 1);
    EXPECT_EQ(gui.text(kOutput), "default");
}

TEST_P(TextPass, TimeoutCountsTicksAndZeroOrLessMeansNone) {
    struct Case {
        int timeout;
        int ticksSent;  // until the module switches ticks off
        const char* output;
    };
    const Case cases[] = {
        {1, 1, "default"},
        {2, 2, "default"},
        {0, 1, "passed"},  // the first tick turns ticks off and writes nothing
        {-5, 1, "passed"},
    };
    for (const Case& c : cases) {
        configure(0, c.timeout, "default");
        gui.setText(kInput, "passed");
        // Cleared after the pass, so the write counted below can only be the time-out's.
        gui.log().clear();
        EXPECT_EQ(gui.tick(10), c.ticksSent) << "TIMEOUT " << c.timeout;
        EXPECT_EQ(gui.text(kOutput), c.output) << "TIMEOUT " << c.timeout;
        EXPECT_EQ(requests(GH_SET_PIN_TEXT), c.timeout > 0 ? 1u : 0u) << "TIMEOUT " << c.timeout;
    }
}

// Three ticks are already counted when TIMEOUT drops to 2. The count has passed the new limit, so
// a check for equality alone would never end it; the change itself writes nothing and the next
// tick does.
TEST_P(TextPass, LoweringTimeoutBelowTheCountEndsItAtTheNextTick) {
    configure(0, 5, "default");
    gui.setText(kInput, "passed");
    EXPECT_EQ(gui.tick(3), 3);
    gui.setValue(kTimeout, 2);
    EXPECT_EQ(gui.text(kOutput), "passed");
    EXPECT_EQ(gui.tick(10), 1);
    EXPECT_EQ(gui.text(kOutput), "default");
}

// The receiving side is chosen when the count ends, not when the pass is made. The mode change
// does not restart the count: one tick before it and two after make the three of TIMEOUT.
TEST_P(TextPass, ModeChangeDuringACountSendsTheDefaultToTheSideTheNewModeNames) {
    struct Case {
        int newMode;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {1, "default", "passed"},
        {0, "passed", "default"},
        {2, "passed", "passed"},  // no receiving side: nothing is written, ticks stop
    };
    for (const Case& c : cases) {
        configure(0, 3, "default");
        gui.setText(kInput, "passed");
        EXPECT_EQ(gui.tick(1), 1);
        gui.setValue(kMode, c.newMode);
        EXPECT_EQ(gui.tick(10), 2) << "MODE " << c.newMode;
        EXPECT_EQ(gui.text(kInput), c.input) << "MODE " << c.newMode;
        EXPECT_EQ(gui.text(kOutput), c.output) << "MODE " << c.newMode;
        EXPECT_FALSE(gui.ticksEnabled());
    }
}

TEST_P(TextPass, AnEmptySourceIsPassedLikeAnyOther) {
    for (const Direction& d : kDirections) {
        configure(d.mode, 2, "default");
        // The old text makes the pass visible: without a write the receiver would still hold
        // "old".
        gui.setText(d.receiver, "old", false);
        gui.setText(d.source, "");
        EXPECT_EQ(gui.text(d.receiver), "") << "MODE " << d.mode;
        EXPECT_TRUE(gui.ticksEnabled());
        EXPECT_EQ(gui.tick(10), 2);
        EXPECT_EQ(gui.text(d.receiver), "default") << "MODE " << d.mode;
    }
}

TEST_P(TextPass, ModeAndTimeoutChangesAloneNeverPass) {
    gui.setText(kInput, "in", false);
    gui.setText(kOutput, "out", false);
    // Visits both directions; with different texts on the two sides, a pass either way would
    // change one of them.
    for (int mode : {1, 0, 1}) gui.setValue(kMode, mode);
    gui.setValue(kTimeout, 4);
    EXPECT_EQ(gui.text(kInput), "in");
    EXPECT_EQ(gui.text(kOutput), "out");
    EXPECT_FALSE(gui.ticksEnabled());
    EXPECT_EQ(requests(GH_SET_PIN_TEXT), 0u);
}

// In MODE 0 OUTPUT is the receiving side, so this write starts no pass even when it is reported.
// Two ticks before the change and one after it complete the count of 3.
TEST_P(TextPass, DefaultTextChangeWritesOutputAtOnceAndLeavesTheCount) {
    configure(0, 3, "old default");
    gui.setText(kInput, "passed");
    EXPECT_EQ(gui.tick(2), 2);
    gui.setText(kDefText, "new default");
    EXPECT_EQ(gui.text(kOutput), "new default");
    EXPECT_EQ(gui.text(kInput), "passed");
    EXPECT_TRUE(gui.ticksEnabled());
    EXPECT_EQ(gui.tick(10), 1) << "the count was not restarted";
}

// The write for a DEF TEXT change is not guarded: in MODE 1, a report of it
// back on OUTPUT is a pass to INPUT, so INPUT follows exactly when the host
// reports the write.
TEST_P(TextPass, DefaultTextChangeInModeOneIsPassedOnWhenTheHostReportsIt) {
    for (bool outputAlreadyHoldsIt : {false, true}) {
        configure(1, 0, "old default");
        // With TIMEOUT 0 one tick switches ticks off and writes no text, so ticksEnabled() below
        // tells only of this case.
        gui.tick(1);  // ends any count left by the case before
        gui.setValue(kTimeout, 3, false);
        gui.setText(kInput, "in", false);
        gui.setText(kOutput, outputAlreadyHoldsIt ? "def" : "out", false);
        gui.setText(kDefText, "def");
        EXPECT_EQ(gui.text(kOutput), "def");
        // The second argument says whether the write changes OUTPUT's text, since whether it is
        // reported can depend on that as well as on the echo mode.
        const bool reported = reportsBack(GetParam(), !outputAlreadyHoldsIt);
        SCOPED_TRACE(reported ? "write reported" : "write not reported");
        EXPECT_EQ(gui.text(kInput), reported ? "def" : "in");
        EXPECT_EQ(gui.ticksEnabled(), reported) << "a pass starts the count";
    }
}

TEST_P(TextPass, TimeoutWritesTheDefaultTextWholeHoweverLong) {
    // 255 characters and a terminator just fill 256 bytes, and 256 characters need one more; the
    // larger sizes go far beyond that. The distinct first and last characters show a text cut
    // short or shifted.
    for (size_t length : {255u, 256u, 5000u, 100000u}) {
        std::string defaultText(length, 'd');
        defaultText.front() = '<', defaultText.back() = '>';
        for (const Direction& d : kDirections) {
            configure(d.mode, 1, defaultText);
            gui.setText(d.source, "passed");
            EXPECT_EQ(gui.tick(10), 1);
            EXPECT_EQ(gui.text(d.receiver), defaultText) << length << " characters, MODE " << d.mode;
        }
    }
}

// The dispatch entry catches a failed allocation inside a pass; the guard the
// pass had set must come down with it, or every later change would be ignored.
TEST(TextPassFailure, APassWhoseTextFailsToAllocateLeavesLaterChangesHandled) {
    FailingTextHost host(5);  // MODE 0, TIMEOUT 0
    GuiPlugRecord* gui = host.make<GUI_tq_TextPass2>();
    host.dispatch(gui, GM_INITIALISE, 1);
    host.texts[kInput] = "first";
    // Only the next text read fails, so the second change below runs normally and shows whether
    // the guard was lowered.
    host.textReadsToFail = 1;
    // The failure must end inside the dispatch entry: the call returns 0, and no text has been
    // written.
    EXPECT_EQ(host.dispatch(gui, GM_PIN_VALUE_CHANGED, kInput), 0);
    EXPECT_EQ(host.textWrites, 0);

    host.texts[kInput] = "second";
    host.dispatch(gui, GM_PIN_VALUE_CHANGED, kInput);
    EXPECT_EQ(host.texts[kOutput], "second");
    host.dispatch(gui, GM_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Echo, TextPass, ::testing::ValuesIn(kEchoModes), echoParamName);

}  // namespace
