// Four-point shaper throughput, side by side with the literal per-sample loop
// and a plain copy of the input to the output. bench_main.cpp prints the
// ratios of the three once all have run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "modules/four_point_shaper.h"
#include "tests/four_point_shaper_reference.h"

namespace {

const Breakpoints kCurve({-60, -45, -30, -15, 0}, {-60, -40, -25, -12, -3});

// Scaled inputs from -80 to 20: below X1, all four segments, above X5.
struct Block {
    std::vector<float> input, output;
    explicit Block(int64_t length) : input(size_t(length)), output(size_t(length)) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> scaled(-8.0f, 2.0f);
        for (float& s : input) s = scaled(rng);
    }
};

template <class Body>
void runBlocks(benchmark::State& state, Body body) {
    Block block(state.range(0));
    const int32_t length = int32_t(block.input.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.input.data());
        body(block.input.data(), block.output.data(), length);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * length);  // samples per second
}

const char* pathName(ShaperPath path) { return path == ShaperPath::Avx2 ? "avx2" : "sse2"; }

void shaperKernel(benchmark::State& state) {
    runBlocks(state, [](const float* in, float* out, int32_t n) { shapeBlock(in, out, n, kCurve.curve()); });
    state.SetLabel(pathName(shaperPath()));
}

void shaperSse2(benchmark::State& state) {
    runBlocks(state, [](const float* in, float* out, int32_t n) {
        shapeBlock(ShaperPath::Sse2, in, out, n, kCurve.curve());
    });
    state.SetLabel("sse2");
}

void shaperLiteral(benchmark::State& state) {
    runBlocks(state, [](const float* in, float* out, int32_t n) {
        for (int32_t i = 0; i < n; ++i) out[i] = referenceSample(in[i], kCurve);
    });
}

void copyLoop(benchmark::State& state) {
    runBlocks(state, [](const float* in, float* out, int32_t n) {
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
    });
}

BENCHMARK(shaperKernel)->Name("shaper/kernel")->Arg(64)->Arg(1024)->Arg(4096);
BENCHMARK(shaperSse2)->Name("shaper/kernel_sse2")->Arg(64)->Arg(1024)->Arg(4096);
BENCHMARK(shaperLiteral)->Name("shaper/literal")->Arg(64)->Arg(1024)->Arg(4096);
BENCHMARK(copyLoop)->Name("shaper/copy")->Arg(64)->Arg(1024)->Arg(4096);

}  // namespace
