#include "modules/four_point_shaper.h"

#include "modules/common/countdown.h"
#include "se_sdk2/pin_table.h"

// ---- block kernel -----------------------------------------------------------
//
// One generic body over GCC vector types: four lanes for the SSE2 baseline,
// eight for AVX2. Each lane's segment is picked with comparisons and selects
// (for breakpoints in ascending order, the common case, by counting the
// breakpoints the lane has passed, which takes fewer of them), then one
// interpolation runs for the whole vector. Every arithmetic step is
// the scalar formula's own step in the same order (t = 10*s; (t - Xk) / dXk *
// dYk + Yk; a / 10 - s), with true divisions and no fused multiply-add (the
// AVX2 target does not enable FMA), so each lane rounds exactly as the scalar
// formula does in 32-bit floats.
//
// The AVX2 pieces are always inlined into the one function compiled for AVX2,
// so no 256-bit value ever crosses a call; GCC's note on that ABI is moot here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));

template <class V>
using Mask = decltype(V{} < V{});  // all ones in a lane where the comparison holds

template <class V>
constexpr int kLanes = sizeof(V) / sizeof(float);

template <class V>
[[gnu::always_inline]] inline void splat(V& v, float value) {
    for (int i = 0; i < kLanes<V>; ++i) v[i] = value;
}

// Each field of the four segments (Xk, dXk, dYk, Yk) in one layout per path.
template <class V>
struct SegmentFields {
    V x, dx, dy, y;
};

// The fields a lane in no segment interpolates with: (t - 0) / 1 * 1 + -0 is t
// exactly, for every t, and divides by no zero. Hosts may run with
// floating-point exceptions unmasked, so a lane whose segment is thrown away
// must raise nothing the per-sample formula would not. A degenerate segment 4
// (X4 == X5, yielding Y4 instead of 0 / 0) interpolates with them too.
struct HarmlessSegment {
    static constexpr float x = 0.0f, dx = 1.0f, dy = 1.0f, y = -0.0f;
};

// The segment `k` (0-based) of the curve as the vector body reads it.
inline void segmentOf(const ShaperCurve& c, int k, bool degenerateLast, float (&fields)[4]) {
    if (k < 0 || (k == 3 && degenerateLast)) {
        fields[0] = HarmlessSegment::x, fields[1] = HarmlessSegment::dx;
        fields[2] = HarmlessSegment::dy, fields[3] = HarmlessSegment::y;
        return;
    }
    fields[0] = c.x[k], fields[1] = c.dx[k], fields[2] = c.dy[k], fields[3] = c.y[k];
}

// The segment of each lane is given by the four segment masks. SSE2: each
// segment broadcast to all lanes; a lane's field is picked by a chain of
// selects, from the harmless fields on, in which later segments overwrite
// earlier ones, as the sequential tests do.
template <class V>
struct SegmentTable {
    SegmentFields<V> segment[5];  // the harmless fields, then segments 1 to 4

    void fill(const ShaperCurve& c, bool degenerateLast) {
        for (int k = 0; k < 5; ++k) {
            float f[4];
            segmentOf(c, k - 1, degenerateLast, f);
            splat(segment[k].x, f[0]), splat(segment[k].dx, f[1]);
            splat(segment[k].dy, f[2]), splat(segment[k].y, f[3]);
        }
    }

    struct Picked {
        const SegmentTable& table;
        Mask<V> in[4];

        [[gnu::always_inline]] V field(V SegmentFields<V>::*f) const {
            V v = table.segment[0].*f;
            for (int k = 0; k < 4; ++k) v = in[k] ? table.segment[k + 1].*f : v;
            return v;
        }
        [[gnu::always_inline]] V x() const { return field(&SegmentFields<V>::x); }
        [[gnu::always_inline]] V dx() const { return field(&SegmentFields<V>::dx); }
        [[gnu::always_inline]] V dy() const { return field(&SegmentFields<V>::dy); }
        [[gnu::always_inline]] V y() const { return field(&SegmentFields<V>::y); }
    };

