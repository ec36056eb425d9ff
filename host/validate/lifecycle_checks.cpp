#include "host/validate/checks.h"

#include <type_traits>

namespace tqhost::checks {

namespace {

constexpr int kLifecycles = 100;

// Creates, starts (DM_OPEN or GM_INITIALISE) and closes one half again and again.
template <class Half>
void lifecycle(CheckContext& c) {
    for (int round = 0; round < (c.quick ? 10 : kLifecycles); ++round) {
        auto half = makeHalf<Half>(c);
        if constexpr (std::is_same_v<Half, DspInstance>)
            half->open();
        else
            half->initialise();
        half->close();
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

void dspLifecycle(CheckContext& c) { lifecycle<DspInstance>(c); }
void guiLifecycle(CheckContext& c) { lifecycle<GuiInstance>(c); }

}  // namespace tqhost::checks
