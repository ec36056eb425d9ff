// The four-point shaper's block kernel: t = 10 * s bent through five
// breakpoints, vectorised and bit-identical to the per-sample formula.
#pragma once

#include <cstdint>

// The breakpoints on the panel scale (ten times the sample scale) and their
// differences dXk = X(k+1) - Xk, dYk = Y(k+1) - Yk, as the module holds them.
struct ShaperCurve {
    const float (&x)[5];
    const float (&y)[5];
    const float (&dx)[4];
    const float (&dy)[4];
};

// The vector paths of the kernel. Both give results bit-identical to the
// per-sample formula in 32-bit floats (a NaN result is a NaN, but when two NaNs
// meet, which payload survives follows the compiler's operand order).
enum class ShaperPath { Sse2, Avx2 };

// True when this CPU can run `path`.
bool shaperPathAvailable(ShaperPath path) noexcept;

// The path the module takes on this CPU (chosen once, at load).
ShaperPath shaperPath() noexcept;

// A curve made ready for the kernel. As t grows it passes five thresholds
// (Xk <= t for X1..X4, then X5 < t), each once, in an order fixed by the
// curve; so the number a sample has passed tells which segment wins for it,
// whatever the order of the breakpoints. `build` works out that segment's
// fields for each number, once per curve, laid out for one vector path.
struct alignas(32) ShaperTable {
    // [audio thread] Allocates nothing; `path` must be available.
    void build(const ShaperCurve& curve, ShaperPath path = shaperPath()) noexcept;
    // [audio thread] Builds when nothing is built yet, for another path, or
    // when any value of `curve` differs, bit for bit, from the ones of the
    // last build.
    void follow(const ShaperCurve& curve, ShaperPath path = shaperPath()) noexcept;

    bool built = false;
    ShaperPath path;           // the path it is laid out for, which shapeBlock takes
    // What the kernel reads; build fills what its path reads.
    struct Source {
        float x[5], y[5], dx[4], dy[4];
    } source;                  // the curve of the last build
    bool degenerateLast;       // X4 == X5: segment 4 is the one point X4 and yields Y4
    // X1..X5 in every lane, as the vector paths compare t with them; a NaN X5
    // is +inf here, which no t passes either, and which raises nothing.
    alignas(32) float thresholds[5][8];
    alignas(32) float y4[8];           // Y4 in every lane
    // AVX2 only: field f (x, dx, dy, y) of the winner for n thresholds passed, at entry -n mod 8.
    alignas(32) float byEntry[4][8];
    // SSE2 only: the fields of two lanes side by side, {x, x', dx, dx', dy, dy', y, y'},
    // for n and n' thresholds passed, at entry kPairTop - 8n - n'.
    static constexpr int kPairTop = 45;
    alignas(16) float pairs[kPairTop + 1][8];
};

// [audio thread] For i in [0, count): t = 10 * input[i]; a = the interpolation
// of the last segment whose test holds, or t when none holds (segments 1-3
// half-open, segment 4 closed; a degenerate segment 4 with X4 == X5 gives Y4);
// output[i] = a / 10 - input[i], on the table's path. Allocates nothing;
// count <= 0 writes nothing.
void shapeBlock(const float* input, float* output, int32_t count, const ShaperTable& table) noexcept;
