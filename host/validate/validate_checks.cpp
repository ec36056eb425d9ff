/*
 * Keeps the table of checks and turns the run of one into a CheckResult. runItem in
 * validate_child.cpp looks a check up by name, seeds a random generator with checkSeed and calls
 * runCheck, which maps a plain return or a thrown type to an Outcome. Seeds come from the run's
 * seed by arithmetic alone, so one number replays a repetition. Outcome names also travel between
 * processes: a child writes outcomeName and its parent reads it back with outcomeOfName.
 */
#include "host/validate/validate_checks.h"

#include "host/validate/checks.h"
#include "host/platform/processor_state.h"

namespace tqhost {

namespace {

using namespace checks;

// A fourth text marks a check that drives no half: writeRepro gives it as the reason there is no
// scenario and never calls reproScenario. Left out, drivesNoHalf is null. Names must be unique,
// since findCheck returns the first match, and must hold no tab, since a child's report lines are
// split at tabs.
constexpr Check kChecks[] = {
    {"module-halves", "makeModule creates a DSP half and a GUI half that answer the protocol's records", &moduleHalves,
     "it reads the records makeModule returns and drives no half"},
    {"catalogue-row", "the catalogue row has an id without spaces, a name, an about text and the same answer on every call",
     &catalogueRow, "it reads the catalogue row and drives no half"},
    {"make-module-kinds", "makeModule makes nothing for a kind other than DSP (1) or GUI (2)", &makeModuleKinds,
     "it calls makeModule with kinds that no scenario asks for and drives no half"},
    {"pin-table-well-formed",
     "every pin has a name, a known direction and datatype, list items of the form text=N and a default that parses "
     "for its datatype",
     &pinTableWellFormed, "it reads the pin table and drives no half"},
    {"pin-table-stable", "the pin table is the same on every query and in every instance, and no member is shared",
     &pinTableStable, "it compares the pin table across queries and instances and drives no half"},
    {"dsp-lifecycle", "the DSP half is created, opened and closed 100 times without a protocol fault", &dspLifecycle},
    {"gui-lifecycle", "the GUI half is created, initialised and closed 100 times without a protocol fault",
     &guiLifecycle},
    {"heap-over-cycles",
     "the heap memory still allocated after 100 cycles of create, start, close and delete of each half is what it "
     "is after 10: a half keeps nothing every cycle",
     &heapOverCycles},
    {"dsp-process-no-allocation",
     "no DSP call allocates heap memory at 8 to 768 kHz (and 44100.5 Hz) and block sizes 1 to 4096 with noise and "
     "random inputs",
     &dspNoAllocation},
    {"dsp-process-finite-audio", "no audio output sample is NaN or infinite from finite inputs, over the same grid",
     &dspFiniteAudio},
    {"dsp-process-protocol",
     "over the same grid every status is a known one, no time stamp is in the past and the host records no fault",
     &dspProtocol},
    {"dsp-process-oversized-call", "process calls larger than the announced block size cause no fault that calls of that size do not",
     &dspOversizedCall},
    {"dsp-sleeps-when-idle", "with nothing changing, the DSP half asks to sleep or waits for an event it scheduled",
     &dspSleepsWhenIdle},
    {"dsp-no-system-calls",
     "over the same grid no DSP call but DM_OPEN and DM_CLOSE calls a waiting, locking, sleeping, file, console or "
     "thread function of the system (reading a clock is allowed)",
     &dspNoSystemCalls},
    {"dsp-real-time-budget",
     "over the same grid the median process call, after a warm-up, fits its block's real-time budget (frames / "
     "rate); a module over budget on two drives gets a warning, which fails the run only under --strict",
     &dspRealTimeBudget},
    {"dsp-block-split-invariant",
     "at 44.1 kHz and block sizes 16 to 4096, the same noise and control changes give the same output bits and "
     "status reports at the same clocks in whole blocks as in blocks cut at random points into calls of 1 frame "
     "and more",
     &dspBlockSplitInvariant},
    {"gui-random-changes",
     "random GUI pin changes, ticks and time, under every echo of the host, cause no protocol fault", &guiRandomChanges},
    {"gui-ticks-consistent",
     "the GUI half asks for ticks only with 0 or 1 and has switched them off when it is closed", &guiTicksConsistent},
    {"instances-independent",
     "two instances driven in turn, with different inputs, each do exactly what the same drive does alone",
     &instancesIndependent},
    {"instances-at-once",
     "four DSP instances processing on threads of their own while the GUI halves run on another give the bits of a "
     "serial run",
     &instancesAtOnce},
    {"processor-state-kept", "no call leaves MXCSR (rounding, flush-to-zero, denormals-are-zero, exception masks) or "
                             "the x87 control word changed",
     &processorStateKept},
    {"unusual-host-states",
     "with flush-to-zero and denormals-are-zero set, with the exceptions unmasked that a call does not raise masked, "
     "and (Windows) with the stack 4 bytes off its alignment, both halves give no fault and finite outputs",
     &unusualHostStates},
    {"dsp-scheduled-calls-delivered",
     "with short pin values the DSP half's scheduled calls fall due within 10 s and are handled without a fault",
     &scheduledCallsDelivered},
    {"module-unload",
     "a process that made both halves ends with status 0: nothing crashes or hangs while the pack is unloaded",
     &moduleUnload},
};

}  // namespace

std::span<const Check> allChecks() { return kChecks; }

// The pointer aims into the constant table, so nobody frees it; null, for a name that matches no
// entry exactly, becomes a HostError in runItem.
const Check* findCheck(std::string_view name) {
    for (const Check& check : kChecks)
        if (name == check.name) return &check;
    return nullptr;
}

CheckResult runCheck(const Check& check, CheckContext& context) {
    // A module that changed it must not change what the next checks see.
    const ProcessorStateKept restore;
    // CheckFailed, CheckSkipped and CheckWarned are plain structs without std::exception as a
    // base, so the last handler would not catch them and each needs its own.
    try {
        check.run(context);
        return {Outcome::Passed, context.figures};
    } catch (const CheckFailed& failure) {
        return {Outcome::Failed, failure.reason};
    } catch (const CheckSkipped& skipped) {
        return {Outcome::Skipped, skipped.reason};
    } catch (const CheckWarned& warned) {
        return {Outcome::Warning, warned.figures};
    } catch (const std::exception& error) {
        return {Outcome::Failed, std::string("the host gave up: ") + error.what()};
    }
}

uint32_t repetitionSeed(uint32_t runSeed, int repetition) {
    // With runSeed 5, repetition 1 gives 5, repetition 2 gives 2654435774 and repetition 3 gives
    // 1013904247 after wrapping. A replay with --seed 2654435774 is itself a first repetition and
    // so adds nothing. Repetitions count from 1.
    return runSeed + static_cast<uint32_t>(repetition - 1) * 0x9E3779B9u;  // wraps modulo 2^32
}

uint32_t checkSeed(uint32_t runSeed, std::string_view moduleId, std::string_view check, int repetition) {
    // FNV-1a over the parts, so that the seed does not depend on the standard library.
    uint32_t hash = 2166136261u ^ repetitionSeed(runSeed, repetition);
    auto mix = [&](std::string_view text) {
        // The cast matters for bytes from 0x80 up: where char is signed they would extend to a
        // negative int and flip the high bits of the hash, giving another seed than where char is
        // unsigned.
        for (char ch : text) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
        // The extra 0xFF round marks the end of a part, so that "ab" then "c" does not hash the
        // same bytes as "a" then "bc"; UTF-8 text holds no such byte.
        hash = (hash ^ 0xFFu) * 16777619u;
    };
    mix(moduleId);
    mix(check);
    return hash;
}

const char* outcomeName(Outcome outcome) {
    // There is no default case, so a compiler can warn when an enumerator is added without a name
    // here; Skipped leaves the switch for the return below.
    switch (outcome) {
        case Outcome::Passed: return "passed";
        case Outcome::Failed: return "failed";
        case Outcome::Warning: return "warning";
        case Outcome::Known: return "known";
        case Outcome::Stale: return "stale";
        case Outcome::Skipped: break;
    }
    return "skipped";
}

Outcome outcomeOfName(std::string_view name) {
    // Skipped is left out since it is also the answer for no match: "skipped" and an unknown word
    // both reach the last return. A new outcome must be added here too, or a child's report of it
    // would be read as skipped.
    for (Outcome outcome : {Outcome::Passed, Outcome::Failed, Outcome::Warning, Outcome::Known, Outcome::Stale})
        if (name == outcomeName(outcome)) return outcome;
    return Outcome::Skipped;
}

}  // namespace tqhost
