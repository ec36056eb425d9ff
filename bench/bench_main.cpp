// Runs every benchmark of tq_bench, then prints the figures derived from
// several of them: the four-point shaper against its division floor, per path
// and curve kind, and against the literal loop and a plain copy; and a
// Float label change and tick against one getValueText round trip of our host.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Passes every run on to the console and keeps its real time per iteration
// (the median when repetitions are asked for) and its label, by name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double time;
        std::string label;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (usable && !run.error_occurred)
                m_results[run.run_name.str()] = {run.GetAdjustedRealTime(), run.report_label};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Result* find(const std::string& name) const {
        const auto it = m_results.find(name);
        return it != m_results.end() ? &it->second : nullptr;
    }
    const std::map<std::string, Result>& results() const { return m_results; }

private:
    std::map<std::string, Result> m_results;
};

// The four-point shaper: per path, curve kind and input, its time over the
// division floor of its path and the out-of-order curve's time over the
// ascending one's; for the module's path, ns per sample and the instances one
// core runs in real time at 48 kHz; its speed-up over the literal loop and its
// distance from the copies. One column per block size.
void printShaperRatios(const RecordingReporter& reporter) {
    const int blocks[] = {64, 1024, 4096};
    const auto time = [&](const std::string& name, int block) {
        const auto* result = reporter.find("shaper/" + name + "/" + std::to_string(block));
        return result != nullptr ? result->time : 0.0;
    };
    const auto ratio = [](double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; };
    const auto row = [&](const std::string& title, auto figure, const char* format) {
        std::printf("%-36s", title.c_str());
        for (int block : blocks) std::printf(format, figure(block));
        std::printf("\n");
    };
    std::string modulePath;
    for (const char* path : {"sse2", "avx2"}) {
        const auto* result = reporter.find(std::string("shaper/") + path + "_ascending_random/64");
        if (result != nullptr && result->label == "module's path") modulePath = path;
    }
    if (modulePath.empty()) return;

    std::printf("\nfour-point shaper%28s %9d %9d %9d frames\n", "", blocks[0], blocks[1], blocks[2]);
    for (const std::string path : {"sse2", "avx2"})
        for (const std::string input : {"random", "sine"}) {
            for (const std::string curve : {"ascending", "unordered"})
                row(path + " " + curve + " " + input + " / floor",
                    [&](int b) { return ratio(time(path + "_" + curve + "_" + input, b), time("floor_" + path, b)); },
                    " %9.2f");
            row(path + " unordered / ascending, " + input,
                [&](int b) { return ratio(time(path + "_unordered_" + input, b), time(path + "_ascending_" + input, b)); },
                " %9.2f");
        }
    for (const std::string path : {"sse2", "avx2"})
        row(path + " alternating random / floor",
            [&](int b) { return ratio(time(path + "_alternating_random", b), time("floor_" + path, b)); }, " %9.2f");
    std::printf("the module's path, %s:\n", modulePath.c_str());
    for (const std::string curve : {"ascending", "unordered"}) {
        const std::string name = modulePath + "_" + curve + "_random";
        row("  " + curve + ", ns per sample", [&](int b) { return time(name, b) / b; }, " %9.3f");
        row("  " + curve + ", instances at 48 kHz", [&](int b) { return ratio(1e9 / 48000.0, time(name, b) / b); },
            " %9.0f");
    }
    const std::string shaper = modulePath + "_ascending_";
    row("  literal / shaper, random input", [&](int b) { return ratio(time("literal_random", b), time(shaper + "random", b)); }, " %9.2f");
    row("  literal / shaper, sine input", [&](int b) { return ratio(time("literal_sine", b), time(shaper + "sine", b)); }, " %9.2f");
    row("  shaper / copy loop", [&](int b) { return ratio(time(shaper + "random", b), time("copy", b)); }, " %9.2f");
    row("  shaper / scalar copy loop", [&](int b) { return ratio(time(shaper + "random", b), time("copy_scalar", b)); }, " %9.2f");
}

void printLabelRatios(const RecordingReporter& reporter) {
    const auto* roundTrip = reporter.find("label/host_get_value_text");
    if (roundTrip == nullptr || roundTrip->time <= 0.0) return;
    std::printf("\nFloat label, 1024-byte lists, against one getValueText round trip of our host (%.0f ns):\n",
                roundTrip->time);
    for (const char* name : {"label/float_label_change", "label/float_label_tick"}) {
        const auto* result = reporter.find(name);
        if (result == nullptr || result->time <= 0.0) continue;
        std::printf("  %-26s %8.0f ns  %10.0f per second  %6.2f round trips\n", name, result->time,
                    1e9 / result->time, result->time / roundTrip->time);
    }
}

// Each animated control's tick (the magnet's handle move) per second, against
// one setValueFloat answered by our host and by a minimal one, and the share of
// one core that a panel of a thousand such controls at 60 ticks a second takes.
void printAnimatedRatios(const RecordingReporter& reporter) {
    const auto* ourSet = reporter.find("animated/set_value_float_our_host");
    const auto* minimalSet = reporter.find("animated/set_value_float_minimal_host");
    if (ourSet == nullptr || minimalSet == nullptr) return;
    std::printf("\n%-26s %14s %18s %18s %18s\n", "animated control", "ticks/s", "/ our host's set", "/ minimal set",
                "1000 at 60 Hz");
    for (const char* name : {"lock_tick", "stop_timer_tick", "magnet_handle_move", "peak_hold_tick", "lock_tick_our_host"}) {
        const auto* result = reporter.find(std::string("animated/") + name);
        if (result == nullptr) continue;
        const double seconds = result->time * 1e-9;  // times are in nanoseconds
        std::printf("%-26s %14.0f %18.2f %18.2f %17.3f%%\n", name, 1.0 / seconds, result->time / ourSet->time,
                    result->time / minimalSet->time, 100.0 * 60000.0 * seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printShaperRatios(reporter);
    printLabelRatios(reporter);
    printAnimatedRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
