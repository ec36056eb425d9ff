#include "host/validate/checks.h"

#include <type_traits>

#include "host/platform/platform.h"
#include "host/base/exit_code.h"
#include "host/validate/isolation.h"
#include "host/validate/repro.h"
#include "host/validate/validate_child.h"

namespace tqhost::checks {

namespace {

constexpr int kLifecycles = 100;

// Creates, starts (DM_OPEN or GM_INITIALISE) and closes one half again and
// again. Its scenario is all the rounds as a repeat block, played on a pack
// loaded anew: the round that faults may count on the rounds before, or on
// the checks run before this one.
template <class Half>
void lifecycle(CheckContext& c) {
    constexpr bool dsp = std::is_same_v<Half, DspInstance>;
    const int rounds = c.quick ? 10 : kLifecycles;
    for (int round = 0; round < rounds; ++round) {
        auto half = makeHalf<Half>(c);
        if constexpr (dsp)
            half->open();
        else
            half->initialise();
        half->close();
        if (!half->errors().empty() && c.recording != nullptr) {
            recordCycles(*c.recording, c.module, dsp, rounds, {{dsp ? "open" : "initialise", {}}});
            c.recording->faultAtTheLastStep();
            c.recording->freshPack = true;
        }
        requireNoErrors(*half, "round " + std::to_string(round + 1));
    }
}

}  // namespace

void moduleHalves(CheckContext& c) {
    try {
        DspInstance dsp(c.library, c.module.index);
    } catch (const HostError& error) {
        fail(std::string("the DSP half: ") + error.what());
    }
    try {
        GuiInstance gui(c.library, c.module.index);
    } catch (const HostError& error) {
        fail(std::string("the GUI half: ") + error.what());
    }
}

// A child process of the tool loads the pack, makes both halves of the
// module (module-halves) and ends, unloading the pack on its way out.
void moduleUnload(CheckContext& c) {
    constexpr const char* kMade = "module-halves";
    const ChildRun run = runChild({toolExecutable(), kChildFlag, "validate", c.library.path(),
                                   std::to_string(c.module.index), "0", "quick", std::string(kMade) + "#1"},
                                  kDefaultTimeoutMs, "");
    if (!run.started) fail("cannot start the tool again to unload the pack: " + run.ending);
    if (run.exited && run.exitCode == kExitOk) return;
    fail(endedBadlyAfter(run, kMade));
}

void dspLifecycle(CheckContext& c) { lifecycle<DspInstance>(c); }
void guiLifecycle(CheckContext& c) { lifecycle<GuiInstance>(c); }

}  // namespace tqhost::checks
