// What the checks of the battery share: ending a check, making the halves
// it drives, naming a pin in a reason, and the check functions the registry
// (validate_checks.cpp) lists, one family a file.
#pragma once

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/engine/dsp_drive.h"
#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/validate/validate_checks.h"

namespace tqhost::checks {

[[noreturn]] inline void fail(std::string reason) { throw CheckFailed{std::move(reason)}; }
[[noreturn]] inline void skip(std::string reason) { throw CheckSkipped{std::move(reason)}; }
[[noreturn]] inline void warn(std::string figures) { throw CheckWarned{std::move(figures)}; }

// Bounds a drive by time as well as by count: a module too slow for the
// count ends its drive early and is judged on what was seen, rather than
// killed as a hang at the child's time-out. A quick module never meets it.
class TimeBound {
public:
    explicit TimeBound(double seconds)
        : m_end(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(seconds))) {}
    bool over() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};
// The time bound of one drive of the grid (one rate and block size): with 60
// of them, a check over the grid ends within about 1.5 s.
inline constexpr double kGridDriveSeconds = 0.025;

// A half for a check; when it cannot be made at all, the check does not apply
// (module-halves reports that).
template <class Half>
std::unique_ptr<Half> makeHalf(CheckContext& c) {
    try {
        return std::make_unique<Half>(c.library, c.module.index);
    } catch (const HostError& error) {
        skip(std::string("the half cannot be created (see module-halves): ") + error.what());
    }
}
inline std::unique_ptr<DspInstance> makeDsp(CheckContext& c) { return makeHalf<DspInstance>(c); }
inline std::unique_ptr<GuiInstance> makeGui(CheckContext& c) { return makeHalf<GuiInstance>(c); }

template <class Instance>
void requireNoErrors(const Instance& instance, const std::string& when) {
    if (!instance.errors().empty()) fail(when + ": " + instance.errors().front());
}

// The grid of the DSP checks: every sample rate a host may run at, the usual
// one first, and the block sizes. The quick grid keeps the lowest and the
// highest rate and four block sizes.
inline constexpr float kGridRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f, 8000.0f,
                                       11025.0f, 22050.0f, 44100.5f, 384000.0f, 768000.0f};
inline constexpr int32_t kGridBlockSizes[] = {1, 16, 64, 512, 1024, 4096};
inline bool inGrid(const CheckContext& c, float rate, int32_t block) {
    if (!c.quick) return true;
    const auto [lowest, highest] = std::minmax_element(std::begin(kGridRates), std::end(kGridRates));
    return (rate == *lowest || rate == *highest) && block != 16 && block != 1024;
}
// "at 44100.5 Hz, block size 64"
inline std::string gridPlace(float rate, int32_t block) {
    return "at " + shortestText(rate) + " Hz, block size " + std::to_string(block);
}

inline std::string pinLabel(const PinEntry& pin) {
    return "pin " + std::to_string(pin.tableIndex) + " " + quotedText(pin.name);
}

// catalogue_checks.cpp
void catalogueRow(CheckContext& c);
void makeModuleKinds(CheckContext& c);
// pin_table_checks.cpp
void pinTableWellFormed(CheckContext& c);
void pinTableStable(CheckContext& c);
// lifecycle_checks.cpp
void moduleHalves(CheckContext& c);
void dspLifecycle(CheckContext& c);
void guiLifecycle(CheckContext& c);
void moduleUnload(CheckContext& c);
// dsp_checks.cpp
void dspNoAllocation(CheckContext& c);
void dspFiniteAudio(CheckContext& c);
void dspProtocol(CheckContext& c);
void dspOversizedCall(CheckContext& c);
void dspSleepsWhenIdle(CheckContext& c);
// real_time_checks.cpp
void dspNoSystemCalls(CheckContext& c);
void dspRealTimeBudget(CheckContext& c);
// block_split_checks.cpp
void dspBlockSplitInvariant(CheckContext& c);
// resource_checks.cpp
void heapOverCycles(CheckContext& c);
// gui_checks.cpp
void guiRandomChanges(CheckContext& c);
void guiTicksConsistent(CheckContext& c);
// real_host_checks.cpp
void instancesIndependent(CheckContext& c);
void instancesAtOnce(CheckContext& c);
void processorStateKept(CheckContext& c);
void unusualHostStates(CheckContext& c);
void scheduledCallsDelivered(CheckContext& c);

}  // namespace tqhost::checks