    [[gnu::always_inline]] Picked pick(const Mask<V> (&in)[4]) const { return {*this, {in[0], in[1], in[2], in[3]}}; }

    // Ascending breakpoints, given which of X1..X4 a lane has passed and
    // whether it is beyond X5: in range and past Xk is segment k's test.
    [[gnu::always_inline]] Picked pickAscending(const Mask<V> (&passed)[5]) const {
        const Mask<V> inRange = passed[0] & ~passed[4];
        return {*this, {inRange, passed[1] & inRange, passed[2] & inRange, passed[3] & inRange}};
    }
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

// AVX2: each field of the four segments sits in one register, and one permute
// per field fetches every lane's entry at once. A lane's entry is minus the
// number of the last segment whose test holds, taken modulo 8 by the permute
// (-1 -> 7, ..., -4 -> 4), so segments 1 to 4 sit in entries 7, 6, 5, 4 and
// the harmless fields of a lane in no segment in entry 0 (and in entry 3,
// where the ascending pick puts a lane beyond X5).
template <>
struct SegmentTable<Float8> {
    SegmentFields<Float8> byEntry;

    // Each field is gathered in a plain array and copied in whole: lane by lane
    // into the vector, the setup would cost as much as a short block. Nothing
    // here passes a 256-bit value, since this runs outside the AVX2 function.
    void fill(const ShaperCurve& c, bool degenerateLast) {
        float byField[4][8];
        for (int entry = 0; entry < 8; ++entry) {
            float f[4];
            segmentOf(c, entry >= 4 ? 7 - entry : -1, degenerateLast, f);  // entries 0 to 3 harmless
            for (int i = 0; i < 4; ++i) byField[i][entry] = f[i];
        }
        __builtin_memcpy(&byEntry.x, byField[0], sizeof byEntry.x);
        __builtin_memcpy(&byEntry.dx, byField[1], sizeof byEntry.dx);
        __builtin_memcpy(&byEntry.dy, byField[2], sizeof byEntry.dy);
        __builtin_memcpy(&byEntry.y, byField[3], sizeof byEntry.y);
    }

    struct Picked {
        const SegmentTable& table;
        Mask<Float8> entry;

        [[gnu::always_inline]] Float8 x() const { return permute(table.byEntry.x, entry); }
        [[gnu::always_inline]] Float8 dx() const { return permute(table.byEntry.dx, entry); }
        [[gnu::always_inline]] Float8 dy() const { return permute(table.byEntry.dy, entry); }
        [[gnu::always_inline]] Float8 y() const { return permute(table.byEntry.y, entry); }
    };

    // Masks are -1 where a test holds, so segments 1 to 4 give -1 to -4 (in[k]
    // times k + 1); the minimum is the last one that holds, 0 when none does.
    [[gnu::always_inline]] Picked pick(const Mask<Float8> (&in)[4]) const {
        const Mask<Float8> two = in[1] + in[1], three = in[2] + in[2] + in[2], four = in[3] << 2;
        const Mask<Float8> upToTwo = in[0] < two ? in[0] : two;
        const Mask<Float8> upToFour = three < four ? three : four;
        return {*this, upToTwo < upToFour ? upToTwo : upToFour};
    }

    // Ascending breakpoints: minus the number of X1..X4 a lane has passed is
    // its entry (0 below X1, -k in segment k); one more beyond X5 gives -5,
    // entry 3, harmless as well.
    [[gnu::always_inline]] Picked pickAscending(const Mask<Float8> (&passed)[5]) const {
        return {*this, (passed[0] + passed[1]) + (passed[2] + passed[3]) + passed[4]};
    }
};

// The curve as the vector body reads it, set up once per block.
template <class V>
struct VectorCurve {
    V x[5];  // segment bounds
    V y4;
    SegmentTable<V> table;

