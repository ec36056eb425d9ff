// What a host's audio thread needs of a DSP call besides its results: that
// it makes no call of the operating system's waiting, locking, sleeping,
// file, console or thread functions (any of which can stall the thread for
// longer than a block lasts), and that it fits the block's real-time budget
// (frames / rate), at every rate and block size of the grid.
// Slow is not hung, nor broken: a module over budget gets a warning, not a
// failure. Wall time per call is what a host sees; a call preempted on a
// loaded machine is one slow call among many, so a rate and block size is
// judged by the median call after a warm-up, and over budget only when a
// second drive confirms it.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/validate/checks.h"
#include "host/validate/random_inputs.h"
#include "host/validate/repro.h"

namespace tqhost::checks {

namespace {

constexpr int kWarmUp = 4;            // calls left out: cold caches, work done once
constexpr int kMeasured = 64;         // calls measured at a rate and block size, time and frames allowing
constexpr size_t kLeastMeasured = 8;  // calls measured however slow the module is or large the blocks
constexpr int kFrames = 16384;        // frames after which no more calls are made than the least

// The calls a drive makes in blocks of `block`: at 4096 frames, six seconds at 8 kHz.
int callsOf(int32_t block) {
    return kWarmUp + std::clamp(kFrames / block, static_cast<int>(kLeastMeasured), kMeasured);
}

struct CallTimes {
    float rate = 0.0f;
    int32_t block = 0;
    double median = 0.0, worst = 0.0;  // seconds per block
    int calls = 0;                      // process calls timed

    double budget() const { return block / static_cast<double>(rate); }
    double load() const { return median / budget(); }
};

std::string microseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    return text;
}

// What a DSP call of the log was, for a reason: "a process call of 64 frames".
std::string callName(const LogEntry& entry) {
    if (entry.kind == LogEntry::Kind::Process) return "a process call of " + counted(static_cast<size_t>(entry.value), "frame");
    if (entry.kind == LogEntry::Kind::Event) return "the event " + eventTypeName(entry.event.eventType);
    return opcodeName(Half::Dsp, entry.kind, entry.opcode);
}

struct Drive {
    CallTimes times;
    std::string systemCall;  // the first, with the call it came from and where; empty when none
};

// A fresh instance at one rate and block size, streaming noise and now and
// then a random control value: the seconds its process calls took, each
// block's calls (split only at events) together, and its first system call
// outside DM_OPEN and DM_CLOSE. `timing`: the drive makes the calls the
// figures need, however long they take; otherwise it ends at a system call,
// and after three blocks once its time is up.
Drive drive(CheckContext& c, float rate, int32_t block, bool timing) {
    auto half = makeDsp(c);
    DspInstance& dsp = *half;
    dsp.setSampleRate(rate);
    dsp.setBlockSize(block);
    dsp.open();
    DspDrive driven(dsp, /*keepTrace=*/false);
    const uint32_t noiseSeed = c.random();
    driven.playNoise(noiseSeed);
    const DrivenPins& pins = driven.pins();
    for (int pin : pins.audioIn) dsp.sendStatus(pin, PS_STREAMING);
    // The drive that looks for system calls is recorded, not the one that times calls.
    Recording* recording = timing ? nullptr : c.recording;
    if (recording != nullptr) {
        recordOpened(*recording, dsp, c.module);
        recordStreamingNoise(*recording, driven, noiseSeed);
    }
    Drive found;
    auto noteSystemCalls = [&] {
        for (const LogEntry& entry : dsp.log().entries()) {
            const bool lifecycle = entry.kind == LogEntry::Kind::Call && (entry.opcode == DM_OPEN || entry.opcode == DM_CLOSE);
            if (entry.kind == LogEntry::Kind::Request || lifecycle || entry.heap.systemCalls == 0 ||
                !found.systemCall.empty())
                continue;
            found.systemCall = std::string(entry.heap.firstSystemCall) + " called in " + callName(entry) + " " +
                               gridPlace(rate, block) + ", clock " + std::to_string(entry.clock);
        }
    };
    std::vector<double> seconds;
    const TimeBound bound(kGridDriveSeconds);
    const int leastCalls = timing ? kWarmUp + static_cast<int>(kLeastMeasured) : 3;
    for (int call = 0; call < callsOf(block) && (call < leastCalls || !bound.over()) &&
                       (timing || found.systemCall.empty());
         ++call) {
        if (!pins.controls.empty() && c.random() % 4 == 0) {
            const PinEntry& pin = dsp.pin(pins.controls[c.random() % pins.controls.size()]);
            setRandomInput(dsp, pin, c.random);
            dsp.sendStatus(pin.tableIndex, PS_ONE_SHOT);
            if (recording != nullptr) recordChange(*recording, dsp, pin);
        }
        dsp.log().clear();
        driven.run(static_cast<uint32_t>(block));
        requireNoErrors(dsp, gridPlace(rate, block));
        noteSystemCalls();
        if (recording != nullptr) {
            recordProcess(*recording, static_cast<uint32_t>(block));
            if (!found.systemCall.empty()) recording->expect("expect-system-calls", {{"0"}});
        }
        if (call < kWarmUp) continue;
        double spent = 0.0;
        for (const LogEntry& entry : dsp.log().entries())
            if (entry.kind == LogEntry::Kind::Process) {
                spent += entry.seconds;
                ++found.times.calls;
            }
        seconds.push_back(spent);
    }
    dsp.log().clear();
    driven.close();
    noteSystemCalls();
    found.times.rate = rate;
    found.times.block = block;
    if (seconds.empty()) return found;
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<long>(seconds.size() / 2), seconds.end());
    found.times.median = seconds[seconds.size() / 2];
    found.times.worst = *std::max_element(seconds.begin(), seconds.end());
    return found;
}

