// tq_Lock and tq_GStop through our host with a controlled millisecond clock:
// the start, the seconds left on every tick, the end strictly after the end
// time, the restarts, the longest stop the clock can measure, and 32-bit time
// that wraps around. Both modules, under a host that never reports their own
// writes, one that reports them at once and one that reports them after the
// module has returned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "se_sdk2/millisecond_clock.h"
#include "tests/gui_clock_fixture.h"

namespace {

using namespace gui_clock;

enum Pin : int { kAnimationPosition = 0, kBool = 1, kStop = 2, kCount = 3 };

constexpr int32_t kStart = 1000;  // clock reading at the start

// A countdown of one of the two modules, its pins given values as a host's
// would have, started at kStart with "Stop (s)" = stop.
class Countdown : public ::testing::TestWithParam<std::tuple<const char*, Echo>> {
protected:
    Countdown() : host(std::get<0>(GetParam()), std::get<1>(GetParam())) {}

    void start(int32_t stop, int32_t at = kStart) {
        gui.setValue(kAnimationPosition, 0.7, false);
        gui.setValue(kBool, 1, false);
        gui.setValue(kCount, 99, false);
        gui.setValue(kStop, stop, false);
        module_clock::set(at);
        gui.initialise(0);
        host.deliverHeld();
        gui.log().clear();
    }
    // A control writes `value` to a pin, and a held echo delivers what it causes.
    void control(int pin, double value) {
        gui.setValue(pin, value);
        host.deliverHeld();
    }
    bool tickAt(int32_t milliseconds) { return host.tickAt(milliseconds); }
    bool counting() const {
        return gui.ticksEnabled() && gui.value(kAnimationPosition) == 0.0 && gui.value(kBool) == 0;
    }
    bool expired() const {
        return !gui.ticksEnabled() && gui.value(kAnimationPosition) == 1.0 && gui.value(kBool) == 1;
    }

