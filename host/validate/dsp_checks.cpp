#include "host/validate/checks.h"

#include <algorithm>
#include "host/validate/random_inputs.h"
#include "host/validate/repro.h"

namespace tqhost::checks {

namespace {

// What one drive of a DSP half saw; the first instance of each kind of fault.
struct DspFindings {
    std::string allocation;
    std::string nonFinite;
    std::string nonFinitePin;  // the name of the output that gave it
    std::string protocol;
    bool hasAudioOutputs = false;
    bool heapCounted = false;

    // The drive can stop: the fault a check looks for is found, or the module
    // broke the protocol, after which what the host sees proves little.
    using Fault = std::string DspFindings::*;
    bool settled(Fault wanted) const { return !(this->*wanted).empty() || !protocol.empty(); }
};

// A check on one kind of fault, after a drive that may have stopped at a protocol fault.
void judge(const DspFindings& found, DspFindings::Fault wanted) {
    if (!(found.*wanted).empty()) fail(found.*wanted);
    if (!found.protocol.empty()) skip("the drive stopped at a protocol fault (see dsp-process-protocol): " + found.protocol);
}

std::string where(float rate, int32_t block, const DspInstance& dsp) {
    return gridPlace(rate, block) + ", clock " + std::to_string(dsp.clock());
}

// Reads what the last calls left in the log, then clears it.
void inspectLog(DspInstance& dsp, const std::string& place, DspFindings& found) {
    for (const LogEntry& entry : dsp.log().entries()) {
        const bool lifecycle = entry.kind == LogEntry::Kind::Call && (entry.opcode == DM_OPEN || entry.opcode == DM_CLOSE);
        if (entry.kind != LogEntry::Kind::Request && !lifecycle && entry.heap.allocations > 0 && found.allocation.empty()) {
            const std::string call =
                entry.kind == LogEntry::Kind::Process ? "a process call of " + counted(static_cast<size_t>(entry.value), "frame")
                : entry.kind == LogEntry::Kind::Event ? "the event " + eventTypeName(entry.event.eventType)
                                                      : opcodeName(Half::Dsp, entry.kind, entry.opcode);
            found.allocation = counted(static_cast<size_t>(entry.heap.allocations), "heap allocation") + " in " + call +
                               " " + place;
        }
    }
    if (found.protocol.empty() && !dsp.errors().empty()) found.protocol = dsp.errors().front() + " " + place;
    dsp.clearErrors();
    dsp.log().clear();
}

// The end of a scenario at the fault found: the expectation it breaks, or,
// for a protocol fault, the step at which the host reports it.
void expectInScenario(Recording& recording, const DspFindings& found, DspFindings::Fault fault) {
    if (fault == &DspFindings::protocol)
        recording.faultAtTheLastStep();
    else if (fault == &DspFindings::nonFinite)
        recording.expect("expect-finite", {{found.nonFinitePin, true}});
    else if (fault == &DspFindings::allocation)
        recording.expect("expect-allocations", {{"0"}});
}

// Drives one DSP half at one rate and block size: noise on audio inputs
// (streaming), random values and texts on control inputs announced at random
// points of the blocks; until the `wanted` fault or a protocol fault. With
// `announced` > 0 the module is told that block size instead, so every call
// is larger than it was promised. The steps go into the check's recording, if
// any, up to the wanted fault.
void driveDsp(CheckContext& c, float rate, int32_t block, int32_t announced, DspFindings& found,
              DspFindings::Fault wanted) {
    auto half = makeDsp(c);
    DspInstance& dsp = *half;
    found.heapCounted = dsp.heapCountingAvailable();
    dsp.setSampleRate(rate);
    if (announced > 0)
        dsp.setOversizedBlocks(announced, block);
    else
        dsp.setBlockSize(block);
    dsp.open();
    Recording* recording = c.recording;
    if (recording != nullptr) recordOpened(*recording, dsp, c.module);
    // Records the end of the scenario once the wanted fault is found.
    auto recordFound = [&] {
        if (recording == nullptr || (found.*wanted).empty()) return;
        expectInScenario(*recording, found, wanted);
        recording = nullptr;
    };
    inspectLog(dsp, where(rate, block, dsp), found);  // a fault at DM_OPEN
    recordFound();
    DspDrive drive(dsp, /*keepTrace=*/false);
    found.hasAudioOutputs = !drive.pins().audioOut.empty();
    const uint32_t noiseSeed = c.random();
    drive.playNoise(noiseSeed);
    for (int pin : drive.pins().audioIn) dsp.sendStatus(pin, PS_STREAMING);
    if (recording != nullptr) recordStreamingNoise(*recording, drive, noiseSeed);
    const int blocks = std::max(3, (c.quick ? 1024 : 4096) / block);
    const TimeBound bound(kGridDriveSeconds);
    for (int round = 0; round < blocks && !found.settled(wanted) && (round < 3 || !bound.over()); ++round) {
        const PinEntry* changed = changeAControlNowAndThen(drive, c.random, static_cast<uint32_t>(block));
        // The scenario announces the change at once, not later in the block.
        if (changed != nullptr && recording != nullptr) recordChange(*recording, dsp, *changed);
        const uint32_t start = dsp.clock();
        const std::string place = where(rate, block, dsp);
        drive.run(static_cast<uint32_t>(block));
        if (recording != nullptr) recordProcess(*recording, static_cast<uint32_t>(block));
        if (const auto& bad = drive.firstNonFinite(); bad && found.nonFinite.empty()) {
            found.nonFinitePin = dsp.pin(bad->pin).name;
            found.nonFinite = quotedText(found.nonFinitePin) + " sample " + std::to_string(bad->clock - start) +
                              " is " + std::to_string(bad->value) + " " + place + ", from finite inputs";
        }
        inspectLog(dsp, place, found);
        recordFound();
    }
    drive.close();
    if (recording != nullptr) recording->add("close");
    inspectLog(dsp, where(rate, block, dsp), found);
    recordFound();
}

DspFindings driveGrid(CheckContext& c, DspFindings::Fault wanted) {
    DspFindings found;
    for (float rate : kGridRates)
        for (int32_t block : kGridBlockSizes)
            if (inGrid(c, rate, block) && !found.settled(wanted)) driveDsp(c, rate, block, 0, found, wanted);
    return found;
}

}  // namespace

void dspNoAllocation(CheckContext& c) {
    const DspFindings found = driveGrid(c, &DspFindings::allocation);
    if (!found.heapCounted) skip("this build of the host cannot count heap calls");
    judge(found, &DspFindings::allocation);
}

void dspFiniteAudio(CheckContext& c) {
    const DspFindings found = driveGrid(c, &DspFindings::nonFinite);
    if (!found.hasAudioOutputs) skip("the module has no audio outputs");
    judge(found, &DspFindings::nonFinite);
}

void dspProtocol(CheckContext& c) { judge(driveGrid(c, &DspFindings::protocol), &DspFindings::protocol); }

// Only a fault that calls of the announced size do not show is the larger
// calls' own: each rate is driven with both. The scenario of a failure is the
// larger calls' drive again, from the same draws, up to the fault it fails on.
void dspOversizedCall(CheckContext& c) {
    for (float rate : {44100.0f, 96000.0f}) {
        DspFindings announced, oversized;
        driveDsp(c, rate, 64, 0, announced, &DspFindings::protocol);
        const std::mt19937 draws = c.random;
        driveDsp(c, rate, 1024, 64, oversized, &DspFindings::protocol);
        for (DspFindings::Fault fault : {&DspFindings::protocol, &DspFindings::nonFinite, &DspFindings::allocation}) {
            if ((oversized.*fault).empty()) continue;
            if (!(announced.*fault).empty())
                skip("calls of the announced 64 frames fail the same way (see the other DSP checks): " +
                     announced.*fault);
            if (c.recording != nullptr && fault != &DspFindings::protocol) {
                DspFindings again;
                c.random = draws;
                driveDsp(c, rate, 1024, 64, again, fault);
            }
            fail("with calls of 1024 frames after DM_SET_BLOCK_SIZE 64: " + oversized.*fault);
        }
    }
}

void dspSleepsWhenIdle(CheckContext& c) {
    auto half = makeDsp(c);
    DspInstance& dsp = *half;
    dsp.setBlockSize(64);
    dsp.open();
    for (int pin : DrivenPins(dsp).audioIn) dsp.sendStatus(pin, PS_STOPPED);
    dsp.process(64 * 16);
    if (dsp.sleeping() || dsp.pendingEvents() > 0) return;
    if (Recording* recording = c.recording) {
        // Its failure is what the module has not done after so many frames: every step stays.
        recordOpened(*recording, dsp, c.module);
        for (int pin : DrivenPins(dsp).audioIn) recording->add("status", {scenario::pinWord(dsp.pin(pin)), {"stopped"}});
        recordProcess(*recording, 64 * 16);
        recording->expect("expect-sleeping", {{"yes"}});
        recording->shrinkable = false;
    }
    fail("after 16 blocks of 64 frames with every audio input stopped and silent and no other input changed, the "
         "module neither asked to sleep nor scheduled an event");
}

}  // namespace tqhost::checks