// A fault of the drive is the protocol checks' to judge.
template <class Body>
void overTheGrid(CheckContext& c, Body&& body) {
    try {
        for (float rate : kGridRates)
            for (int32_t block : kGridBlockSizes)
                if (inGrid(c, rate, block) && !body(rate, block)) return;
    } catch (const CheckFailed& fault) {
        skip("a fault in the drive (see dsp-process-protocol): " + fault.reason);
    }
}

}  // namespace

void dspNoSystemCalls(CheckContext& c) {
    if (!c.library.heapCountingAvailable()) skip("this build of the host cannot watch the module's system calls");
    std::string systemCall;
    overTheGrid(c, [&](float rate, int32_t block) {
        systemCall = drive(c, rate, block, false).systemCall;
        return systemCall.empty();
    });
    if (!systemCall.empty()) fail(systemCall);
}

void dspRealTimeBudget(CheckContext& c) {
    std::optional<CallTimes> heaviest;
    int over = 0, calls = 0;
    overTheGrid(c, [&](float rate, int32_t block) {
        CallTimes times = drive(c, rate, block, true).times;
        if (times.median > times.budget()) {
            const CallTimes again = drive(c, rate, block, true).times;
            if (again.median < times.median) times = again;
            over += times.median > times.budget();
        }
        if (!heaviest || times.load() > heaviest->load()) heaviest = times;
        calls += times.calls;
        return true;
    });
    if (calls == 0) {
        c.figures = "no process call to time: the half slept through every drive";
        return;
    }
    const std::string figures = "median " + microseconds(heaviest->median) + " a block" +
                                (over > 0 ? " (confirmed on a second drive)" : "") + ", worst " +
                                microseconds(heaviest->worst) + ", budget " + microseconds(heaviest->budget());
    if (over == 0) {
        c.figures = "the heaviest " + gridPlace(heaviest->rate, heaviest->block) + ": " + figures;
        return;
    }
    warn(counted(static_cast<size_t>(over), "rate and block size", "rates and block sizes") +
         " over the real-time budget, the most " + gridPlace(heaviest->rate, heaviest->block) + ": " + figures);
}

}  // namespace tqhost::checks