    ClockedGui host;
    tqhost::GuiInstance& gui = host.gui;
};

TEST_P(Countdown, StartWritesPositionZeroAndFalseThenSwitchesTicksOn) {
    gui.setValue(kAnimationPosition, 0.7, false);
    gui.setValue(kBool, 1, false);
    gui.setValue(kCount, 99, false);
    gui.setValue(kStop, 5, false);
    gui.initialise(1);
    EXPECT_TRUE(counting());
    EXPECT_EQ(gui.value(kCount), 99) << "Count waits for the first tick";
    const std::vector<Request> expected = {
        {GH_GET_PIN_VALUE, kStop}, {GH_SET_PIN_VALUE, kAnimationPosition}, {GH_SET_PIN_VALUE, kBool},
        {GH_SET_TICKS, 1}};
    std::vector<Request> requests = host.topRequests();
    ASSERT_GE(requests.size(), expected.size());
    EXPECT_EQ(std::vector<Request>(requests.begin(), requests.begin() + expected.size()), expected);
    // A host that reports late brings the 0.0 back: it is read and taken as
    // the module's own. One that reports at once reports it under the guard,
    // where nothing is read.
    requests.erase(requests.begin(), requests.begin() + expected.size());
    const std::vector<Request> echo = {{GH_GET_PIN_VALUE, kAnimationPosition}};
    EXPECT_EQ(requests, std::get<1>(GetParam()).mode == EchoMode::Deferred ? echo : std::vector<Request>{});
}

// "Stop (s)" 5, ticks every 100 ms: 5 only in the very millisecond of the
// start, then 4, 3, 2, 1, 0; the end time itself still counts, and the
// ending tick writes 0 too.
TEST_P(Countdown, CountsWholeSecondsLeftAndEndsAtTheFirstTickAfterTheEndTime) {
    start(5);
    ASSERT_TRUE(tickAt(kStart));
    EXPECT_EQ(gui.value(kCount), 5);
    for (int32_t now = kStart + 100; now <= kStart + 5000; now += 100) {
        ASSERT_TRUE(tickAt(now));
        ASSERT_EQ(gui.value(kCount), (kStart + 5000 - now) / 1000) << "at " << now;
        ASSERT_TRUE(counting()) << "at " << now;
    }
    ASSERT_TRUE(tickAt(kStart + 5100));
    EXPECT_EQ(gui.value(kCount), 0);
    EXPECT_TRUE(expired());
    EXPECT_EQ(gui.lastTickResult(), 1);
    EXPECT_EQ(gui.tick(5), 0) << "no ticks once expired";
    EXPECT_EQ(gui.value(kCount), 0) << "Count keeps the last tick's value";
}

TEST_P(Countdown, ALateTickWritesTheSecondsPastAsANegativeCountAndEnds) {
    struct Case {
        int32_t late;  // ms after the end time
        int32_t count;
    };
    for (const Case c : {Case{1, 0}, Case{999, 0}, Case{1000, -1}, Case{1999, -1}, Case{2000, -2}}) {
        start(5);
        ASSERT_TRUE(tickAt(kStart + 5000));
        ASSERT_TRUE(counting());
        ASSERT_TRUE(tickAt(kStart + 5000 + c.late));
        EXPECT_EQ(gui.value(kCount), c.count) << c.late << " ms late";
        EXPECT_TRUE(expired()) << c.late << " ms late";
    }
}

TEST_P(Countdown, ZeroAndNegativeStopsEndAtTheFirstTickPastTheEndTime) {
    struct Case {
        int32_t stop;
        int32_t tickAfterStart;
        int32_t count;
        bool ends;
    };
    const Case cases[] = {
        {0, 0, 0, false},  // the clock has not moved past the start
        {0, 1, 0, true},
        {-3, 0, -3, true},
        {-3, 999, -3, true},
        {-3, 1000, -4, true},
    };
    for (const Case& c : cases) {
        start(c.stop);
        ASSERT_TRUE(tickAt(kStart + c.tickAfterStart));
        EXPECT_EQ(gui.value(kCount), c.count) << "stop " << c.stop << ", tick " << c.tickAfterStart;
        EXPECT_EQ(expired(), c.ends) << "stop " << c.stop << ", tick " << c.tickAfterStart;
    }
}

// "Stop (s)" counts at most the 2,147,483 s (2,147,483,000 ms) that two
// readings of the 32-bit millisecond clock can lie apart, either way; a longer
// stop counts as that. The clock's reading wraps around meanwhile.
TEST_P(Countdown, StopIsLimitedToWhatTheMillisecondClockCanMeasure) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kLongest = 2147483;
    constexpr int32_t kLongestMs = kLongest * 1000;
    struct Case {
        int32_t stop;
        int32_t tickAfterStart;  // ms
        int32_t count;
        bool ends;
    };
    const Case cases[] = {
        {kLongest, 0, kLongest, false},
        {kLongest + 1, 0, kLongest, false},
        {3000000, 0, kLongest, false},
        {kMax, 0, kLongest, false},
        {kLongest, kLongestMs, 0, false},  // the reading has wrapped past kMax
        {kLongest, kLongestMs + 1, 0, true},
        {kLongest + 1, kLongestMs, 0, false},
        {kLongest + 1, kLongestMs + 1, 0, true},
        {-kLongest, 0, -kLongest, true},
        {-kLongest - 1, 0, -kLongest, true},
        {kMin, 0, -kLongest, true},
    };
    for (const Case& c : cases) {
        start(c.stop);
        ASSERT_TRUE(tickAt(tq::wrappingAdd(kStart, c.tickAfterStart)));
        EXPECT_EQ(gui.value(kCount), c.count) << "stop " << c.stop << ", tick " << c.tickAfterStart;
        EXPECT_EQ(expired(), c.ends) << "stop " << c.stop << ", tick " << c.tickAfterStart;
        EXPECT_EQ(counting(), !c.ends) << "stop " << c.stop << ", tick " << c.tickAfterStart;
    }
}