    VectorCurve(const ShaperCurve& c, bool degenerateLast) {
        for (int k = 0; k < 5; ++k) splat(x[k], c.x[k]);
        splat(y4, c.y[3]);
        table.fill(c, degenerateLast);
    }
};

// DegenerateLast: X4 == X5, so segment 4 holds only at t == X4 and yields Y4
// instead of 0 / 0. Ascending: X1 <= X2 <= ... <= X5, so at most one segment
// holds and fewer comparisons find it; out of order, all four tests are made
// and the last one that holds wins.
template <class V, bool DegenerateLast, bool Ascending>
[[gnu::always_inline]] inline void shapeVector(const float* input, float* output,
                                               const VectorCurve<V>& c) {
    V s;
    __builtin_memcpy(&s, input, sizeof s);
    const V t = 10.0f * s;  // the scalar operand is broadcast to every lane

    // A lane in no segment interpolates with the harmless fields: a = t.
    auto k = [&] {
        if constexpr (Ascending) {
            const Mask<V> passed[5] = {c.x[0] <= t, c.x[1] <= t, c.x[2] <= t, c.x[3] <= t, c.x[4] < t};
            return c.table.pickAscending(passed);
        } else {
            const Mask<V> in[4] = {
                (c.x[0] <= t) & (t < c.x[1]),
                (c.x[1] <= t) & (t < c.x[2]),
                (c.x[2] <= t) & (t < c.x[3]),
                (c.x[3] <= t) & (t <= c.x[4]),
            };
            return c.table.pick(in);
        }
    }();
    V a = (t - k.x()) / k.dx() * k.dy() + k.y();
    if constexpr (DegenerateLast) a = ((c.x[3] <= t) & (t <= c.x[4])) ? c.y4 : a;  // segment 4's test

    const V out = a / 10.0f - s;
    __builtin_memcpy(output, &out, sizeof out);
}

template <class V, bool DegenerateLast, bool Ascending>
[[gnu::always_inline]] inline void shapeVectors(const float* input, float* output, int32_t count,
                                                const VectorCurve<V>& c) {
    constexpr int lanes = kLanes<V>;
    int32_t i = 0;
    for (; i + lanes <= count; i += lanes)
        shapeVector<V, DegenerateLast, Ascending>(input + i, output + i, c);

    // The last partial vector goes through the same body via a padded copy.
    const int32_t rest = count - i;
    if (rest > 0) {
        float in[lanes] = {}, out[lanes];
        for (int32_t j = 0; j < rest; ++j) in[j] = input[i + j];
        shapeVector<V, DegenerateLast, Ascending>(in, out, c);
        for (int32_t j = 0; j < rest; ++j) output[i + j] = out[j];
    }
}

template <class V, bool DegenerateLast>
[[gnu::always_inline]] inline void shapeInOrderOrNot(const float* input, float* output, int32_t count,
                                                     const VectorCurve<V>& c, bool ascending) {
    if (ascending)
        shapeVectors<V, DegenerateLast, true>(input, output, count, c);
    else
        shapeVectors<V, DegenerateLast, false>(input, output, count, c);
}

template <class V>
[[gnu::always_inline]] inline void shapeWith(const float* input, float* output, int32_t count,
                                             const ShaperCurve& curve) {
    const float* x = curve.x;
    const bool ascending = x[0] <= x[1] && x[1] <= x[2] && x[2] <= x[3] && x[3] <= x[4];  // false with a NaN
    const bool degenerateLast = x[3] == x[4];
    const VectorCurve<V> c(curve, degenerateLast);
    if (degenerateLast)
        shapeInOrderOrNot<V, true>(input, output, count, c, ascending);
    else
        shapeInOrderOrNot<V, false>(input, output, count, c, ascending);
}

void shapeSse2(const float* input, float* output, int32_t count, const ShaperCurve& curve) {
    shapeWith<Float4>(input, output, count, curve);
}

__attribute__((target("avx2"))) void shapeAvx2(const float* input, float* output, int32_t count,
                                               const ShaperCurve& curve) {
    shapeWith<Float8>(input, output, count, curve);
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

void shapeBlock(const float* input, float* output, int32_t count, const ShaperCurve& curve) noexcept {
    if (useAvx2)
        shapeAvx2(input, output, count, curve);
    else
        shapeSse2(input, output, count, curve);
}

void shapeBlock(ShaperPath path, const float* input, float* output, int32_t count,
                const ShaperCurve& curve) noexcept {
    if (path == ShaperPath::Avx2)
        shapeAvx2(input, output, count, curve);
    else
        shapeSse2(input, output, count, curve);
}

// ---- the module -------------------------------------------------------------

namespace {

constexpr PinInfo kPins[] = {
    {"INPUT", DR_IN, DT_FSAMPLE, 0, "0"},
    {"OUTPUT", DR_OUT, DT_FSAMPLE},
    {"X1", DR_IN, DT_REAL, 0, "-60"},
    {"X2", DR_IN, DT_REAL, 0, "-45"},
    {"X3", DR_IN, DT_REAL, 0, "-30"},
    {"X4", DR_IN, DT_REAL, 0, "-15"},
    {"X5", DR_IN, DT_REAL, 0, "0"},
    {"Y1", DR_IN, DT_REAL, 0, "-60"},
    {"Y2", DR_IN, DT_REAL, 0, "-45"},
    {"Y3", DR_IN, DT_REAL, 0, "-30"},
    {"Y4", DR_IN, DT_REAL, 0, "-15"},
    {"Y5", DR_IN, DT_REAL, 0, "0"},
};

constexpr int32_t kInputPin = 0;
constexpr int32_t kOutputPin = 1;

}  // namespace

bool DSP_tq_4Shaping::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    void* const members[] = {&m_input, &m_output, &m_x[0], &m_x[1], &m_x[2], &m_x[3], &m_x[4],
                             &m_y[0],  &m_y[1],   &m_y[2], &m_y[3], &m_y[4]};
    return describePin(kPins, index, props, members);
}

void DSP_tq_4Shaping::open() noexcept {
    computeDifferences();
    setProcessFunction(processFunction<&DSP_tq_4Shaping::processShaping>());
    SEModule_base::open();
    getPin(kOutputPin)->transmitStatus(SampleClock(), PS_STREAMING);
}

void DSP_tq_4Shaping::onPinStatusChange(SEPin*) noexcept {
    const int32_t inputStatus = getPin(kInputPin)->status();
    computeDifferences();
    if (inputStatus <= PS_ONE_SHOT) {
        m_samplesLeft = blockSize();
        getPin(kOutputPin)->transmitStatus(SampleClock(), PS_ONE_SHOT);
        setProcessFunction(processFunction<&DSP_tq_4Shaping::processShapingCountdown>());
    } else if (inputStatus == PS_STREAMING) {
        getPin(kOutputPin)->transmitStatus(SampleClock(), PS_STREAMING);
        setProcessFunction(processFunction<&DSP_tq_4Shaping::processShaping>());
    }
}

void DSP_tq_4Shaping::processShaping(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    computeDifferences();
    if (sampleFrames <= 0) return;
    shapeBlock(m_input + bufferOffset, m_output + bufferOffset, sampleFrames, {m_x, m_y, m_dx, m_dy});
}

void DSP_tq_4Shaping::processShapingCountdown(int32_t bufferOffset, int32_t sampleFrames) noexcept {
    processShaping(bufferOffset, sampleFrames);
    if (tq::countDown(m_samplesLeft, sampleFrames)) requestSleep();
}

void DSP_tq_4Shaping::computeDifferences() noexcept {
    for (int k = 0; k < 4; ++k) {
        m_dx[k] = m_x[k + 1] - m_x[k];
        m_dy[k] = m_y[k + 1] - m_y[k];
    }
}
