#include "host/validate/checks.h"

#include <sstream>

#include "host/platform/module_clock.h"
#include "host/validate/random_inputs.h"
#include "host/validate/repro.h"

namespace tqhost::checks {

namespace {

using scenario::Word;

// Random time for the millisecond clock to move on: mostly a tick's worth,
// sometimes long enough for any time-out.
int32_t randomPause(std::mt19937& random) {
    return static_cast<int32_t>(random() % 8 == 0 ? random() % 60000 : random() % 100);
}

// What the drives of a GUI half saw: the first protocol fault, after which
// the drives stopped, and the first fault of its tick requests.
struct GuiFindings {
    std::string protocol;
    std::string ticks;

    using Fault = std::string GuiFindings::*;
};

std::string protocolFault(const GuiInstance& gui, const std::string& when) {
    return gui.errors().empty() ? "" : when + ": " + gui.errors().front();
}

// What a closed GUI half's tick requests did wrong, or an empty text.
std::string ticksFault(const GuiInstance& gui, const std::string& place) {
    if (const std::optional<int32_t> odd = gui.oddTicksRequest())
        return "GH_SET_TICKS with index " + std::to_string(*odd) + " (1 starts ticks, 0 stops them)" + place;
    if (gui.ticksLeftOn())
        return "the GUI half was closed with ticks still on" + place + "; a host would go on ticking a deleted instance";
    return "";
}

// The steps of one drive of a GUI half as scenario lines, into the check's
// recording when it has one: up to the line at which the protocol fault
// shows, or, for the tick requests, the whole drive and an expectation of
// ticks off after its close.
class GuiSteps {
public:
    GuiSteps(Recording* recording, const GuiInstance& gui, GuiFindings::Fault wanted)
        : m_recording(recording), m_gui(gui), m_wanted(wanted) {
        if (m_recording != nullptr) m_recording->restart();
    }

    void add(std::string command, std::vector<Word> args = {}) {
        if (m_recording == nullptr || m_recording->expectsTheFailure) return;
        m_recording->add(std::move(command), std::move(args));
        if (m_wanted == &GuiFindings::protocol && !m_gui.errors().empty()) m_recording->faultAtTheLastStep();
    }

    // After GM_CLOSE: a sound module has switched its ticks off.
    void closed(const std::string& ticksFault) {
        add("close");
        if (m_recording == nullptr || m_wanted != &GuiFindings::ticks || ticksFault.empty() ||
            m_recording->expectsTheFailure)
            return;
        m_recording->expect("expect-ticking", {{"no"}});
        m_recording->keptAtTheEnd = 2;
    }

private:
    Recording* m_recording;
    const GuiInstance& m_gui;
    GuiFindings::Fault m_wanted;
};

// Random changes of the GUI pins under every kind of echo, with and without
// ticks, while the millisecond clock the pack reads moves on from a random
// start (which may be close to its wrap). A held echo holds the reports of
// the module's writes across ticks, changes and clock steps for up to
// kMostHeld, within which a module can know its own writes by time. The
// drive that first shows the fault `wanted` is recorded.
GuiFindings driveGui(CheckContext& c, GuiFindings::Fault wanted) {
    constexpr int32_t kMostHeld = 100;  // ms
    GuiFindings found;
    for (const Echo echo : kEchoes)
        for (bool ticking : {true, false}) {
            const std::string place = " with " + echoDescription(echo) + (ticking ? ", ticks sent" : ", no ticks");
            const auto start = static_cast<int32_t>(c.random());
            const module_clock::Control time(start);
            auto gui = makeGui(c);
            GuiSteps steps((found.*wanted).empty() ? c.recording : nullptr, *gui, wanted);
            steps.add("time", {{std::to_string(start)}});
            if (echo != Echo{}) {
                std::vector<Word> words;
                std::istringstream named(echoWords(echo));
                for (std::string word; named >> word;) words.push_back({word});
                steps.add("echo", std::move(words));
            }
            steps.add("gui", {{c.module.id, true}});
            gui->setEcho(echo);
            gui->initialise();
            steps.add("initialise");
            std::vector<int> guiPins;
            for (const PinEntry& pin : gui->pins())
                if (pin.isGuiPin()) guiPins.push_back(pin.tableIndex);
            int32_t held = 0;  // how long the oldest held report has waited, ms
            auto deliver = [&] {
                gui->deliver();
                steps.add("deliver");
            };
            auto pause = [&] {
                const int32_t step = randomPause(c.random);
                if (held + step > kMostHeld) {
                    for (int round = 0; gui->heldReports() > 0 && round < 100; ++round) deliver();
                    held = 0;
                }
                held = gui->heldReports() > 0 ? held + step : 0;
                module_clock::advance(step);
                steps.add("wait", {{std::to_string(step)}});
            };
            for (int step = 0; step < (c.quick ? 50 : 300) && !guiPins.empty() && found.protocol.empty(); ++step) {
                const PinEntry& pin = gui->pin(guiPins[c.random() % guiPins.size()]);
                Word value = setRandomGuiInput(*gui, pin, c.random);
                steps.add("set", {scenario::pinWord(pin), std::move(value)});
                pause();
                for (int tick = static_cast<int>(c.random() % 4); ticking && tick > 0 && gui->ticksEnabled(); --tick) {
                    gui->tick(1);
                    steps.add("tick", {{"1"}});
                    pause();
                }
                if (echo.mode == EchoMode::Held && c.random() % 3 == 0) {
                    deliver();
                    held = 0;
                }
                found.protocol = protocolFault(*gui, "after a change of " + pinLabel(pin) + place);
                gui->log().clear();
            }
            gui->close();
            if (found.protocol.empty()) found.protocol = protocolFault(*gui, "at GM_CLOSE" + place);
            const std::string ticks = ticksFault(*gui, place);
            steps.closed(ticks);
            if (found.ticks.empty()) found.ticks = ticks;
            if (!found.protocol.empty()) return found;
        }
    return found;
}

}  // namespace

void guiRandomChanges(CheckContext& c) {
    const GuiFindings found = driveGui(c, &GuiFindings::protocol);
    if (!found.protocol.empty()) fail(found.protocol);
}

void guiTicksConsistent(CheckContext& c) {
    const GuiFindings found = driveGui(c, &GuiFindings::ticks);
    if (!found.ticks.empty()) fail(found.ticks);
    if (!found.protocol.empty())
        skip("the drive stopped at a protocol fault (see gui-random-changes): " + found.protocol);
}

}  // namespace tqhost::checks
