#include "modules/four_point_shaper_kernel.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// The fields (x, dx, dy, y) a lane in no segment interpolates with:
// (t - 0) / 1 * 1 + -0 is t exactly, for every t, and divides by no zero.
// Hosts may run with floating-point exceptions unmasked, so a lane must raise
// nothing the per-sample formula would not. A degenerate segment 4 (X4 == X5,
// yielding Y4 instead of 0 / 0) interpolates with them too.
constexpr float kHarmless[4] = {0.0f, 1.0f, 1.0f, -0.0f};

bool sameBits(const float* a, const float* b, int count) {
    uint32_t differing = 0;
    for (int i = 0; i < count; ++i) differing |= std::bit_cast<uint32_t>(a[i]) ^ std::bit_cast<uint32_t>(b[i]);
    return differing == 0;
}

template <int N>
void copy(float (&to)[N], const float (&from)[N]) {
    for (int i = 0; i < N; ++i) to[i] = from[i];
}

}  // namespace

// ---- the table, once per curve --------------------------------------------
//
// Threshold k (0-based) is "Xk <= t" for k < 4 and "X5 < t" for k = 4.
// Segment k's test holds when threshold k is passed and threshold k + 1 is
// not: t < X(k+1) is X(k+1) not passed, and t <= X5 is the last one not
// passed. A NaN breakpoint's threshold is never passed, and both tests it is
// in fail. A threshold passed stays passed as t grows, so the n thresholds a
// lane has passed are the first n in the order t passes them, and the winner
// for each n is fixed by the curve. A NaN input passes none (n = 0) and keeps
// a = t, as the formula's tests all fail for it.

void ShaperTable::build(const ShaperCurve& curve) noexcept {
    const float* x = curve.x;
    built = true;
    copy(source.x, curve.x), copy(source.y, curve.y), copy(source.dx, curve.dx), copy(source.dy, curve.dy);
    degenerateLast = x[3] == x[4];

    // The thresholds in the order t passes them: by value, and at one value
    // Xk <= t before X5 < t. Comparisons of non-NaN values raise no flag.
    const auto passesBefore = [x](int a, int b) { return x[a] < x[b] || (x[a] == x[b] && b == 4); };
    int order[5];
    int passable = 0;
    for (int k = 0; k < 5; ++k) {
        if (std::isnan(x[k])) continue;
        int i = passable++;
        for (; i > 0 && passesBefore(k, order[i - 1]); --i) order[i] = order[i - 1];
        order[i] = k;
    }

    for (int f = 0; f < 4; ++f) {
        for (float& entry : byEntry[f]) entry = kHarmless[f];
        for (auto& flips : toggles) flips[f] = 0;
    }

    bool passed[5] = {};
    const float* previous = kHarmless;
    float winners[6][4];  // the fields for 0 to 5 thresholds passed
    for (int n = 0; n <= passable; ++n) {
        if (n > 0) passed[order[n - 1]] = true;
        int winner = -1;
        for (int k = 0; k < 4; ++k)
            if (passed[k] && !passed[k + 1] && !std::isnan(x[k + 1])) winner = k;
        float* fields = winners[n];
        if (winner < 0 || (winner == 3 && degenerateLast)) {
            for (int f = 0; f < 4; ++f) fields[f] = kHarmless[f];
        } else {
            fields[0] = x[winner], fields[1] = curve.dx[winner], fields[2] = curve.dy[winner];
            fields[3] = curve.y[winner];
        }
        for (int f = 0; f < 4; ++f) {
            byEntry[f][(8 - n) & 7] = fields[f];
            if (n > 0)
                toggles[order[n - 1]][f] = std::bit_cast<uint32_t>(fields[f]) ^ std::bit_cast<uint32_t>(previous[f]);
        }
        previous = fields;
    }
}

void ShaperTable::follow(const ShaperCurve& curve) noexcept {
    if (built && sameBits(source.x, curve.x, 5) && sameBits(source.y, curve.y, 5) &&
        sameBits(source.dx, curve.dx, 4) && sameBits(source.dy, curve.dy, 4))
        return;
    build(curve);
}

