// The four-point shaper's per-sample algorithm written out literally, with its
// branches: the yardstick that the vector kernel must match bit for bit (tests)
// and beat (benchmarks).
#pragma once

#include "modules/four_point_shaper_kernel.h"

struct Breakpoints {
    float x[5], y[5], dx[4], dy[4];

    Breakpoints(const float (&xs)[5], const float (&ys)[5]) {
        for (int k = 0; k < 5; ++k) x[k] = xs[k], y[k] = ys[k];
        for (int k = 0; k < 4; ++k) dx[k] = x[k + 1] - x[k], dy[k] = y[k + 1] - y[k];
    }
    ShaperCurve curve() const { return {x, y, dx, dy}; }
};

// Four tests in order, each one that holds overwrites a; segment 4 with
// X4 == X5 yields Y4 rather than 0 / 0.
inline float referenceSample(float s, const Breakpoints& b) {
    const float t = 10.0f * s;
    float a = t;
    if (b.x[0] <= t && t < b.x[1]) a = (t - b.x[0]) / b.dx[0] * b.dy[0] + b.y[0];
    if (b.x[1] <= t && t < b.x[2]) a = (t - b.x[1]) / b.dx[1] * b.dy[1] + b.y[1];
    if (b.x[2] <= t && t < b.x[3]) a = (t - b.x[2]) / b.dx[2] * b.dy[2] + b.y[2];
    if (b.x[3] <= t && t <= b.x[4])
        a = b.x[3] == b.x[4] ? b.y[3] : (t - b.x[3]) / b.dx[3] * b.dy[3] + b.y[3];
    return a / 10.0f - s;
}
