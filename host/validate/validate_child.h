// The validator's child processes: each runs checks on one module of a pack
// and reports every check on its standard output, so that a crash or a hang
// inside a check fails that check and the run goes on.
//   tqhost --child validate LIB INDEX SEED quick|full [--repro=DIR] CHECK#REPETITION...
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/engine/library.h"
#include "host/platform/platform.h"
#include "host/validate/isolation.h"
#include "host/validate/validate_checks.h"

namespace tqhost {

// One run of one check on one module.
struct Item {
    std::string check;
    int repetition = 1;
};

struct Report {
    std::string module;
    Item item;
    Outcome outcome = Outcome::Passed;
    double seconds = 0.0;
    std::string message;
    // Under --repro, for a failure: "scenario PATH", or why there is none.
    std::string replay = {};
    std::string reason = {};  // a known failure's or a stale entry's, from the baseline
};

// The time a check took, as reports show it ("0.125").
std::string secondsText(double seconds);

// Why a child that did not end well after running `after` ("the check", or
// a check's name) fails it, with the child's last output.
std::string endedBadlyAfter(const ChildRun& run, const std::string& after);

// Runs one check on one module in this process; with `reproDir`, a failure
// that a scenario replays gets one there (repro.h).
Report runItem(const Library& library, const ModuleInfo& module, uint32_t seed, bool quick, const Item& item,
               const std::string& reproDir = "");

// How the checks of one module run in children of the tool.
struct ChildPlan {
    std::string library;
    uint32_t seed = 0;
    bool quick = false;
    bool childPerCheck = false;  // a child for each item, instead of one for all
    int timeoutMs = kDefaultTimeoutMs;
    std::string reproDir;  // --repro, or empty
};

// Runs the items in one child after the other, starting a new child after
// one died, until every item has a report, handed to `report` in order. A
// child that ends badly after its last item fails that item.
void runInChildren(const ChildPlan& plan, const ProbedModule& module, std::vector<Item> items,
                   const std::function<void(const Report&)>& report);

// Runs the items of every module as runInChildren does, the modules of up
// to `jobs` at once; the reports reach `report` in the order of `modules`,
// each module's once it is done (as they come with one job).
void runModules(const ChildPlan& plan, const std::vector<const ProbedModule*>& modules, const std::vector<Item>& items,
                int jobs, const std::function<void(const Report&)>& report);

// The child's side (`args` starts at LIB).
int validateChild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tqhost
