// The GUI driver against the fixture panel: cells, echo of the module's own
// writes, ticks, texts and the dispatcher calls.
#include <gtest/gtest.h>

#include <bit>
#include <utility>

#include "host/engine/gui_instance.h"
#include "host/engine/poison.h"
#include "host_test_support.h"

namespace tqhost {
namespace {

class HostGui : public ::testing::Test {
protected:
    int pin(const char* name) const { return gui.pinIndex(name); }
    // (pin index, nesting depth) of every GM_PIN_VALUE_CHANGED in the log.
    std::vector<std::pair<int32_t, int>> changeReports() const {
        std::vector<std::pair<int32_t, int>> reports;
        for (const LogEntry& entry : gui.log().select(LogEntry::Kind::Call, GM_PIN_VALUE_CHANGED))
            reports.emplace_back(entry.index, entry.depth);
        return reports;
    }

    Library library{testing::fixturePack()};
    GuiInstance gui{library, testing::kPanel};
};

// Number cells whose pin has no default hold poison until written: NaN with
// the 0x5A pattern for a float pin, 0x5A5A5A5A for an integer one.
TEST_F(HostGui, CellsStartAtThePinDefaults) {
    EXPECT_FLOAT_EQ(gui.value(pin("A")), 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(gui.value(pin("B")))), poison::kFloatBits);
    EXPECT_EQ(gui.value(pin("WIDE COUNT")), static_cast<int32_t>(poison::kWord));
    EXPECT_EQ(gui.text(pin("UPPER")), "");
    gui.setValue(pin("B"), 0.0, false);
    EXPECT_EQ(gui.value(pin("B")), 0.0);
    EXPECT_EQ(gui.value(pin("TICKS LEFT")), 0.0);
    EXPECT_EQ(gui.value(pin("MODE")), 1.0);
    EXPECT_EQ(gui.text(pin("TEXT")), "hello");
    EXPECT_THROW(gui.value(pin("TEXT")), HostError);
    EXPECT_THROW(gui.text(pin("A")), HostError);
}

struct EchoCase {
    Echo echo;
    // Reports after setting A to 3 (B becomes 6), and after setting it to 3
    // again (B is written with 6 again, unchanged).
    std::vector<std::pair<int32_t, int>> first;
    std::vector<std::pair<int32_t, int>> again;
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << echoWords(c.echo); }

class HostGuiEcho : public HostGui, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(HostGuiEcho, ReportsTheModulesOwnWritesAsChosen) {
    const EchoCase& c = GetParam();
    gui.setEcho(c.echo);
    gui.setValue(pin("A"), 3.0);
    EXPECT_FLOAT_EQ(gui.value(pin("B")), 6.0f);
    EXPECT_EQ(changeReports(), c.first);
    gui.log().clear();
    gui.setValue(pin("A"), 3.0);
    EXPECT_EQ(changeReports(), c.again);
    EXPECT_TRUE(gui.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostGuiEcho,
    ::testing::Values(EchoCase{{EchoMode::None}, {{0, 0}}, {{0, 0}}},
                      // From inside the set request, for every write.
                      EchoCase{{EchoMode::Immediate}, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
                      // After the handler returns, only for a changed value ...
                      EchoCase{{EchoMode::Deferred}, {{0, 0}, {1, 0}}, {{0, 0}}},
                      // ... or for every write.
                      EchoCase{{EchoMode::Deferred, false, true}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
                      // Held until delivered.
                      EchoCase{{EchoMode::Held, false, true}, {{0, 0}}, {{0, 0}}}));

// A held echo sends nothing until deliver(), then one report per write or
// one per pin, each reading the cell as it is at delivery; the writes those
// reports cause are held for the next delivery.
TEST_F(HostGui, AHeldEchoDeliversPerWriteOrPerPinWhenAsked) {
    struct Case {
        Echo echo;
        std::vector<std::pair<int32_t, int>> delivered;  // the first delivery's reports
    };
    const Case cases[] = {
        {{EchoMode::Held, false, false}, {{1, 0}, {1, 0}}},
        {{EchoMode::Held, true, false}, {{1, 0}}},
        {{EchoMode::Held, false, true}, {{1, 0}, {1, 0}, {1, 0}}},  // also the write of 8 over 8
        {{EchoMode::Held, true, true}, {{1, 0}}},
    };
    for (const Case& c : cases) {
        GuiInstance panel(library, testing::kPanel);
        panel.setEcho(c.echo);
        panel.setValue(panel.pinIndex("FEEDBACK"), 1, false);
        for (double a : {3.0, 4.0, 4.0}) panel.setValue(panel.pinIndex("A"), a);  // B: 6, 8, 8
        EXPECT_EQ(panel.log().select(LogEntry::Kind::Call, GM_PIN_VALUE_CHANGED).size(), 3u) << echoWords(c.echo);
        panel.log().clear();
        EXPECT_EQ(panel.deliver(), static_cast<int>(c.delivered.size())) << echoWords(c.echo);
        std::vector<std::pair<int32_t, int>> reports;
        for (const LogEntry& entry : panel.log().select(LogEntry::Kind::Call, GM_PIN_VALUE_CHANGED))
            reports.emplace_back(entry.index, entry.depth);
        EXPECT_EQ(reports, c.delivered) << echoWords(c.echo);
        // Each report of B flipped A (from 4 to -3 and back), and those writes wait.
        EXPECT_GT(panel.heldReports(), 0u) << echoWords(c.echo);
        panel.log().clear();
        panel.deliver();
        EXPECT_EQ(panel.log().select(LogEntry::Kind::Call, GM_PIN_VALUE_CHANGED).front().index, panel.pinIndex("A"))
            << echoWords(c.echo);
        EXPECT_TRUE(panel.errors().empty()) << echoWords(c.echo);
    }
    GuiInstance deferred(library, testing::kPanel);
    deferred.setEcho(EchoMode::Deferred);
    EXPECT_THROW(deferred.deliver(), HostError) << "only a held echo holds reports";
}

TEST(EchoWords, EveryEchoOfTheTableReadsBackFromItsWords) {
    for (const Echo echo : kEchoes) {
        std::vector<std::string_view> words;
        const std::string text = echoWords(echo);
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find(' ', start), text.size());
            words.push_back(std::string_view(text).substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(echoFromWords(words), echo) << text;
    }
    struct Case {
        std::vector<std::string_view> words;
        std::optional<Echo> echo;
    };
    const Case cases[] = {
        {{"held"}, Echo{EchoMode::Held}},
        {{"held", "every-write", "per-pin"}, Echo{EchoMode::Held, true, true}},
        {{"deferred", "every-write"}, Echo{EchoMode::Deferred, false, true}},
        {{"immediate", "per-pin"}, std::nullopt},  // the choices belong to deferred and held
        {{"held", "per-pin", "per-write"}, std::nullopt},
        {{"held", "changes", "changes"}, std::nullopt},
        {{"later"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(echoFromWords(c.words), c.echo) << c.words.size() << " words";
}

TEST_F(HostGui, ImmediateReportArrivesBeforeTheSetRequestReturns) {
    gui.setEcho(EchoMode::Immediate);
    gui.setValue(pin("A"), 2.0);
    const auto& entries = gui.log().entries();
    // -> change(A); <- get A; <- set B; -> change(B) nested inside; <- get FEEDBACK
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2].opcode, GH_SET_PIN_VALUE);
    EXPECT_EQ(entries[2].index, pin("B"));
    EXPECT_FLOAT_EQ(entries[2].floatValue, 4.0f);
    EXPECT_EQ(entries[3].kind, LogEntry::Kind::Call);
    EXPECT_EQ(entries[3].depth, 1);
    EXPECT_EQ(entries[4].depth, 2);
}

TEST_F(HostGui, WritesThatFeedEachOtherAreStoppedWithAnError) {
    struct Case {
        EchoMode mode;
        const char* message;
    };
    for (const Case& c : {Case{EchoMode::Deferred, "more than 10000 deferred"}, Case{EchoMode::Immediate, "64 nested"}}) {
        GuiInstance panel(library, testing::kPanel);
        panel.setEcho(c.mode);
        panel.setValue(panel.pinIndex("FEEDBACK"), 1, false);
        panel.setValue(panel.pinIndex("A"), 1.0);  // returns although A and B flip each other for ever
        ASSERT_EQ(panel.errors().size(), 1u);
        EXPECT_NE(panel.errors()[0].find(c.message), std::string::npos) << panel.errors()[0];
        // The next outside change starts with a fresh budget.
        panel.clearErrors();
        panel.setValue(panel.pinIndex("FEEDBACK"), 0, false);
        panel.setValue(panel.pinIndex("A"), 5.0);
        EXPECT_TRUE(panel.errors().empty());
        EXPECT_FLOAT_EQ(panel.value(panel.pinIndex("B")), 10.0f);
    }
}

TEST_F(HostGui, TicksRunOnlyWhileTheModuleHasThemOn) {
    EXPECT_EQ(gui.tick(5), 0);
    EXPECT_TRUE(gui.log().select(LogEntry::Kind::Call, GM_TICK).empty());
    gui.setValue(pin("TICKS LEFT"), 3);  // the module switches ticks on
    EXPECT_TRUE(gui.ticksEnabled());
    EXPECT_EQ(gui.tick(10), 3);          // and off again at the third
    EXPECT_FALSE(gui.ticksEnabled());
    EXPECT_EQ(gui.value(pin("TICKS LEFT")), 0.0);
    EXPECT_EQ(gui.lastTickResult(), 0);
    gui.setValue(pin("TICKS LEFT"), 5);
    EXPECT_EQ(gui.tick(1), 1);
    EXPECT_EQ(gui.lastTickResult(), 1);
}

TEST_F(HostGui, ServesTextsAndWideTexts) {
    struct Case {
        const char* text;
        const char* upper;
        int wideCount;  // characters including the terminator
    };
    for (const Case& c : {Case{"Mixed Case", "MIXED CASE", 11}, Case{"", "", 1}, Case{"a,b;c", "A,B;C", 6}}) {
        gui.setText(pin("TEXT"), c.text);
        EXPECT_EQ(gui.text(pin("UPPER")), c.upper);
        EXPECT_EQ(gui.value(pin("WIDE COUNT")), c.wideCount) << c.text;  // -1 when the wide text differed
    }
}

TEST_F(HostGui, InitialiseFlagIsTrueOnlyForIndexOne) {
    for (auto [index, expected] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
        gui.initialise(index);
        EXPECT_EQ(gui.value(pin("INITIALISED")), expected) << "index " << index;
    }
}

TEST_F(HostGui, PassThroughRequestsAreLogged) {
    gui.dispatch(GM_HOOK_12);
    for (int32_t opcode : {GH_PASS_THROUGH_8, GH_PASS_THROUGH_18, GH_PASS_THROUGH_19, GH_PASS_THROUGH_20})
        EXPECT_EQ(gui.log().requests(opcode).size(), 1u) << opcode;
    const auto eight = gui.log().requests(GH_PASS_THROUGH_8);
    EXPECT_EQ(eight[0].index, 1);
    EXPECT_EQ(eight[0].value, 2);
    EXPECT_TRUE(gui.errors().empty());
}

// The panel writes INITIALISED while it closes: the write is served, but no
// change report goes back into the instance that is going away.
TEST_F(HostGui, NothingIsEchoedIntoAClosingInstance) {
    for (const EchoMode mode : {EchoMode::Immediate, EchoMode::Deferred}) {
        GuiInstance panel(library, testing::kPanel);
        panel.setEcho(mode);
        EXPECT_EQ(panel.close(), 1);
        EXPECT_EQ(panel.log().requests(GH_SET_PIN_VALUE).size(), 1u) << "echo mode " << static_cast<int>(mode);
        const auto calls = panel.log().select(LogEntry::Kind::Call);
        ASSERT_EQ(calls.size(), 1u) << "echo mode " << static_cast<int>(mode);
        EXPECT_EQ(calls[0].opcode, GM_CLOSE);
        EXPECT_TRUE(panel.errors().empty());
    }
}

TEST_F(HostGui, CloseEndsTheInstance) {
    EXPECT_EQ(gui.close(), 1);
    EXPECT_TRUE(gui.isClosed());
    EXPECT_FALSE(gui.ticksEnabled());
    EXPECT_THROW(gui.initialise(), HostError);
}

}  // namespace
}  // namespace tqhost