// A countdown started just before the clock's reading wraps to negative ends
// on time: the end time wraps with it.
TEST_P(Countdown, ACountdownAcrossTheClocksWrapEndsOnTime) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    start(5, kMax - 2000);
    ASSERT_TRUE(tickAt(kMax - 1900));
    EXPECT_EQ(gui.value(kCount), 4);
    EXPECT_TRUE(counting());
    ASSERT_TRUE(tickAt(tq::wrappingAdd(kMax - 2000, 5000)));
    EXPECT_EQ(gui.value(kCount), 0);
    EXPECT_TRUE(counting()) << "the end time itself still counts";
    ASSERT_TRUE(tickAt(tq::wrappingAdd(kMax - 2000, 5001)));
    EXPECT_TRUE(expired());
}

TEST_P(Countdown, AStopChangeRestartsFromThatMomentWithTheNewLength) {
    start(5);
    ASSERT_TRUE(tickAt(3000));
    EXPECT_EQ(gui.value(kCount), 3);
    module_clock::set(3500);
    gui.log().clear();
    control(kStop, 2);
    EXPECT_TRUE(counting());
    EXPECT_EQ(host.writes(kAnimationPosition), std::vector<double>{0.0}) << "written again although already 0.0";
    EXPECT_EQ(host.writes(kBool), std::vector<double>{0});
    ASSERT_TRUE(tickAt(5500));
    EXPECT_TRUE(counting());
    ASSERT_TRUE(tickAt(5501));
    EXPECT_TRUE(expired());

    // After the end the same value re-arms it; Count waits for the first tick.
    module_clock::set(8000);
    control(kStop, 2);
    EXPECT_TRUE(counting());
    EXPECT_EQ(gui.value(kCount), 0);
    ASSERT_TRUE(tickAt(8000));
    EXPECT_EQ(gui.value(kCount), 2);
}

// A second after the module's own write, the same value is a control's.
TEST_P(Countdown, AnOutsideWriteOfAnimationPositionRestartsEvenWithTheValueItHolds) {
    start(5);
    module_clock::set(2000);
    gui.log().clear();
    control(kAnimationPosition, 0.0);  // what the module wrote
    EXPECT_EQ(host.writes(kAnimationPosition), std::vector<double>{0.0}) << "one restart";
    ASSERT_TRUE(tickAt(7000));
    EXPECT_TRUE(counting()) << "the end moved to 7000";
    ASSERT_TRUE(tickAt(7001));
    EXPECT_TRUE(expired());

    module_clock::set(9000);
    gui.log().clear();
    control(kAnimationPosition, 1.0);  // what the module wrote at the end
    EXPECT_TRUE(counting());
    EXPECT_EQ(host.writes(kAnimationPosition), std::vector<double>{0.0}) << "one restart";
    ASSERT_TRUE(tickAt(14001));
    EXPECT_TRUE(expired());
}

// Its ending 1.0 comes back at once, late or never: the countdown stays over.
TEST_P(Countdown, ItsOwnEndingWriteLeavesItExpiredWithTicksOff) {
    start(2);
    ASSERT_TRUE(tickAt(kStart + 2000));
    gui.log().clear();
    ASSERT_TRUE(tickAt(kStart + 2001));
    const std::vector<Request> ending = {
        {GH_SET_PIN_VALUE, kCount}, {GH_SET_PIN_VALUE, kAnimationPosition}, {GH_SET_PIN_VALUE, kBool}, {GH_SET_TICKS, 0}};
    EXPECT_EQ(host.requestsInside(GM_TICK), ending);
    EXPECT_EQ(host.writes(kAnimationPosition), std::vector<double>{1.0});
    EXPECT_EQ(host.writes(kBool), std::vector<double>{1});
    EXPECT_TRUE(expired());
    module_clock::set(kStart + 9000);
    EXPECT_EQ(gui.tick(3), 0) << "no ticks once expired";
}

