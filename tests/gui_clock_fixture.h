// One GUI half driven through our host, loaded from the built pack, with the
// millisecond clock the pack reads in the test's hands (it starts at 0 and
// moves only when the test moves it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/engine/gui_instance.h"
#include "host/platform/module_clock.h"
#include "tests/pack.h"

namespace gui_clock {

using tqhost::Echo;
using tqhost::EchoMode;
namespace module_clock = tqhost::module_clock;

// {opcode, pin index} of one request.
using Request = std::pair<int32_t, int32_t>;

class ClockedGui {
public:
    ClockedGui(const char* id, Echo echo) : gui(pack(), moduleIndex(id)) { gui.setEcho(echo); }
    ~ClockedGui() { EXPECT_TRUE(gui.errors().empty()) << gui.errors().front(); }

    // The clock reads `milliseconds`, then one tick; whether the tick was
    // sent. A held echo delivers the tick's reports at once.
    bool tickAt(int32_t milliseconds) {
        module_clock::set(milliseconds);
        const bool sent = gui.tick(1) == 1;
        deliverHeld();
        return sent;
    }

    // A held echo delivers what it holds now, round after round, until the
    // module's reports cause no more writes; other echoes hold nothing.
    void deliverHeld() {
        for (int round = 0; gui.heldReports() > 0 && round < 100; ++round) gui.deliver();
        EXPECT_EQ(gui.heldReports(), 0u) << "still reporting after 100 rounds";
    }

    // The requests the module made directly inside the host's calls since the
    // log was cleared (not those made inside a report of its own writes).
    std::vector<Request> topRequests() const {
        std::vector<Request> requests;
        for (const tqhost::LogEntry& entry : gui.log().entries())
            if (entry.kind == tqhost::LogEntry::Kind::Request && entry.depth == 1)
                requests.emplace_back(entry.opcode, entry.index);
        return requests;
    }

    // The requests the module made directly inside the host's calls with
    // `opcode` (GM_TICK, GM_PIN_VALUE_CHANGED, ...) since the log was cleared.
    std::vector<Request> requestsInside(int32_t opcode) const {
        std::vector<Request> requests;
        int32_t call = -1;
        for (const tqhost::LogEntry& entry : gui.log().entries()) {
            if (entry.kind == tqhost::LogEntry::Kind::Call && entry.depth == 0) call = entry.opcode;
            if (entry.kind == tqhost::LogEntry::Kind::Request && entry.depth == 1 && call == opcode)
                requests.emplace_back(entry.opcode, entry.index);
        }
        return requests;
    }

    // The values written to `pin` since the log was cleared, in order.
    std::vector<double> writes(int pin) const {
        const bool real = gui.pin(pin).datatype == DT_REAL;
        std::vector<double> values;
        for (const tqhost::LogEntry& request : gui.log().requests(GH_SET_PIN_VALUE))
            if (request.index == pin) values.push_back(real ? request.floatValue : request.value);
        return values;
    }

    module_clock::Control clock{0};  // declared first: it outlives the instance
    tqhost::GuiInstance gui;
};

}  // namespace gui_clock
