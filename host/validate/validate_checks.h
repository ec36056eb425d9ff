// The battery of `tqhost validate`: a registry of named checks, each proving
// one thing about one module of a pack. A check ends passed, failed with a
// reason, skipped with a reason, or with a warning: it passed, but with
// figures the module's author should see (a warning fails a run only under
// --strict). The reasons are written for the module's author (what was sent,
// what came back, what was expected).
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "host/engine/library.h"

namespace tqhost {

// Known and Stale are never a check's own: --baseline makes them of a
// listed failure (or warning) and of a listed pass.
enum class Outcome { Passed, Failed, Skipped, Warning, Known, Stale };

struct CheckResult {
    Outcome outcome = Outcome::Passed;
    std::string message;  // one line; when passed, the figures the check gives (often none)
};

struct Recording;  // repro.h

struct CheckContext {
    const Library& library;
    const ModuleInfo& module;
    std::mt19937 random;  // seeded from the run's seed, the module, the check and the repetition
    bool quick = false;   // the smaller battery: fewer rates, block sizes and repetitions
    std::string figures;  // set by a check that passes with figures to show
    Recording* recording = nullptr;  // when set, a drive that can be a scenario records its steps there
};

struct Check {
    const char* name;    // kebab-case, what --include and --exclude match
    const char* proves;  // one sentence, for --list
    void (*run)(CheckContext&);  // returns when passed; throws CheckFailed, CheckSkipped or CheckWarned
    // For a check that reads what the pack answers and drives no half: why no
    // scenario plays its failure (which no seed changes either).
    const char* drivesNoHalf = nullptr;
};

// Thrown by a check to end it.
struct CheckFailed {
    std::string reason;
};
struct CheckSkipped {
    std::string reason;
};
struct CheckWarned {
    std::string figures;
};

std::span<const Check> allChecks();

const Check* findCheck(std::string_view name);

// Runs one check in this process; every exception becomes a failure.
CheckResult runCheck(const Check& check, CheckContext& context);

// The run seed of a repetition under --repeat: the first is the run's seed
// itself, so a run given any repetition's seed replays that repetition.
uint32_t repetitionSeed(uint32_t runSeed, int repetition);
// The seed of one check's random numbers, the same for the same inputs on every platform.
uint32_t checkSeed(uint32_t runSeed, std::string_view moduleId, std::string_view check, int repetition);

const char* outcomeName(Outcome outcome);  // "passed", "failed", "skipped", "warning", "known", "stale"
Outcome outcomeOfName(std::string_view name);  // the other way; Skipped for an unknown name

}  // namespace tqhost
