// The millisecond clock the pack reads, through the countdown lock: our host
// controls it for the loaded pack alone, and left alone it is elapsed real
// time in milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/gui_clock_fixture.h"

namespace {

using namespace gui_clock;
using namespace std::chrono_literals;

enum Pin : int { kAnimationPosition = 0, kBool = 1, kStop = 2, kCount = 3 };

// A lock started with "Stop (s)" = stop, on whatever clock is in force.
void startLock(tqhost::GuiInstance& gui, int32_t stop) {
    gui.setValue(kAnimationPosition, 0.0, false);
    gui.setValue(kBool, 0, false);
    gui.setValue(kCount, 0, false);
    gui.setValue(kStop, stop, false);
    gui.initialise(0);
}

TEST(MillisecondClock, ControlledReadingsReachThePackAndNothingElse) {
    ASSERT_TRUE(pack().clockControllable());
    module_clock::Control control(5000);
    tqhost::GuiInstance gui(pack(), moduleIndex("tq_Lock"));
    startLock(gui, 2);
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5ms);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 5ms) << "the test's own clock runs on";
    gui.tick(1);
    EXPECT_EQ(gui.value(kCount), 2) << "the pack's clock stands still at 5000";
    module_clock::set(7001);
    gui.tick(1);
    EXPECT_EQ(gui.value(kBool), 1);
}

// A pack loaded again and again (the host follows 16 packs) reads the
// controlled clock every time, its 17th load too.
TEST(MillisecondClock, EveryLoadOfAPackReadsTheControlledClock) {
    for (int load = 1; load <= 17; ++load) {
        const tqhost::Library again(pack().path());
        ASSERT_TRUE(again.clockControllable()) << "load " << load;
        module_clock::Control control(5000);
        tqhost::GuiInstance gui(again, moduleIndex("tq_Lock"));
        startLock(gui, 2);
        module_clock::set(7001);
        gui.tick(1);
        EXPECT_EQ(gui.value(kBool), 1) << "load " << load;
    }
}

// Not controlled: elapsed time (it moves while the test sleeps) counted in
// milliseconds (20 ms of sleep are far from the 5000 of a 5 s countdown).
TEST(MillisecondClock, LeftAloneItIsElapsedTimeInMilliseconds) {
    ASSERT_FALSE(module_clock::controlled());
    struct Case {
        int32_t stop;
        bool endsAfter20Ms;
    };
    for (const Case c : {Case{0, true}, Case{5, false}}) {
        tqhost::GuiInstance gui(pack(), moduleIndex("tq_Lock"));
        startLock(gui, c.stop);
        std::this_thread::sleep_for(20ms);
        gui.tick(1);
        EXPECT_EQ(gui.value(kBool), c.endsAfter20Ms ? 1 : 0) << "stop " << c.stop;
        EXPECT_EQ(gui.value(kCount), c.stop == 5 ? 4 : 0) << "stop " << c.stop;
    }
}

TEST(MillisecondClock, ControlComesBackAsItWasWhenTheControlGoes) {
    {
        module_clock::Control outer(100);
        {
            module_clock::Control inner(7);
            module_clock::advance(3);
            EXPECT_EQ(module_clock::reading(), 10);
        }
        EXPECT_TRUE(module_clock::controlled());
        EXPECT_EQ(module_clock::reading(), 100);
        module_clock::set(2147483647);
        module_clock::advance(1);
        EXPECT_EQ(module_clock::reading(), -2147483647 - 1) << "the reading wraps around";
    }
    EXPECT_FALSE(module_clock::controlled());
}

}  // namespace
