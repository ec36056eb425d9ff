// Four-point shaper throughput on each vector path and each kind of curve,
// side by side with the division floor, the literal per-sample loop and a
// plain copy of the input to the output. bench_main.cpp prints the ratios
// once all have run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "modules/four_point_shaper_kernel.h"
#include "tests/four_point_shaper_reference.h"

namespace {

// The example curve over the default X (ascending), and the same with X2 and
// X3 swapped (out of order).
const Breakpoints kAscending({-60, -45, -30, -15, 0}, {-60, -40, -25, -12, -3});
const Breakpoints kUnordered({-60, -30, -45, -15, 0}, {-60, -40, -25, -12, -3});

// Inputs from -8 to 2 (scaled: -80 to 20): below X1, all four segments, above
// X5. Each block is the next slice of a pool far longer than any branch
// history, so the literal loop's branches meet the data fresh. Random input is
// the hard case for those branches; a 220 Hz sine, like most audio, the easy one.
constexpr size_t kPoolSamples = 1 << 15;  // 128 KiB: stays in the second-level cache

enum class Input { Random, Sine };

const std::vector<float>& inputPool(Input kind) {
    static const auto make = [](Input kind) {
        std::vector<float> samples(kPoolSamples);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> scaled(-8.0f, 2.0f);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = kind == Input::Random ? scaled(rng) : float(-3.0 + 5.0 * std::sin(2 * std::numbers::pi * 220 * double(i) / 44100.0));
        return samples;
    };
    static const std::vector<float> random = make(Input::Random), sine = make(Input::Sine);
    return kind == Input::Random ? random : sine;
}

template <class Body>
void runBlocks(benchmark::State& state, Body body, Input kind = Input::Random) {
    const std::vector<float>& pool = inputPool(kind);
    const int32_t length = int32_t(state.range(0));
    std::vector<float> output(static_cast<size_t>(length));
    size_t offset = 0;
    for (auto _ : state) {
        body(pool.data() + offset, output.data(), length);
        benchmark::ClobberMemory();
        offset = offset + 2 * size_t(length) <= pool.size() ? offset + size_t(length) : 0;
    }
    state.SetItemsProcessed(state.iterations() * length);  // samples per second
}

const char* pathName(ShaperPath path) { return path == ShaperPath::Avx2 ? "avx2" : "sse2"; }

// What the module does per process call: the table follows the curve (built
// once, then only compared; or rebuilt for every block when `alternate` is
// given, as under a host that automates a breakpoint), and the block goes
// through the kernel.
void shaperRun(benchmark::State& state, ShaperPath path, const Breakpoints& curve, Input kind,
               const Breakpoints* alternate) {
    if (!shaperPathAvailable(path)) return state.SkipWithError("this CPU lacks the path");
    if (path == shaperPath()) state.SetLabel("module's path");
    ShaperTable table;
    bool other = false;
    runBlocks(state, [&](const float* in, float* out, int32_t n) {
        table.follow(alternate != nullptr && (other = !other) ? alternate->curve() : curve.curve(), path);
        shapeBlock(in, out, n, table);
    }, kind);
}

void literalRun(benchmark::State& state, Input kind) {
    runBlocks(state, [](const float* in, float* out, int32_t n) {
        for (int32_t i = 0; i < n; ++i) out[i] = referenceSample(in[i], kAscending);
    }, kind);
}

// The floor: the same vector shape and the same two true divisions per
// sample, (t - Xk) / dXk and a / 10, with the arithmetic around them, but with
// one fixed segment for every lane, so no segment selection. Any bit-exact
// shaper pays at least this.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
[[gnu::always_inline]] inline void divisionFloor(const float* in, float* out, int32_t n, const ShaperCurve& c) {
    constexpr int lanes = sizeof(V) / sizeof(float);
    V x, dx, dy, y;
    for (int i = 0; i < lanes; ++i) x[i] = c.x[0], dx[i] = c.dx[0], dy[i] = c.dy[0], y[i] = c.y[0];
    for (int32_t i = 0; i + lanes <= n; i += lanes) {
        V s;
        __builtin_memcpy(&s, in + i, sizeof s);
        const V t = 10.0f * s;
        const V a = (t - x) / dx * dy + y;
        const V o = a / 10.0f - s;
        __builtin_memcpy(out + i, &o, sizeof o);
    }
}

typedef float FloorFloat4 __attribute__((vector_size(16)));
typedef float FloorFloat8 __attribute__((vector_size(32)));

__attribute__((noinline)) void floorSse2(const float* in, float* out, int32_t n, const ShaperCurve& c) {
    divisionFloor<FloorFloat4>(in, out, n, c);
}
__attribute__((noinline, target("avx2"))) void floorAvx2(const float* in, float* out, int32_t n, const ShaperCurve& c) {
    divisionFloor<FloorFloat8>(in, out, n, c);
}

void floorRun(benchmark::State& state, ShaperPath path) {
    if (!shaperPathAvailable(path)) return state.SkipWithError("this CPU lacks the path");
    const auto floor = path == ShaperPath::Avx2 ? &floorAvx2 : &floorSse2;
    runBlocks(state, [floor](const float* in, float* out, int32_t n) { floor(in, out, n, kAscending.curve()); });
}

void copyLoop(benchmark::State& state) {
    runBlocks(state, [](const float* in, float* out, int32_t n) {
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
    });
}

// The same loop kept to one sample per iteration (GCC vectorises the plain
// one at -O3), for comparison with per-sample code.
__attribute__((noinline, optimize("no-tree-vectorize"))) void copySamples(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = in[i];
}

void copyScalarLoop(benchmark::State& state) { runBlocks(state, copySamples); }

// Names: shaper/PATH_CURVE_INPUT, shaper/PATH_alternating_random (the two
// curves by turns, one per block), shaper/floor_PATH, shaper/literal_INPUT,
// shaper/copy, shaper/copy_scalar; each at 64, 1024 and 4096 frames. The
// runs of the module's own path carry the label "module's path".
const bool registered = [] {
    const auto blocks = [](benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(1024)->Arg(4096); };
    const std::pair<const char*, Input> inputs[] = {{"random", Input::Random}, {"sine", Input::Sine}};
    const std::pair<const char*, const Breakpoints*> curves[] = {{"ascending", &kAscending},
                                                                 {"unordered", &kUnordered}};
    for (const ShaperPath path : {ShaperPath::Sse2, ShaperPath::Avx2}) {
        for (const auto& [curveName, curve] : curves)
            for (const auto& [inputName, input] : inputs) {
                const std::string name = std::string("shaper/") + pathName(path) + "_" + curveName + "_" + inputName;
                benchmark::RegisterBenchmark(name.c_str(), shaperRun, path, *curve, input, nullptr)->Apply(blocks);
            }
        benchmark::RegisterBenchmark((std::string("shaper/") + pathName(path) + "_alternating_random").c_str(), shaperRun,
                                     path, kAscending, Input::Random, &kUnordered)
            ->Apply(blocks);
        benchmark::RegisterBenchmark((std::string("shaper/floor_") + pathName(path)).c_str(), floorRun, path)->Apply(blocks);
    }
    for (const auto& [inputName, input] : inputs)
        benchmark::RegisterBenchmark((std::string("shaper/literal_") + inputName).c_str(), literalRun, input)->Apply(blocks);
    benchmark::RegisterBenchmark("shaper/copy", copyLoop)->Apply(blocks);
    benchmark::RegisterBenchmark("shaper/copy_scalar", copyScalarLoop)->Apply(blocks);
    return true;
}();

}  // namespace
