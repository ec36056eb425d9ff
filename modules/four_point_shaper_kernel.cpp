#include "modules/four_point_shaper_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// The fields (x, dx, dy, y) a lane in no segment interpolates with:
// (t - 0) / 1 * 1 + -0 is t exactly, for every t, and divides by no zero.
// Hosts may run with floating-point exceptions unmasked, so a lane must raise
// nothing the per-sample formula would not. A degenerate segment 4 (X4 == X5,
// yielding Y4 instead of 0 / 0) interpolates with them too.
constexpr float kHarmless[4] = {0.0f, 1.0f, 1.0f, -0.0f};

// Bit for bit, four floats at a time (the table follows the curve on every
// process call, so this is paid on every block).
bool sameBits(const float* a, const float* b, int count) {
    __m128i differing = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4)
        differing = _mm_or_si128(differing, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    uint32_t rest = 0;
    for (; i < count; ++i) rest |= std::bit_cast<uint32_t>(a[i]) ^ std::bit_cast<uint32_t>(b[i]);
    return rest == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(differing, _mm_setzero_si128())) == 0xffff;
}

template <int N>
void copy(float (&to)[N], const float (&from)[N]) {
    for (int i = 0; i < N; ++i) to[i] = from[i];
}

template <int N>
void fill(float (&lanes)[N], float value) {
    for (float& lane : lanes) lane = value;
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

void ShaperTable::build(const ShaperCurve& curve, ShaperPath forPath) noexcept {
    const float* x = curve.x;
    built = true;
    path = forPath;
    copy(source.x, curve.x), copy(source.y, curve.y), copy(source.dx, curve.dx), copy(source.dy, curve.dy);
    degenerateLast = x[3] == x[4];
    for (int k = 0; k < 5; ++k) fill(thresholds[k], x[k]);
    // The formula compares t with X5 only where X4 <= t; +inf keeps a NaN X5
    // out of every other comparison, and no t passes it.
    if (std::isnan(x[4])) fill(thresholds[4], std::numeric_limits<float>::infinity());
    fill(y4, curve.y[3]);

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

    // Bit k of `passed`: threshold k is passed; segment k's test holds where
    // its start is passed, its end is not, and its end is no NaN.
    unsigned endsInOrder = 0;
    for (int k = 0; k < 4; ++k) endsInOrder |= unsigned(!std::isnan(x[k + 1])) << k;
    unsigned passed = 0;
    alignas(16) float winners[6][4];  // the fields for 0 to 5 thresholds passed (those past `passable` unused)
    for (int n = 0; n <= 5; ++n) {
        if (n > 0 && n <= passable) passed |= 1u << order[n - 1];
        const unsigned holding = passed & ~(passed >> 1) & endsInOrder;
        const int winner = holding == 0 ? -1 : 31 - __builtin_clz(holding);  // the last one holding
        float* fields = winners[n];
        if (winner < 0 || (winner == 3 && degenerateLast)) {
            for (int f = 0; f < 4; ++f) fields[f] = kHarmless[f];
        } else {
            fields[0] = x[winner], fields[1] = curve.dx[winner], fields[2] = curve.dy[winner];
            fields[3] = curve.y[winner];
        }
    }

    if (path == ShaperPath::Avx2) {
        for (int f = 0; f < 4; ++f) {
            fill(byEntry[f], kHarmless[f]);
            for (int n = 0; n <= 5; ++n) byEntry[f][(8 - n) & 7] = winners[n][f];
        }
        return;
    }
    // Every pair of counts, the two rows interleaved (entries no pair of
    // counts reaches are left as they are; the curve changes with every
    // automated block, so this is paid often).
    for (int n = 0; n <= 5; ++n)
        for (int m = 0; m <= 5; ++m) {
            const __m128 first = _mm_load_ps(winners[n]), second = _mm_load_ps(winners[m]);
            float* pair = pairs[kPairTop - 8 * n - m];
            _mm_store_ps(pair, _mm_unpacklo_ps(first, second));
            _mm_store_ps(pair + 4, _mm_unpackhi_ps(first, second));
        }
}

void ShaperTable::follow(const ShaperCurve& curve, ShaperPath forPath) noexcept {
    if (built && path == forPath && sameBits(source.x, curve.x, 5) && sameBits(source.y, curve.y, 5) &&
        sameBits(source.dx, curve.dx, 4) && sameBits(source.dy, curve.dy, 4))
        return;
    build(curve, forPath);
}

// ---- the vector bodies ------------------------------------------------------
//
// Each lane compares t with the five thresholds; the sum of the masks (-1 per
// threshold passed) picks its fields from the table; then one interpolation
// runs for the whole vector. Every arithmetic step is the scalar formula's own
// step in the same order (t = 10*s; (t - Xk) / dXk * dYk + Yk; a / 10 - s),
// with true divisions and no fused multiply-add (the AVX2 target does not
// enable FMA, and the file builds with contraction off), so each lane rounds
// exactly as the scalar formula does in 32-bit floats.
//
// Floating-point flags: the formula compares every t with X1 to X4 (so a NaN
// there, or a NaN t, raises INVALID in it as in these signalling comparisons)
// and with X5 only where X4 <= t, which the table's +inf for a NaN X5 stands
// for. A lane computes only its
// winner's interpolation, which the formula computes too, or the harmless
// one, and padding lanes repeat a real sample. So a block raises no flag
// (inexact aside) that the formula, run on the same samples, would not.
//
// Everything holding a 256-bit value is inlined into the one function compiled
// for AVX2, so no such value ever crosses a call; GCC's note on that ABI is
// moot here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// SSE2: four lanes. With no variable shuffle, each pair of lanes loads its
// fields as 64-bit halves from the pair table, so the selection keeps only
// the count of thresholds passed in registers (eight on the 32-bit target).
// First half: t, and where each pair of lanes finds its fields.
struct Sse2Pick {
    __m128 t;
    const float* low;   // lanes 0 and 1
    const float* high;  // lanes 2 and 3
};

[[gnu::always_inline]] inline Sse2Pick pickSse2(const float* input, const ShaperTable& table) {
    const __m128 t = _mm_mul_ps(_mm_loadu_ps(input), _mm_set1_ps(10.0f));
    const auto passed = [&](int k) {
        const __m128 threshold = _mm_load_ps(table.thresholds[k]);
        return _mm_castps_si128(k < 4 ? _mm_cmple_ps(threshold, t) : _mm_cmplt_ps(threshold, t));
    };
    const __m128i minusPassed = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(passed(0), passed(1)),
                                                            _mm_add_epi32(passed(2), passed(3))),
                                              passed(4));
    // Each pair's entry below kPairTop, 8 * (-n) - n', in bytes: one
    // multiply-add of the counts packed to 16 bits gives it for lanes 0 and 1
    // in lane 0 and for lanes 2 and 3 in lane 1.
    static_assert(sizeof table.pairs[0] == 32);
    const __m128i pairBytes = _mm_madd_epi16(_mm_packs_epi32(minusPassed, minusPassed),
                                             _mm_set_epi16(32, 256, 32, 256, 32, 256, 32, 256));
    const char* top = reinterpret_cast<const char*>(table.pairs[ShaperTable::kPairTop]);
    return {t, reinterpret_cast<const float*>(top + _mm_cvtsi128_si32(pairBytes)),
            reinterpret_cast<const float*>(top + _mm_cvtsi128_si32(_mm_shuffle_epi32(pairBytes, 1)))};
}