// ---- the vector body --------------------------------------------------------
//
// One generic body over GCC vector types: four lanes for the SSE2 baseline,
// eight for AVX2. Each lane compares t with the five thresholds, and what it
// has passed picks its fields from the table; then one interpolation runs for
// the whole vector. Every arithmetic step is the scalar formula's own step in
// the same order (t = 10*s; (t - Xk) / dXk * dYk + Yk; a / 10 - s), with true
// divisions and no fused multiply-add (the AVX2 target does not enable FMA,
// and the file builds with contraction off), so each lane rounds exactly as
// the scalar formula does in 32-bit floats.
//
// Everything holding a 256-bit value is inlined into the one function compiled
// for AVX2, so no such value ever crosses a call; GCC's note on that ABI is
// moot here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));

template <class V>
using Mask = decltype(V{} < V{});  // all ones in a lane where the comparison holds

template <class V>
constexpr int kLanes = sizeof(V) / sizeof(float);

// `value` in every lane, as one broadcast (a loop over the lanes builds the
// vector in halves, which then reach the 256-bit loads slowly).
template <class V, class T, size_t... Lane>
[[gnu::always_inline]] inline V splat(T value, std::index_sequence<Lane...>) {
    return V{(static_cast<void>(Lane), value)...};
}

template <class V, class T>
[[gnu::always_inline]] inline V splat(T value) {
    return splat<V>(value, std::make_index_sequence<kLanes<V>>());
}

template <class V>
struct Lookup;

// SSE2: a lane's field starts as the harmless one, and each threshold it has
// passed flips the bits the table gives that threshold.
template <>
struct Lookup<Float4> {
    Mask<Float4> toggles[5][4];

    [[gnu::always_inline]] explicit Lookup(const ShaperTable& table) {
        for (int k = 0; k < 5; ++k)
            for (int f = 0; f < 4; ++f) toggles[k][f] = splat<Mask<Float4>>(int32_t(table.toggles[k][f]));
    }

    struct Picked {
        const Lookup& lookup;
        const Mask<Float4> (&passed)[5];

        [[gnu::always_inline]] Float4 field(int f) const {
            const auto& t = lookup.toggles;
            const Mask<Float4> flips = ((passed[0] & t[0][f]) ^ (passed[1] & t[1][f])) ^
                                       ((passed[2] & t[2][f]) ^ (passed[3] & t[3][f])) ^ (passed[4] & t[4][f]);
            return Float4(flips ^ std::bit_cast<int32_t>(kHarmless[f]));
        }
    };

    [[gnu::always_inline]] Picked pick(const Mask<Float4> (&passed)[5]) const { return {*this, passed}; }
};

// Each lane's entry (taken modulo 8) of `table`: one vpermps. clang has no
// variable shuffle of GCC vectors, so its build (sanitizers, fuzzers) fetches
// lane by lane, with the same results.
[[gnu::always_inline]] inline Float8 permute(const Float8& table, const Mask<Float8>& entry) {
#ifdef __clang__
    Float8 lanes;
    for (int i = 0; i < kLanes<Float8>; ++i) lanes[i] = table[entry[i] & 7];
    return lanes;
#else
    return __builtin_shuffle(table, entry);
#endif
}

// AVX2: each field of the table sits in one register, and one permute per
// field fetches every lane's entry at once. Masks are -1 where a threshold is
// passed, so their sum is minus the number passed: the entry.
template <>
struct Lookup<Float8> {
    const ShaperTable& table;

    [[gnu::always_inline]] explicit Lookup(const ShaperTable& table) : table(table) {}

    struct Picked {
        const Lookup& lookup;
        Mask<Float8> entry;

        // Read where build wrote it (a copy per block would cost as much as a short block).
        [[gnu::always_inline]] Float8 field(int f) const {
            Float8 entries;
            __builtin_memcpy(&entries, lookup.table.byEntry[f], sizeof entries);
            return permute(entries, entry);
        }
    };

