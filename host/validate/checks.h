// What the checks of the battery share: ending a check, making the halves
// it drives, naming a pin in a reason, and the check functions the registry
// (validate_checks.cpp) lists, one family a file.
#pragma once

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
