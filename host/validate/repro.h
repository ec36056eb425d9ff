// The scenario of a failure: the steps of a check's drive, recorded as it
// runs, shrunk to the few that still fail, and written as a scenario that
// `tqhost run` plays to the same failure. Only a drive of one half on one
// thread is recorded; a check that records none gets no scenario (its seed
// replays it).
#pragma once

#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/engine/dsp_drive.h"
#include "host/engine/gui_instance.h"
#include "host/engine/library.h"
#include "host/scenario/writer.h"

namespace tqhost {

// The steps of the latest drive of a check, and whether they end in the
// step that shows the failure: the expectation it breaks, or the call in
// which the module makes the fault.
struct Recording {
    std::vector<scenario::Step> steps;
    bool expectsTheFailure = false;
    // False for a failure that is something a module has not done: a cut
    // would keep it failing, and lose what it is about.
    bool shrinkable = true;
    // True when the failure may count on what the pack kept since it was
    // loaded (a pool all its halves take from): every try of the steps then
    // plays in a child process that loads the pack anew, as `tqhost run` does.
    bool freshPack = false;
    // The failure is a protocol fault of the module at the last step, which
    // the host reports there: no expectation is needed.
    bool endsInAFault = false;
    // The steps at the end that shrinking keeps: the expectation, and any
    // step it is about (the close whose leftovers it expects).
    size_t keptAtTheEnd = 1;
    // A half named in the steps whose own steps, left out, make them pass
    // (the other instance, for a failure of two instances side by side):
    // every cut keeps that so, since the expectation is what the lone drive gives.
    std::string passesWithout;
    // An expectation in place of the last step for when the steps with it
    // do not show the failure: a lone drive whose values hang on what ran
    // before it (state the pack keeps beyond its instances) gives no value
    // that holds. It compares what a named half gives now with what the
    // steps give played again without the other halves (expect-same-alone),
    // and is played on a pack loaded anew, as `tqhost run` plays it.
    std::optional<scenario::Step> otherwise;

    void restart() {
        steps.clear();
        expectsTheFailure = false;
        shrinkable = true;
        freshPack = false;
        endsInAFault = false;
        keptAtTheEnd = 1;
        passesWithout.clear();
        otherwise.reset();
    }
    void add(std::string command, std::vector<scenario::Word> args = {}) {
        steps.push_back({std::move(command), std::move(args)});
    }
    void expect(std::string command, std::vector<scenario::Word> args = {}) {
        add(std::move(command), std::move(args));
        expectsTheFailure = true;
    }
    // The step added last is the one in which the module makes the fault,
    // which the host reports at its line: no expectation is needed.
    void faultAtTheLastStep() { expectsTheFailure = endsInAFault = true; }
};

// A drive of a DSP half (host/engine/dsp_drive.h) as scenario steps:
// the half at its rate and block size (and the size of the host's blocks,
// when it calls with more frames than it announced), opened (the recording
// restarts there, but for a named half, which goes beside the halves
// recorded before it);
void recordOpened(Recording& recording, const DspInstance& dsp, const ModuleInfo& module,
                  const std::string& name = "");
// playNoise(seed) on every audio input, each then streaming;
void recordStreamingNoise(Recording& recording, const DspDrive& drive, uint32_t seed);
// a control input changed and announced with a one-shot status now;
void recordChange(Recording& recording, const DspInstance& dsp, const PinEntry& pin);
// a process call (DspDrive::run), its blocks cut at `splits` if any.
void recordProcess(Recording& recording, uint32_t frames, std::span<const uint32_t> splits = {});
// Cycles of one half as a repeat block (the recording restarts there): the
// half created, then `start` (DM_OPEN and what follows it, or
// GM_INITIALISE), then closed, `cycles` times.
void recordCycles(Recording& recording, const ModuleInfo& module, bool dsp, int cycles,
                  std::vector<scenario::Step> start);

// A drive of a GUI half as scenario steps: a random text or value given to
// the pin as setRandomInput (random_inputs.h) gives it, and the input as a
// scenario writes it;
scenario::Word setRandomGuiInput(GuiInstance& gui, const PinEntry& pin, std::mt19937& random);
// what the pin's cell holds, as `expect` takes it ("unset" for a cell nobody wrote).
scenario::Word cellWord(const GuiInstance& gui, const PinEntry& pin);

// Whether the steps, played as a scenario, fail at their last command (a
// repeat block being one) and only there; with `freshPack`, played by a
// child process of the tool.
bool failsAtTheEnd(const Library& library, const std::vector<scenario::Step>& steps, bool freshPack = false);

// The first output sample at which two traces of the same drive differ as an
// expectation sees it (beyond its tolerance), or none.
std::optional<size_t> firstSampleApart(const DspTrace& a, const DspTrace& b);

// Shrinks steps that fail at their end: repeats fewer repetitions, merges
// process calls, ticks and waits, drops steps (a block of one repetition
// becomes its lines), leaves fewer splits, shortens the counts, then
// simplifies values, keeping each cut only while the steps still fail at
// their end; stops cutting after `seconds`. The steps up to DM_OPEN or
// GM_INITIALISE (the half, its rate and block size) stay, but for the clock
// and the echo, and so do the last `keptAtTheEnd` steps.
struct ShrinkRules {
    size_t keptAtTheEnd = 1;
    std::string passesWithout;  // see Recording
    bool freshPack = false;     // see Recording
};
std::vector<scenario::Step> shrink(const Library& library, std::vector<scenario::Step> steps, double seconds,
                                   const ShrinkRules& rules = {});

// The scenario of a failed check, shrunk if it may be, opening with the
// comments and a line on what follows; none when the recording holds no
// drive that fails as a scenario.
std::optional<std::string> reproScenario(const Library& library, const Recording& recording,
                                         const std::vector<std::string>& comments);

// The file name of a check's scenario: "MODULE.CHECK.run", the id's bytes
// that are no letter, digit, '_', '-' or '.' written as '_'; under --repeat,
// "MODULE.CHECK.N.run" from the second repetition on.
std::string reproFileName(const std::string& moduleId, const std::string& check, int repetition);

}  // namespace tqhost