    [[gnu::always_inline]] Picked pick(const Mask<Float8> (&passed)[5]) const {
        return {*this, (passed[0] + passed[1]) + (passed[2] + passed[3]) + passed[4]};
    }
};

// The table as the vector body reads it, set up once per block.
template <class V>
struct VectorCurve {
    V x[5];  // the thresholds' values
    V y4;
    Lookup<V> lookup;

    [[gnu::always_inline]] explicit VectorCurve(const ShaperTable& table) : lookup(table) {
        for (int k = 0; k < 5; ++k) x[k] = splat<V>(table.source.x[k]);
        y4 = splat<V>(table.source.y[3]);
    }
};

// DegenerateLast: X4 == X5, so segment 4 holds only at t == X4, and wins
// there, yielding Y4 instead of 0 / 0.
template <class V, bool DegenerateLast>
[[gnu::always_inline]] inline void shapeVector(const float* input, float* output, const VectorCurve<V>& c) {
    V s;
    __builtin_memcpy(&s, input, sizeof s);
    const V t = 10.0f * s;  // the scalar operand is broadcast to every lane

    const Mask<V> passed[5] = {c.x[0] <= t, c.x[1] <= t, c.x[2] <= t, c.x[3] <= t, c.x[4] < t};
    const auto k = c.lookup.pick(passed);
    V a = (t - k.field(0)) / k.field(1) * k.field(2) + k.field(3);
    if constexpr (DegenerateLast) a = t == c.x[3] ? c.y4 : a;

    const V out = a / 10.0f - s;
    __builtin_memcpy(output, &out, sizeof out);
}

template <class V, bool DegenerateLast>
[[gnu::always_inline]] inline void shapeVectors(const float* input, float* output, int32_t count,
                                                const VectorCurve<V>& c) {
    constexpr int lanes = kLanes<V>;
    int32_t i = 0;
    for (; i + lanes <= count; i += lanes) shapeVector<V, DegenerateLast>(input + i, output + i, c);

    // The last partial vector goes through the same body via a padded copy.
    const int32_t rest = count - i;
    if (rest > 0) {
        float in[lanes] = {}, out[lanes];
        for (int32_t j = 0; j < rest; ++j) in[j] = input[i + j];
        shapeVector<V, DegenerateLast>(in, out, c);
        for (int32_t j = 0; j < rest; ++j) output[i + j] = out[j];
    }
}

template <class V>
[[gnu::always_inline]] inline void shapeWith(const float* input, float* output, int32_t count,
                                             const ShaperTable& table) {
    const VectorCurve<V> c(table);
    if (table.degenerateLast)
        shapeVectors<V, true>(input, output, count, c);
    else
        shapeVectors<V, false>(input, output, count, c);
}

void shapeSse2(const float* input, float* output, int32_t count, const ShaperTable& table) {
    shapeWith<Float4>(input, output, count, table);
}

__attribute__((target("avx2"))) void shapeAvx2(const float* input, float* output, int32_t count,
                                               const ShaperTable& table) {
    shapeWith<Float8>(input, output, count, table);
}

bool cpuHasAvx2() noexcept {
    __builtin_cpu_init();  // may run before the CPU model is initialised (static init)
    return __builtin_cpu_supports("avx2");
}

// Zero (SSE2) until static initialisation has run, so an early call is still safe.
const bool useAvx2 = cpuHasAvx2();

}  // namespace

bool shaperPathAvailable(ShaperPath path) noexcept {
    return path == ShaperPath::Sse2 || cpuHasAvx2();
}

ShaperPath shaperPath() noexcept { return useAvx2 ? ShaperPath::Avx2 : ShaperPath::Sse2; }

void shapeBlock(const float* input, float* output, int32_t count, const ShaperTable& table) noexcept {
    shapeBlock(shaperPath(), input, output, count, table);
}

void shapeBlock(ShaperPath path, const float* input, float* output, int32_t count,
                const ShaperTable& table) noexcept {
    if (path == ShaperPath::Avx2)
        shapeAvx2(input, output, count, table);
    else
        shapeSse2(input, output, count, table);
}