// After the end, a control's move restarts it from that moment, once: the
// restart's own 0.0 coming back restarts nothing.
TEST_P(Countdown, AControlsMoveAfterTheEndRestartsItOnce) {
    start(2);
    ASSERT_TRUE(tickAt(kStart + 2001));
    ASSERT_TRUE(expired());
    module_clock::set(5000);
    gui.log().clear();
    control(kAnimationPosition, 0.5);
    EXPECT_TRUE(counting());
    EXPECT_EQ(host.writes(kAnimationPosition), std::vector<double>{0.0});
    EXPECT_EQ(host.writes(kBool), std::vector<double>{0});
    ASSERT_TRUE(tickAt(7000));
    EXPECT_TRUE(counting()) << "the end is 2 s after the move";
    ASSERT_TRUE(tickAt(7001));
    EXPECT_TRUE(expired());
}

// Under a host that reports at once, the reports of the 0.0 and false of a
// start and of the 1.0 and true of the end arrive while the guard is up.
TEST_P(Countdown, ItsOwnWritesNeverRestartIt) {
    start(1);
    module_clock::set(1500);
    control(kStop, 1);
    ASSERT_TRUE(tickAt(2500));
    ASSERT_TRUE(counting()) << "the restart at 1500 was not repeated later";
    ASSERT_TRUE(tickAt(2501));
    EXPECT_TRUE(expired());
    size_t nested = 0;
    for (const tqhost::LogEntry& entry : gui.log().entries()) nested += entry.depth > 1;
    EXPECT_EQ(nested, 0u) << "reports of its own writes ask nothing of the host";
}

TEST_P(Countdown, OutsideWritesOfBoolAndCountChangeNothing) {
    start(2);
    ASSERT_TRUE(tickAt(2000));
    gui.log().clear();
    control(kBool, 1);
    control(kCount, 42);
    EXPECT_TRUE(gui.log().select(tqhost::LogEntry::Kind::Request).empty());
    ASSERT_TRUE(tickAt(3000));
    EXPECT_EQ(gui.value(kCount), 0);
    ASSERT_TRUE(tickAt(3001));
    EXPECT_EQ(gui.value(kAnimationPosition), 1.0) << "the end did not move";
}

TEST_P(Countdown, ClosingWhileCountingSwitchesTicksOffAndWritesNothing) {
    start(5);
    ASSERT_TRUE(tickAt(2000));
    gui.log().clear();
    gui.close();
    EXPECT_FALSE(gui.ticksEnabled());
    const std::vector<Request> expected = {{GH_SET_TICKS, 0}};
    EXPECT_EQ(host.topRequests(), expected);
}

// The guard starts down: a change reported before initialise is an outside one.
TEST_P(Countdown, AChangeReportedBeforeInitialiseRestartsIt) {
    gui.setValue(kStop, 3, false);
    gui.setValue(kAnimationPosition, 0.5, false);
    gui.setValue(kBool, 1, false);
    module_clock::set(kStart);
    gui.notifyChanged(kAnimationPosition);
    host.deliverHeld();
    EXPECT_TRUE(counting());
    ASSERT_TRUE(tickAt(kStart + 3001));
    EXPECT_TRUE(expired());
}

std::string caseName(const ::testing::TestParamInfo<Countdown::ParamType>& info) {
    return std::string(std::get<0>(info.param)) + "_" + tqhost::echoName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Modules, Countdown,
                         ::testing::Combine(::testing::Values("tq_Lock", "tq_GStop"),
                                            ::testing::ValuesIn(tqhost::kEchoes)),
                         caseName);

// A host whose write of "Animation Position" makes a wired control change
// "Stop (s)" and reports that change from inside the write, while the
// module's guard is up. One 32-bit cell per pin.
class NestingHost {
public:
    explicit NestingHost(const char* id) {
        record = static_cast<GuiPlugRecord*>(pack().makeModule(moduleIndex(id), MODULE_KIND_GUI, &callback, this));
    }
    ~NestingHost() { dispatch(GM_CLOSE); }
    int32_t dispatch(int32_t opcode, int32_t index = 0) {
        return record->dispatchEntry(record, opcode, index, 0, nullptr, 0.0f);
    }

