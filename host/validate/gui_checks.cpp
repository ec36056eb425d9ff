#include "host/validate/checks.h"

#include "host/platform/module_clock.h"
#include "host/validate/random_inputs.h"

namespace tqhost::checks {

namespace {

// Whether the module has ticks switched on according to its GH_SET_TICKS requests,
// and the first request that was not 0 or 1.
struct TickRequests {
    bool on = false;
    std::string odd;
};

void followTicks(const GuiInstance& gui, TickRequests& ticks) {
    for (const LogEntry& entry : gui.log().requests(GH_SET_TICKS)) {
        if (entry.index != 0 && entry.index != 1 && ticks.odd.empty())
            ticks.odd = "GH_SET_TICKS with index " + std::to_string(entry.index) + " (1 starts ticks, 0 stops them)";
        ticks.on = entry.index != 0;
    }
}

// Random time for the millisecond clock to move on: mostly a tick's worth,
// sometimes long enough for any time-out.
int32_t randomPause(std::mt19937& random) {
    return static_cast<int32_t>(random() % 8 == 0 ? random() % 60000 : random() % 100);
}

// What one drive of a GUI half saw: its first protocol fault, after which
// the drive stopped, and the first fault of its tick requests.
struct GuiFindings {
    std::string protocol;
    std::string ticks;
};

std::string protocolFault(const GuiInstance& gui, const std::string& when) {
    return gui.errors().empty() ? "" : when + ": " + gui.errors().front();
}

// Random changes of the GUI pins under every kind of echo, with and without
// ticks, while the millisecond clock the pack reads moves on from a random
// start (which may be close to its wrap). A held echo holds the reports of
// the module's writes across ticks, changes and clock steps for up to
// kMostHeld, within which a module can know its own writes by time.
GuiFindings driveGui(CheckContext& c) {
    constexpr int32_t kMostHeld = 100;  // ms
    GuiFindings found;
    for (const Echo echo : kEchoes)
        for (bool ticking : {true, false}) {
            const std::string place = " with " + echoDescription(echo) + (ticking ? ", ticks sent" : ", no ticks");
            const module_clock::Control time(static_cast<int32_t>(c.random()));
            auto gui = makeGui(c);
            gui->setEcho(echo);
            gui->initialise();
            std::vector<int> guiPins;
            for (const PinEntry& pin : gui->pins())
                if (pin.isGuiPin()) guiPins.push_back(pin.tableIndex);
            TickRequests ticks;
            int32_t held = 0;  // how long the oldest held report has waited, ms
            auto pause = [&] {
                const int32_t step = randomPause(c.random);
                if (held + step > kMostHeld) {
                    for (int round = 0; gui->heldReports() > 0 && round < 100; ++round) gui->deliver();
                    held = 0;
                }
                held = gui->heldReports() > 0 ? held + step : 0;
                module_clock::advance(step);
            };
            for (int step = 0; step < (c.quick ? 50 : 300) && !guiPins.empty() && found.protocol.empty(); ++step) {
                const PinEntry& pin = gui->pin(guiPins[c.random() % guiPins.size()]);
                setRandomInput(*gui, pin, c.random);
                pause();
                for (int tick = static_cast<int>(c.random() % 4); ticking && tick > 0 && gui->ticksEnabled(); --tick) {
                    gui->tick(1);
                    pause();
                }
                if (echo.mode == EchoMode::Held && c.random() % 3 == 0) {
                    gui->deliver();
                    held = 0;
                }
                found.protocol = protocolFault(*gui, "after a change of " + pinLabel(pin) + place);
                followTicks(*gui, ticks);
                gui->log().clear();
            }
            gui->close();
            if (found.protocol.empty()) found.protocol = protocolFault(*gui, "at GM_CLOSE" + place);
            followTicks(*gui, ticks);
            if (found.ticks.empty() && !ticks.odd.empty()) found.ticks = ticks.odd + place;
            if (found.ticks.empty() && ticks.on)
                found.ticks = "the GUI half was closed with ticks still on" + place +
                              "; a host would go on ticking a deleted instance";
            if (!found.protocol.empty()) return found;
        }
    return found;
}

}  // namespace

void guiRandomChanges(CheckContext& c) {
    const GuiFindings found = driveGui(c);
    if (!found.protocol.empty()) fail(found.protocol);
}

void guiTicksConsistent(CheckContext& c) {
    const GuiFindings found = driveGui(c);
    if (!found.ticks.empty()) fail(found.ticks);
    if (!found.protocol.empty())
        skip("the drive stopped at a protocol fault (see gui-random-changes): " + found.protocol);
}

}  // namespace tqhost::checks
