// Runs every benchmark of tq_bench, then prints the figures derived from
// several of them: the four-point shaper's speed-up over the literal
// per-sample loop and its distance from a plain copy, per block size; and a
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

// One line per block size, in increasing order.
void printShaperRatios(const RecordingReporter& reporter) {
    const std::string prefix = "shaper/kernel/";
    std::map<int, std::string> blocks;
    for (const auto& [name, result] : reporter.results())
        if (name.compare(0, prefix.size(), prefix) == 0) blocks[std::stoi(name.substr(prefix.size()))] = result.label;
    if (blocks.empty()) return;

    const auto time = [&](const char* kind, int block) {
        const auto* result = reporter.find(std::string("shaper/") + kind + "/" + std::to_string(block));
        return result != nullptr ? result->time : 0.0;
    };
    std::printf("\nfour-point shaper, path that ran: %s\n", blocks.begin()->second.c_str());
    std::printf("%6s %16s %16s %16s %16s %16s %16s %16s\n", "block", "literal / shaper", "shaper / copy",
                "shaper / scalar", "literal / sse2", "literal / shaper", "shaper / floor", "unordered /");
    std::printf("%6s %16s %16s %16s %16s %16s %16s %16s\n", "", "random input", "plain loop", "copy loop",
                "random input", "sine input", "two divisions", "floor");
    for (const auto& [block, label] : blocks) {
        const double shaper = time("kernel", block);
        const auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
        std::printf("%6d %16.2f %16.2f %16.2f %16.2f %16.2f %16.2f %16.2f\n", block,
                    ratio(time("literal", block), shaper), ratio(shaper, time("copy", block)),
                    ratio(shaper, time("copy_scalar", block)), ratio(time("literal", block), time("kernel_sse2", block)),
                    ratio(time("literal_sine", block), time("kernel_sine", block)), ratio(shaper, time("floor", block)),
                    ratio(time("kernel_unordered", block), time("floor", block)));
    }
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
