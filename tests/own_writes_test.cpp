// The GUI halves' own writes under every kind of host: the exact requests of
// the countdowns and the magnet under a host that reports while the module
// writes; the time rule that tells a late report of an own write from a
// control's write, case by case; and every GUI module settling after a
// change under every echo of our host.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/validate/random_inputs.h"
#include "tests/gui_clock_fixture.h"

namespace {

using namespace gui_clock;

enum CountdownPin : int { kAnimationPosition = 0, kBool = 1, kStop = 2, kCount = 3 };
enum MagnetPin : int { kValue = 0, kValueCopy = 1, kHandle = 2, kIndicator = 3, kMagnetPosition = 4, kMagnetStrength = 5 };

constexpr Echo kAtOnce{EchoMode::Immediate};
constexpr Echo kNever{EchoMode::None};
constexpr Echo kHeldChanges{EchoMode::Held, false, false};  // one report per write, changes only

// Every request the module made since the log was cleared, at any depth
// (inside the reports of its own writes too), in order.
std::vector<Request> allRequests(const tqhost::GuiInstance& gui) {
    std::vector<Request> requests;
    for (const tqhost::LogEntry& entry : gui.log().select(tqhost::LogEntry::Kind::Request))
        requests.emplace_back(entry.opcode, entry.index);
    return requests;
}

// ---- under a host that reports own writes while they are made ----------------------

const std::vector<Request> kCountdownStart = {
    {GH_GET_PIN_VALUE, kStop}, {GH_SET_PIN_VALUE, kAnimationPosition}, {GH_SET_PIN_VALUE, kBool}, {GH_SET_TICKS, 1}};

// A countdown of 5 s started at 1000 with "Animation Position" at 0.7.
void startCountdown(ClockedGui& host) {
    host.gui.setValue(kAnimationPosition, 0.7, false);
    host.gui.setValue(kBool, 1, false);
    host.gui.setValue(kCount, 9, false);
    host.gui.setValue(kStop, 5, false);
    module_clock::set(1000);
    host.gui.initialise(0);
}

TEST(OwnWritesReportedAtOnce, CountdownsAskExactlyTheirRequests) {
    struct Case {
        const char* what;
        void (*act)(ClockedGui&);
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {"start", [](ClockedGui&) {}, kCountdownStart},
        {"a control moves Animation Position",
         [](ClockedGui& host) { host.gui.setValue(kAnimationPosition, 0.5); }, kCountdownStart},
        {"a control writes Animation Position its own 0.0 a second later",
         [](ClockedGui& host) {
             module_clock::set(2000);
             host.gui.setValue(kAnimationPosition, 0.0);
         },
         kCountdownStart},
        {"Stop (s) changes", [](ClockedGui& host) { host.gui.setValue(kStop, 2); }, kCountdownStart},
        {"Bool and Count change",
         [](ClockedGui& host) {
             host.gui.setValue(kBool, 0);
             host.gui.setValue(kCount, 4);
         },
         {}},
        {"a tick", [](ClockedGui& host) { host.tickAt(2000); }, {{GH_SET_PIN_VALUE, kCount}}},
        {"the ending tick", [](ClockedGui& host) { host.tickAt(6001); },
         {{GH_SET_PIN_VALUE, kCount}, {GH_SET_PIN_VALUE, kAnimationPosition}, {GH_SET_PIN_VALUE, kBool},
          {GH_SET_TICKS, 0}}},
    };
    for (const char* id : {"tq_Lock", "tq_GStop"})
        for (const Case& c : cases) {
            ClockedGui host(id, kAtOnce);
            startCountdown(host);
            if (c.act != cases[0].act) host.gui.log().clear();
            c.act(host);
            EXPECT_EQ(allRequests(host.gui), c.requests) << id << ": " << c.what;
        }
}

TEST(OwnWritesReportedAtOnce, MagnetAsksExactlyItsRequests) {
    struct Case {
        const char* what;
        void (*act)(ClockedGui&);
        std::vector<Request> requests;
    };
    const std::vector<Request> handleRule = {
        {GH_GET_PIN_VALUE, kHandle},  {GH_GET_PIN_VALUE, kMagnetPosition}, {GH_GET_PIN_VALUE, kMagnetStrength},
        {GH_SET_PIN_VALUE, kValue},   {GH_SET_PIN_VALUE, kValueCopy},      {GH_SET_PIN_VALUE, kIndicator}};
    std::vector<Request> valueRule = {
        {GH_GET_PIN_VALUE, kValue}, {GH_GET_PIN_VALUE, kMagnetPosition}, {GH_GET_PIN_VALUE, kMagnetStrength},
        {GH_GET_PIN_VALUE, kValue}, {GH_SET_PIN_VALUE, kValueCopy},      {GH_SET_PIN_VALUE, kHandle}};
    valueRule.insert(valueRule.end(), handleRule.begin(), handleRule.end());  // the handle's report
    const Case cases[] = {
        {"the handle moves", [](ClockedGui& host) { host.gui.setValue(kHandle, 0.125); }, handleRule},
        {"the handle moves again to the same value",
         [](ClockedGui& host) {
             host.gui.setValue(kHandle, 0.125);
             host.gui.log().clear();
             host.gui.setValue(kHandle, 0.125);
         },
         handleRule},
        {"a control sets the value", [](ClockedGui& host) { host.gui.setValue(kValue, 0.75); }, valueRule},
        {"a control sets the value the magnet wrote a second ago",
         [](ClockedGui& host) {
             host.gui.setValue(kHandle, 0.875);  // value 0.75
             module_clock::advance(1000);
             host.gui.log().clear();
             host.gui.setValue(kValue, 0.75);
         },
         valueRule},
        {"the copy, the indicator and the magnet change",
         [](ClockedGui& host) {
             for (int pin : {kValueCopy, kIndicator, kMagnetPosition, kMagnetStrength}) host.gui.setValue(pin, 0.5);
         },
         {}},
    };
    for (const Case& c : cases) {
        ClockedGui host("tq_Magnet", kAtOnce);
        host.gui.setValue(kMagnetPosition, 0.5, false);
        host.gui.setValue(kMagnetStrength, 0.25, false);
        host.gui.initialise(0);
        host.gui.log().clear();
        c.act(host);
        EXPECT_EQ(allRequests(host.gui), c.requests) << c.what;
    }
    // Start-up of a magnet never set: its defaults, reported back and ignored.
    ClockedGui host("tq_Magnet", kAtOnce);
    host.gui.setValue(kMagnetPosition, 0.0, false);
    host.gui.setValue(kMagnetStrength, 0.0, false);
    host.gui.initialise(0);
    const std::vector<Request> startUp = {{GH_SET_TICKS, 0},
                                          {GH_GET_PIN_VALUE, kMagnetPosition},
                                          {GH_GET_PIN_VALUE, kMagnetStrength},
                                          {GH_SET_PIN_VALUE, kMagnetPosition},
                                          {GH_SET_PIN_VALUE, kMagnetStrength}};
    EXPECT_EQ(allRequests(host.gui), startUp) << "start-up";
}

// ---- the time rule, case by case -------------------------------------------------------

// One module under `echo`, with controls' writes and deliveries of held
// reports at given clock readings.
class TimedCase {
public:
    TimedCase(const char* id, Echo echo) : host(id, echo) {}