    GuiPlugRecord* record;
    int32_t cells[4] = {};
    int32_t stopOnNextWrite = 0;  // written to "Stop (s)" and reported at the next write of "Animation Position"
    bool ticks = false;

private:
    static int32_t TQ_CDECL callback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                     float floatValue) {
        auto& host = *static_cast<NestingHost*>(static_cast<GuiPlugRecord*>(record)->hostCookie);
        switch (opcode) {
        case GH_GET_PIN_VALUE: std::memcpy(ptr, &host.cells[index], 4); return 0;
        case GH_SET_PIN_VALUE:
            if (index == kAnimationPosition) std::memcpy(&host.cells[index], &floatValue, 4);
            else host.cells[index] = value;
            if (index == kAnimationPosition && host.stopOnNextWrite != 0) {
                host.cells[kStop] = std::exchange(host.stopOnNextWrite, 0);
                host.dispatch(GM_PIN_VALUE_CHANGED, kStop);
            }
            return 0;
        case GH_SET_TICKS: host.ticks = index != 0; return 0;
        default: return 0;
        }
    }
};

// "Stop (s)" 5 at the start, changed to 1 from inside the start's own write:
// the change restarts the countdown, which ends 1 s after the start.
TEST(CountdownUnderANestingHost, AStopChangeReportedWhileTheGuardIsUpRestartsIt) {
    for (const char* id : {"tq_Lock", "tq_GStop"}) {
        module_clock::Control clock(kStart);
        NestingHost host(id);
        host.cells[kStop] = 5;
        host.stopOnNextWrite = 1;
        host.dispatch(GM_INITIALISE);
        ASSERT_TRUE(host.ticks) << id;
        module_clock::set(kStart + 1001);
        EXPECT_EQ(host.dispatch(GM_TICK), 1) << id;
        EXPECT_EQ(host.cells[kBool], 1) << id << ": ended 1 s after the start";
        EXPECT_FALSE(host.ticks) << id;
    }
}

// The two modules in one host: each its own end time, guard and ticks.
TEST(CountdownSideBySide, LockAndStopTimerRunIndependently) {
    ClockedGui lock("tq_Lock", {EchoMode::Immediate}), stopTimer("tq_GStop", {EchoMode::Immediate});
    for (ClockedGui* host : {&lock, &stopTimer}) {
        host->gui.setValue(kAnimationPosition, 0.0, false);
        host->gui.setValue(kBool, 0, false);
        host->gui.setValue(kCount, 0, false);
    }
    lock.gui.setValue(kStop, 2, false);
    stopTimer.gui.setValue(kStop, 4, false);
    module_clock::set(1000);
    lock.gui.initialise(0);
    module_clock::set(1500);
    stopTimer.gui.initialise(0);

    ASSERT_TRUE(lock.tickAt(3001));
    ASSERT_TRUE(stopTimer.tickAt(3001));
    EXPECT_EQ(lock.gui.value(kBool), 1);
    EXPECT_FALSE(lock.gui.ticksEnabled());
    EXPECT_EQ(stopTimer.gui.value(kCount), 2);
    EXPECT_TRUE(stopTimer.gui.ticksEnabled());

    module_clock::set(4000);
    lock.gui.setValue(kStop, 1);  // restarts the lock only
    ASSERT_TRUE(stopTimer.tickAt(5501));
    EXPECT_EQ(stopTimer.gui.value(kBool), 1);
    EXPECT_TRUE(lock.gui.ticksEnabled());
    ASSERT_TRUE(lock.tickAt(5001));
    EXPECT_EQ(lock.gui.value(kBool), 1);
}

}  // namespace
