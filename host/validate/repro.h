// The scenario of a failure: the steps of a check's drive, recorded as it
// runs, shrunk to the few that still fail, and written as a scenario that
// `tqhost run` plays to the same failure. Only a drive of one half on one
// thread is recorded; a check that records none gets no scenario (its seed
// replays it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/engine/library.h"
#include "host/scenario/writer.h"

namespace tqhost {

// The steps of the latest drive of a check, and whether they end in the
// expectation the failure breaks.
struct Recording {
    std::vector<scenario::Step> steps;
    bool expectsTheFailure = false;

    void restart() {
        steps.clear();
        expectsTheFailure = false;
    }
    void add(std::string command, std::vector<scenario::Word> args = {}) {
        steps.push_back({std::move(command), std::move(args)});
    }
    void expect(std::string command, std::vector<scenario::Word> args = {}) {
        add(std::move(command), std::move(args));
        expectsTheFailure = true;
    }
};

// Whether the steps, played as a scenario, fail at their last line and only there.
bool failsAtTheEnd(const Library& library, const std::vector<scenario::Step>& steps);

// Shrinks steps that fail at their end: merges process calls, drops steps,
// shortens process calls, then simplifies values, keeping each cut only
// while the steps still fail at their end; stops cutting after `seconds`.
// The first four steps (the half, its rate, block size and DM_OPEN) and the
// expectation stay.
std::vector<scenario::Step> shrink(const Library& library, std::vector<scenario::Step> steps, double seconds);

// The shrunk scenario of a failed check with its opening comment, or none
// when the recording holds no failing drive.
std::optional<std::string> reproScenario(const Library& library, const Recording& recording,
                                         const std::vector<std::string>& comments);

// The file name of a check's scenario: "MODULE.CHECK.run", the id's bytes
// that are no letter, digit, '_', '-' or '.' written as '_'; under --repeat,
// "MODULE.CHECK.N.run" from the second repetition on.
std::string reproFileName(const std::string& moduleId, const std::string& check, int repetition);

}  // namespace tqhost