// Second half: the interpolation with the picked fields, and the output.
template <bool DegenerateLast>
[[gnu::always_inline]] inline void finishSse2(const Sse2Pick& pick, const float* input, float* output,
                                              const ShaperTable& table) {
    const auto field = [&](int f) {
        const __m128 lanes01 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pick.low + 2 * f)));
        return _mm_loadh_pi(lanes01, reinterpret_cast<const __m64*>(pick.high + 2 * f));
    };
    const __m128 q = _mm_div_ps(_mm_sub_ps(pick.t, field(0)), field(1));
    __m128 a = _mm_add_ps(_mm_mul_ps(q, field(2)), field(3));
    if constexpr (DegenerateLast) {
        const __m128 atX4 = _mm_cmpeq_ps(pick.t, _mm_load_ps(table.thresholds[3]));
        a = _mm_or_ps(_mm_and_ps(atX4, _mm_load_ps(table.y4)), _mm_andnot_ps(atX4, a));
    }
    _mm_storeu_ps(output, _mm_sub_ps(_mm_div_ps(a, _mm_set1_ps(10.0f)), _mm_loadu_ps(input)));
}

template <bool DegenerateLast>
inline void shapeFourSse2(const float* input, float* output, const ShaperTable& table) {
    finishSse2<DegenerateLast>(pickSse2(input, table), input, output, table);
}

