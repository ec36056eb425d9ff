// Slow is not hung: the time each process call takes against its block's
// real-time budget (frames / rate), at every rate and block size of the grid.
// A module over budget is not broken, so it gets a warning, not a failure.
// Wall time per call is what a host sees; a call preempted on a loaded
// machine is one slow call among many, so a rate and block size is judged by
// the median call after a warm-up, and over budget only when a second drive
// confirms it.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/validate/checks.h"

namespace tqhost::checks {

namespace {

constexpr int kWarmUp = 4;          // calls left out: cold caches, work done once
constexpr int kMeasured = 64;       // calls measured at a rate and block size, time allowing
constexpr size_t kLeastMeasured = 8;  // calls measured however slow the module is

struct CallTimes {
    float rate = 0.0f;
    int32_t block = 0;
    double median = 0.0, worst = 0.0;  // seconds per block

    double budget() const { return block / static_cast<double>(rate); }
    double load() const { return median / budget(); }
};

std::string microseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    return text;
}

// A fresh instance at one rate and block size, streaming noise: the seconds
// its process calls took, each block's calls (split only at events) together.
CallTimes measure(CheckContext& c, float rate, int32_t block) {
    auto half = makeDsp(c);
    DspInstance& dsp = *half;
    dsp.setSampleRate(rate);
    dsp.setBlockSize(block);
    dsp.open();
    const DrivenPins pins(dsp);
    for (int pin : pins.audioIn) dsp.sendStatus(pin, PS_STREAMING);
    std::vector<double> seconds;
    const TimeBound bound(kGridDriveSeconds);
    for (int call = 0; call < kWarmUp + kMeasured && (seconds.size() < kLeastMeasured || !bound.over()); ++call) {
        pins.noiseOnAudioInputs(dsp, c.random);
        dsp.log().clear();
        dsp.process(static_cast<uint32_t>(block));
        requireNoErrors(dsp, gridPlace(rate, block));
        if (call < kWarmUp) continue;
        double spent = 0.0;
        for (const LogEntry& entry : dsp.log().entries())
            if (entry.kind == LogEntry::Kind::Process) spent += entry.seconds;
        seconds.push_back(spent);
    }
    dsp.close();
    CallTimes times{rate, block};
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<long>(seconds.size() / 2), seconds.end());
    times.median = seconds[seconds.size() / 2];
    times.worst = *std::max_element(seconds.begin(), seconds.end());
    return times;
}

}  // namespace

void dspRealTimeBudget(CheckContext& c) {
    std::optional<CallTimes> heaviest;
    int over = 0;
    try {
        for (float rate : kGridRates)
            for (int32_t block : kGridBlockSizes) {
                if (!inGrid(c, rate, block)) continue;
                CallTimes times = measure(c, rate, block);
                if (times.median > times.budget()) {
                    const CallTimes again = measure(c, rate, block);
                    if (again.median < times.median) times = again;
                    over += times.median > times.budget();
                }
                if (!heaviest || times.load() > heaviest->load()) heaviest = times;
            }
    } catch (const CheckFailed& fault) {
        skip("a fault while the calls were timed (see dsp-process-protocol): " + fault.reason);
    }
    if (over == 0) return;
    warn(counted(static_cast<size_t>(over), "rate and block size", "rates and block sizes") +
         " over the real-time budget, the most " + gridPlace(heaviest->rate, heaviest->block) + ": median " +
         microseconds(heaviest->median) + " a call (confirmed on a second drive), worst " +
         microseconds(heaviest->worst) + ", budget " + microseconds(heaviest->budget()));
}

}  // namespace tqhost::checks
