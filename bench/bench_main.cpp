// Runs every benchmark of tq_bench, then prints the figures derived from
// several of them: the four-point shaper's speed-up over the literal
// per-sample loop and its distance from a plain copy, per block size.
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

void printShaperRatios(const RecordingReporter& reporter) {
    const std::string prefix = "shaper/kernel/";
    bool header = false;
    for (const auto& [name, kernel] : reporter.results()) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string block = name.substr(prefix.size());
        const auto* literal = reporter.find("shaper/literal/" + block);
        const auto* copy = reporter.find("shaper/copy/" + block);
        const auto* sse2 = reporter.find("shaper/kernel_sse2/" + block);
        if (literal == nullptr || copy == nullptr) continue;
        if (!header) {
            std::printf("\nfour-point shaper, path that ran: %s\n", kernel.label.c_str());
            std::printf("%8s %22s %22s %22s\n", "block", "literal / shaper time", "shaper / copy time",
                        "literal / sse2 time");
            header = true;
        }
        std::printf("%8s %22.2f %22.2f %22.2f\n", block.c_str(), literal->time / kernel.time,
                    kernel.time / copy->time, sse2 != nullptr ? literal->time / sse2->time : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printShaperRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