// AVX2: eight lanes; each field of the table sits in one vector, and one
// permute per field fetches every lane's entry at once (the low three bits of
// the sum of the masks are -n mod 8). Helpers, not lambdas: whatever calls an
// AVX2 intrinsic must itself be compiled for AVX2.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256i passedAvx2(const __m256& t, const ShaperTable& table,
                                                                       int k) {
    const __m256 threshold = _mm256_load_ps(table.thresholds[k]);
    return _mm256_castps_si256(k < 4 ? _mm256_cmp_ps(t, threshold, _CMP_GE_OS) : _mm256_cmp_ps(t, threshold, _CMP_GT_OS));
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256 fieldAvx2(const ShaperTable& table, const __m256i& entry,
                                                                     int f) {
    return _mm256_permutevar8x32_ps(_mm256_load_ps(table.byEntry[f]), entry);
}

template <bool DegenerateLast>
[[gnu::target("avx2")]] inline void shapeEightAvx2(const float* input, float* output, const ShaperTable& table) {
    const __m256 ten = _mm256_set1_ps(10.0f);
    const __m256 s = _mm256_loadu_ps(input);
    const __m256 t = _mm256_mul_ps(s, ten);

    const __m256i entry = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_add_epi32(passedAvx2(t, table, 0), passedAvx2(t, table, 1)),
                         _mm256_add_epi32(passedAvx2(t, table, 2), passedAvx2(t, table, 3))),
        passedAvx2(t, table, 4));

    const __m256 q = _mm256_div_ps(_mm256_sub_ps(t, fieldAvx2(table, entry, 0)), fieldAvx2(table, entry, 1));
    __m256 a = _mm256_add_ps(_mm256_mul_ps(q, fieldAvx2(table, entry, 2)), fieldAvx2(table, entry, 3));
    if constexpr (DegenerateLast)
        a = _mm256_blendv_ps(a, _mm256_load_ps(table.y4),
                             _mm256_cmp_ps(t, _mm256_load_ps(table.thresholds[3]), _CMP_EQ_OQ));
    _mm256_storeu_ps(output, _mm256_sub_ps(_mm256_div_ps(a, ten), s));
}

// The picks run two vectors ahead of the arithmetic, so that each vector's
// fields are loaded by the time the divider can take it. Whole vectors only.
template <bool DegenerateLast>
[[gnu::noinline]] void shapeSse2(const float* input, float* output, int32_t count, const ShaperTable& table) {
    int32_t i = 0;
    if (count >= 12) {
        Sse2Pick pick = pickSse2(input, table), nextPick = pickSse2(input + 4, table);
        for (; i + 12 <= count; i += 4) {
            const Sse2Pick ahead = pickSse2(input + i + 8, table);
            finishSse2<DegenerateLast>(pick, input + i, output + i, table);
            pick = nextPick;
            nextPick = ahead;
        }
        finishSse2<DegenerateLast>(pick, input + i, output + i, table);
        finishSse2<DegenerateLast>(nextPick, input + i + 4, output + i + 4, table);
        i += 8;
    }
    for (; i + 4 <= count; i += 4) shapeFourSse2<DegenerateLast>(input + i, output + i, table);
}

// Whole vectors only. Flattened: the loop and the eight-lane body are
// inlined here, into code compiled for AVX2.
template <bool DegenerateLast>
[[gnu::noinline, gnu::target("avx2"), gnu::flatten]] void shapeAvx2(const float* input, float* output, int32_t count,
                                                                   const ShaperTable& table) {
    for (int32_t i = 0; i + 8 <= count; i += 8) shapeEightAvx2<DegenerateLast>(input + i, output + i, table);
}

// The last partial vector of a block goes through a copy whose padding lanes
// repeat the block's last sample, so they raise only what that sample does.
template <int Lanes, void (*Shape)(const float*, float*, const ShaperTable&)>
[[gnu::noinline]] void shapePaddedTail(const float* input, float* output, int32_t rest, const ShaperTable& table) {
    float in[Lanes], out[Lanes];
    for (int32_t j = 0; j < Lanes; ++j) in[j] = input[std::min(j, rest - 1)];
    Shape(in, out, table);
    for (int32_t j = 0; j < rest; ++j) output[j] = out[j];
}

// The padded tail, then the whole vectors through Whole, each its own call
// from here; the second is this function's last step, a jump (the samples
// are independent, so the order is free). The loops call nothing: on the
// 32-bit target a call inside the AVX2 loop's function gave it a stack frame
// realigned for 256-bit values, which every block paid (about 4% of a
// 64-frame block).
template <int Lanes, void (*Whole)(const float*, float*, int32_t, const ShaperTable&),
          void (*Shape)(const float*, float*, const ShaperTable&)>
inline void shapeOnPath(const float* input, float* output, int32_t count, const ShaperTable& table) {
    const int32_t whole = count / Lanes * Lanes;
    if (whole < count) shapePaddedTail<Lanes, Shape>(input + whole, output + whole, count - whole, table);
    Whole(input, output, whole, table);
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
    if (table.path == ShaperPath::Avx2) {
        if (table.degenerateLast) shapeOnPath<8, shapeAvx2<true>, shapeEightAvx2<true>>(input, output, count, table);
        else shapeOnPath<8, shapeAvx2<false>, shapeEightAvx2<false>>(input, output, count, table);
    } else {
        if (table.degenerateLast) shapeOnPath<4, shapeSse2<true>, shapeFourSse2<true>>(input, output, count, table);
        else shapeOnPath<4, shapeSse2<false>, shapeFourSse2<false>>(input, output, count, table);
    }
}