    void control(int32_t at, int pin, double value) {
        module_clock::set(at);
        gui.setValue(pin, value);
    }
    void deliverAt(int32_t at) {
        module_clock::set(at);
        gui.deliver();
    }

    ClockedGui host;
    tqhost::GuiInstance& gui = host.gui;
};

// A countdown, its pins as a host's would be.
class CountdownCase : public TimedCase {
public:
    using TimedCase::TimedCase;

    void start(int32_t at, int32_t stop, double position) {
        gui.setValue(kAnimationPosition, position, false);
        gui.setValue(kBool, 1, false);
        gui.setValue(kCount, 0, false);
        gui.setValue(kStop, stop, false);
        module_clock::set(at);
        gui.initialise(0);
    }
    void tickAt(int32_t at) {  // its reports stay held
        module_clock::set(at);
        gui.tick(1);
    }
    // Restarts since the log was cleared: each writes 0.0 then "Bool" false.
    size_t restarts() const { return gui.log().requests(GH_SET_TICKS).size() - endings(); }
    size_t endings() const {
        size_t count = 0;
        for (const tqhost::LogEntry& entry : gui.log().requests(GH_SET_TICKS)) count += entry.index == 0;
        return count;
    }
    bool expired() const { return !gui.ticksEnabled() && gui.value(kAnimationPosition) == 1.0; }
};

TEST(OwnWritesByTime, CountdownsTellLateReportsFromControlsWrites) {
    struct Case {
        const char* what;
        Echo echo;
        void (*play)(CountdownCase&);
        size_t restarts;  // after the start
        int32_t endsAfter;  // the first tick past this clock reading ends it; 0: expired at the end
    };
    const Case cases[] = {
        {"a control writes 0.0 a second after the start's own 0.0", kNever,
         [](CountdownCase& c) {
             c.start(1000, 2, 0.7);
             c.gui.log().clear();
             c.control(2000, kAnimationPosition, 0.0);
         },
         1, 4000},
        {"a Stop change writes 0.0 over 0.0, unreported; a control writes 0.0 3 s later", kHeldChanges,
         [](CountdownCase& c) {
             c.start(1000, 2, 0.5);
             c.deliverAt(1004);
             c.control(1500, kStop, 2);  // its 0.0 over 0.0 is no change: never reported
             c.deliverAt(1504);
             c.gui.log().clear();
             c.control(4500, kAnimationPosition, 0.0);
         },
         1, 6500},
        {"the start's and the ending's own writes reported together 4 ms after the end", kHeldChanges,
         [](CountdownCase& c) {
             c.start(1000, 2, 0.7);
             c.gui.log().clear();
             c.tickAt(3001);
             ASSERT_TRUE(c.expired());
             c.deliverAt(3005);
             EXPECT_EQ(c.gui.log().select(tqhost::LogEntry::Kind::Call, GM_PIN_VALUE_CHANGED).size(), 4u)
                 << "0.0, false, 1.0, true";
         },
         0, 0},
        {"a control writes 0.7 5 ms after the start; both own 0.0 reported 5 ms later", kHeldChanges,
         [](CountdownCase& c) {
             c.start(1000, 2, 0.5);
             c.gui.log().clear();
             c.control(1005, kAnimationPosition, 0.7);
             c.deliverAt(1010);
             EXPECT_EQ(c.gui.log().select(tqhost::LogEntry::Kind::Call, GM_PIN_VALUE_CHANGED).size(), 1u + 3u)
                 << "the control's, then the start's 0.0 and false and the restart's 0.0";
         },
         1, 3005},
        {"a control writes the module's own 0.0 twice within 100 ms: the one case no module can tell", kNever,
         [](CountdownCase& c) {
             c.start(1000, 2, 0.7);
             c.gui.log().clear();
             c.control(1050, kAnimationPosition, 0.0);
             c.control(1100, kAnimationPosition, 0.0);
         },
         0, 3000},
    };
    for (const char* id : {"tq_Lock", "tq_GStop"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(id) + ": " + c.what);
            CountdownCase countdown(id, c.echo);
            c.play(countdown);
            EXPECT_EQ(countdown.restarts(), c.restarts);
            if (c.endsAfter == 0) {
                EXPECT_TRUE(countdown.expired()) << "ticks " << (countdown.gui.ticksEnabled() ? "on" : "off");
                continue;
            }
            EXPECT_TRUE(countdown.host.tickAt(c.endsAfter));
            EXPECT_FALSE(countdown.expired()) << "still counting at " << c.endsAfter;
            countdown.host.tickAt(c.endsAfter + 1);
            EXPECT_TRUE(countdown.expired()) << "over at " << c.endsAfter + 1;
        }
}

// Under a host that never reports: how long after its own write of 0.0 a
// control's write of 0.0 is taken as the module's own. Up to 500 ms every
// such write; after that none (the restart it causes then makes a new own 0.0).
TEST(OwnWritesByTime, TheSameValueFromAControlCountsAsOwnOnlyNearTheWrite) {
    struct Case {
        int32_t after;          // ms after the start
        size_t afterFirst;      // restarts after one control write of 0.0 at that moment
        size_t afterSecond;     // and after a second one
    };
    const Case cases[] = {{0, 0, 0}, {100, 0, 0}, {101, 0, 0}, {500, 0, 0}, {501, 1, 1}, {5000, 1, 1}};
    for (const char* id : {"tq_Lock", "tq_GStop"})
        for (const Case& c : cases) {
            CountdownCase countdown(id, kNever);
            countdown.start(1000, 5, 0.7);
            countdown.gui.log().clear();
            countdown.control(1000 + c.after, kAnimationPosition, 0.0);
            EXPECT_EQ(countdown.restarts(), c.afterFirst) << id << ", " << c.after << " ms after the own write";
            countdown.control(1000 + c.after, kAnimationPosition, 0.0);
            EXPECT_EQ(countdown.restarts(), c.afterSecond) << id << ", " << c.after << " ms after the own write";
        }
    // A clock set back behind the own write: the write counts as long past.
    CountdownCase countdown("tq_Lock", kNever);
    countdown.start(1000, 5, 0.7);
    countdown.gui.log().clear();
    countdown.control(900, kAnimationPosition, 0.0);
    EXPECT_EQ(countdown.restarts(), 1u);
}

class MagnetCase : public TimedCase {
public:
    explicit MagnetCase(Echo echo) : TimedCase("tq_Magnet", echo) {
        for (int pin = kValue; pin <= kIndicator; ++pin) gui.setValue(pin, -9.0, false);
    }
    void start(double m, double s) {
        gui.setValue(kMagnetPosition, m, false);
        gui.setValue(kMagnetStrength, s, false);
        gui.initialise(0);
    }
};

TEST(OwnWritesByTime, MagnetTellsLateReportsFromControlsWrites) {
    {
        SCOPED_TRACE("the handle moved to 0.1 and then to 0.45, its own values reported 5 ms later");
        MagnetCase magnet(kHeldChanges);
        magnet.start(0.0, 0.0);  // the defaults 0.5 and 0.1: the zone is [0.4, 0.6]
        magnet.control(1000, kHandle, 0.1);
        magnet.control(1000, kHandle, 0.45);
        ASSERT_EQ(magnet.gui.value(kValue), 0.5);
        magnet.gui.log().clear();
        magnet.deliverAt(1005);
        EXPECT_TRUE(magnet.host.writes(kHandle).empty()) << "no value rule";
        EXPECT_EQ(magnet.gui.value(kHandle), static_cast<double>(0.45f));
        EXPECT_EQ(magnet.gui.value(kValue), 0.5);
    }
    {
        SCOPED_TRACE("the value rule's handle report writes pin 0 unchanged; 2 s later, with another M, a control "
                     "writes that value");
        MagnetCase magnet(kHeldChanges);
        magnet.start(0.5, 0.25);
        magnet.control(1000, kValue, 0.25);  // handle 0.125
        magnet.deliverAt(1005);              // the handle rule writes 0.25 over 0.25: never reported
        ASSERT_EQ(magnet.gui.value(kHandle), 0.125);
        magnet.control(3005, kMagnetPosition, 0.625);
        magnet.gui.log().clear();
        magnet.control(3005, kValue, 0.25);
        const double m = 0.625, lower = 0.625 - 0.25;
        EXPECT_EQ(magnet.host.writes(kHandle), std::vector<double>{static_cast<float>(lower * 0.25 / m)})
            << "the value rule with the new magnet";
    }
}

// ---- every GUI module settles under every echo -------------------------------------

// Every module with GUI pins, under every echo of our host: random changes of
// its GUI pins, ticks and small clock steps; a held echo delivers round after
// round (5 ms apart) until nothing is held. Each change must settle: no more
// than kMaxReports reports of the module's own writes, and no protocol fault.
class EveryGuiModule : public ::testing::TestWithParam<Echo> {};

TEST_P(EveryGuiModule, SettlesAfterEachChange) {
    constexpr size_t kMaxReports = 3000;
    for (const tqhost::ModuleInfo& module : pack().modules()) {
        module_clock::Control clock(1000);
        tqhost::GuiInstance gui(pack(), module.index);
        std::vector<tqhost::PinEntry> guiPins;
        for (const tqhost::PinEntry& pin : gui.pins())
            if (pin.isGuiPin()) guiPins.push_back(pin);
        if (guiPins.empty()) continue;
        gui.setEcho(GetParam());
        gui.initialise(1);
        std::mt19937 random(7);
        for (int step = 0; step < 60; ++step) {
            const tqhost::PinEntry& pin = guiPins[random() % guiPins.size()];
            gui.log().clear();
            tqhost::checks::setRandomInput(gui, pin, random);
            if (gui.ticksEnabled() && random() % 2 == 0) gui.tick(1);
            for (int round = 0; gui.heldReports() > 0 && round < 1000; ++round) {
                module_clock::advance(5);
                gui.deliver();
            }
            const size_t reports = gui.log().select(tqhost::LogEntry::Kind::Call, GM_PIN_VALUE_CHANGED).size();
            ASSERT_LE(reports, kMaxReports) << module.id << ", change of pin " << pin.tableIndex << " at step " << step;
            ASSERT_EQ(gui.heldReports(), 0u) << module.id << " still writing at step " << step;
            ASSERT_TRUE(gui.errors().empty()) << module.id << ": " << gui.errors().front();
            module_clock::advance(static_cast<int32_t>(random() % 20));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Echoes, EveryGuiModule, ::testing::ValuesIn(tqhost::kEchoes),
                         [](const auto& info) { return tqhost::echoName(info.param); });

}  // namespace
