// The four-point shaper: its block kernel against the literal per-sample
// algorithm on both vector paths, then the module through our host.
#include "modules/four_point_shaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#if defined(_WIN32)
#include <float.h>
#else
#include <fenv.h>
#endif
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/engine/dsp_instance.h"
#include "tests/four_point_shaper_reference.h"
#include "tests/pack.h"

namespace {

// ---- block kernel -------------------------------------------------------------

class ShaperPathTest : public ::testing::TestWithParam<ShaperPath> {
protected:
    void SetUp() override {
        if (!shaperPathAvailable(GetParam())) GTEST_SKIP() << "this CPU lacks AVX2";
    }
    // Through one table for the whole test, which follows each new curve.
    std::vector<float> shape(const std::vector<float>& input, const Breakpoints& b) {
        std::vector<float> output(input.size());
        table.follow(b.curve(), GetParam());
        shapeBlock(input.data(), output.data(), int32_t(input.size()), table);
        return output;
    }

    ShaperTable table;
};

std::string pathName(const ::testing::TestParamInfo<ShaperPath>& info) {
    return info.param == ShaperPath::Avx2 ? "Avx2" : "Sse2";
}

INSTANTIATE_TEST_SUITE_P(Paths, ShaperPathTest, ::testing::Values(ShaperPath::Sse2, ShaperPath::Avx2),
                         pathName);

const Breakpoints kTableCurve({-60, -45, -30, -15, 0}, {-60, -40, -25, -12, -3});

TEST_P(ShaperPathTest, MatchesTheTableOfInputsAndOutputs) {
    struct Case { float input, output; };
    const Case cases[] = {
        {-7.0f, 0.0f},      // below X1
        {-6.0f, 0.0f},      // t = X1, segment 1
        {-5.5f, 0.16667f},  // segment 1
        {-4.5f, 0.5f},      // t = X2 starts segment 2
        {-4.0f, 0.5f},      // segment 2
        {-3.0f, 0.5f},      // t = X3 starts segment 3
        {-1.5f, 0.3f},      // t = X4 starts segment 4
        {-1.0f, 0.1f},      // segment 4
        {0.0f, -0.3f},      // t = X5, closed end of segment 4
        {0.05f, 0.0f},      // above X5
    };
    std::vector<float> input;
    for (const Case& c : cases) input.push_back(c.input);
    const std::vector<float> output = shape(input, kTableCurve);
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(output[i], cases[i].output, 1e-5) << "input " << input[i];
}

TEST_P(ShaperPathTest, DefaultCurveIsSilence) {
    const Breakpoints identity({-60, -45, -30, -15, 0}, {-60, -45, -30, -15, 0});
    std::vector<float> input;
    for (float s = -8.0f; s <= 8.0f; s += 0.0625f) input.push_back(s);
    for (float out : shape(input, identity)) EXPECT_NEAR(out, 0.0f, 1e-6);
}

// X4 == X5 with t on both: a = Y4 instead of NaN; its neighbours are outside.
TEST_P(ShaperPathTest, DegenerateLastSegmentGivesY4) {
    const Breakpoints b({-60, -45, -30, 0, 0}, {-60, -40, -25, -12, -3});
    const std::vector<float> output = shape({-0.01f, 0.0f, 0.01f}, b);
    EXPECT_NEAR(output[0], (29.9f / 30.0f * 13.0f - 25.0f) / 10.0f + 0.01f, 1e-5);  // segment 3
    EXPECT_FLOAT_EQ(output[1], -1.2f);                                                // a = Y4 = -12
    EXPECT_NEAR(output[2], 0.0f, 1e-6);                                               // above X5
}

// An empty first segment (X1 == X2) is never divided by: t == X1 belongs to segment 2.
TEST_P(ShaperPathTest, EmptyFirstSegmentIsSkipped) {
    const Breakpoints b({-45, -45, -30, -15, 0}, {-60, -40, -25, -12, -3});
    const std::vector<float> output = shape({-4.5f}, b);
    EXPECT_FLOAT_EQ(output[0], 0.5f);  // a = Y2 = -40
}

// Out of order, X3 below X2: a t in both segments 1 and 3 takes segment 3.
TEST_P(ShaperPathTest, LastHoldingSegmentWins) {
    const Breakpoints b({-60, -20, -40, -10, 0}, {0, 10, 20, 30, 40});
    const std::vector<float> output = shape({-3.0f}, b);  // t = -30: segment 1 and 3 hold
    EXPECT_NEAR(output[0], 2.33333f + 3.0f, 1e-5);         // a = 23.33 via segment 3, not 7.5
}

// One table through a run of curves, each differing from the one before in
// what a table built for that one would get wrong: all Y moved alike (every
// difference the same), the order of X, X4 == X5, and back.
TEST_P(ShaperPathTest, FollowsEveryChangeOfTheCurve) {
    const Breakpoints curves[] = {
        Breakpoints({-60, -45, -30, -15, 0}, {0, 10, 20, 30, 40}),
        Breakpoints({-60, -45, -30, -15, 0}, {5, 15, 25, 35, 45}),  // Y only; dY unchanged
        Breakpoints({-60, -45, -50, -15, 0}, {5, 15, 25, 35, 45}),  // X3 below X2
        Breakpoints({-60, -45, -50, 0, 0}, {5, 15, 25, 35, 45}),    // X4 == X5
        Breakpoints({-60, -45, -30, -15, 0}, {0, 10, 20, 30, 40}),
    };
    std::vector<float> input;
    for (float s = -7.0f; s <= 1.0f; s += 0.125f) input.push_back(s);
    for (const Breakpoints& b : curves) {
        const std::vector<float> output = shape(input, b);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(output[i]), std::bit_cast<uint32_t>(referenceSample(input[i], b)))
                << "curve " << &b - curves << ", input " << input[i];
    }
}

// A count of zero or below writes nothing and reads nothing, before the
// buffers or after them; whole vectors and the tail are worked out from it.
TEST_P(ShaperPathTest, NoPositiveCountWritesNothing) {
    table.follow(kTableCurve.curve(), GetParam());
    const std::vector<float> input(48, -5.5f);
    for (const int32_t count : {0, -1, -3, -4, -7, -8, -9, INT32_MIN}) {
        std::vector<float> output(48, 7.0f);
        shapeBlock(input.data() + 16, output.data() + 16, count, table);
        for (size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], 7.0f) << "count " << count << ", at " << i;
    }
}

// Breakpoints drawn from a few values (so neighbours repeat and order breaks)
// and from scaled inputs (so t lands exactly on them); inputs in [-8, 8].
class RandomCurves {
public:
    explicit RandomCurves(uint32_t seed) : m_rng(seed) {}

    Breakpoints next() {
        float x[5], y[5];
        const int style = int(m_rng() % 4);
        for (int k = 0; k < 5; ++k) {
            x[k] = style == 0   ? float(int(m_rng() % 7) * 20 - 60)  // coarse grid: equal neighbours
                   : style == 1 ? 10.0f * input()                    // hit by scaled inputs exactly
                                : uniform(-80.0f, 80.0f);
            y[k] = uniform(-80.0f, 80.0f);
        }
        // Ascending curves take a path of their own: sorted, also with equal neighbours.
        if (style == 2 || (style == 0 && m_rng() % 2 == 0)) std::sort(x, x + 5);
        return Breakpoints(x, y);
    }

    std::vector<float> inputs(size_t count, const Breakpoints& b) {
        std::vector<float> v(count);
        for (float& s : v) s = m_rng() % 4 == 0 ? b.x[m_rng() % 5] / 10.0f : input();
        return v;
    }

private:
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_rng); }
    float input() { return uniform(-8.0f, 8.0f); }
    std::mt19937 m_rng;
};

TEST_P(ShaperPathTest, BitIdenticalToTheLiteralFormula) {
    const uint32_t seed = 20240611;
    RandomCurves random(seed);
    const int32_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 17, 64, 1023, 1024, 4099};
    for (int round = 0; round < 200; ++round) {
        const Breakpoints b = random.next();
        for (int32_t length : lengths) {
            const std::vector<float> input = random.inputs(size_t(length), b);
            const std::vector<float> output = shape(input, b);
            for (int32_t i = 0; i < length; ++i) {
                const float expected = referenceSample(input[i], b);
                ASSERT_EQ(std::bit_cast<uint32_t>(output[i]), std::bit_cast<uint32_t>(expected))
                    << "seed " << seed << " round " << round << " length " << length << " sample " << i
                    << ": input " << input[i] << " gave " << output[i] << ", expected " << expected;
            }
        }
    }
}

// Signed zeros, denormals, the extremes, infinities and NaN: ascending, then
// the NaNs.
using Limits = std::numeric_limits<float>;
const float kExtremes[] = {-Limits::infinity(), -Limits::max(), -3e37f, -60.0f, -15.0f, -1.0f, -Limits::min(),
                           -1e-39f, -Limits::denorm_min(), -0.0f, 0.0f, Limits::denorm_min(), 1e-39f, Limits::min(),
                           1e-30f, 0.1f, 3e37f, Limits::max(), Limits::infinity(), Limits::quiet_NaN(),
                           -Limits::quiet_NaN()};
constexpr uint32_t kOrderedExtremes = std::size(kExtremes) - 2;

// Breakpoints drawn from the extremes: ascending on even rounds (with equal
// neighbours, so -0 == +0 and an infinite X4 == X5 make segment 4
// degenerate), in any order and with NaNs on odd ones.
Breakpoints extremeCurve(int round, std::mt19937& rng) {
    uint32_t xi[5];
    for (uint32_t& i : xi) i = round % 2 == 0 ? rng() % kOrderedExtremes : rng() % std::size(kExtremes);
    if (round % 2 == 0) std::sort(xi, xi + 5);
    float x[5], y[5];
    for (int k = 0; k < 5; ++k) x[k] = kExtremes[xi[k]], y[k] = kExtremes[rng() % std::size(kExtremes)];
    return Breakpoints(x, y);
}

std::string describe(const Breakpoints& b) {
    std::ostringstream text;
    text << "X";
    for (float x : b.x) text << " " << x;
    text << ", Y";
    for (float y : b.y) text << " " << y;
    return text.str();
}

// Bit for bit, except that a NaN result need only be a NaN: which payload
// survives when two NaNs meet in one operation follows the operand order the
// compiler chose.
bool sameResult(float output, float expected) {
    return std::isnan(expected) ? std::isnan(output) : std::bit_cast<uint32_t>(output) == std::bit_cast<uint32_t>(expected);
}

// The extremes as inputs and as breakpoints.
TEST_P(ShaperPathTest, SpecialValuesMatchTheLiteralFormula) {
    std::vector<float> input;
    for (float v : kExtremes) input.push_back(v), input.push_back(v / 10.0f);  // t on v, or next to it
    const uint32_t seed = 5;
    std::mt19937 rng(seed);
    for (int round = 0; round < 20000; ++round) {
        const Breakpoints b = extremeCurve(round, rng);
        const std::vector<float> output = shape(input, b);
        for (size_t i = 0; i < input.size(); ++i) {
            const float expected = referenceSample(input[i], b);
            ASSERT_TRUE(sameResult(output[i], expected)) << "seed " << seed << " round " << round << ": input "
                                                          << input[i] << " gave " << output[i] << ", expected "
                                                          << expected << "; " << describe(b);
        }
    }
}

// Traps invalid, divide-by-zero and overflow while it lives (x87 control word
// and MXCSR), as some hosts run: a raised flag then ends the process.
class UnmaskedFloatingPointExceptions {
public:
    UnmaskedFloatingPointExceptions() {
#if defined(_WIN32)
        _clearfp();
        _controlfp_s(&m_saved, 0, 0);
        unsigned int ignored;
        _controlfp_s(&ignored, m_saved & ~(_EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW), _MCW_EM);
#else
        std::feclearexcept(FE_ALL_EXCEPT);
        m_saved = fegetexcept();
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
    }
    ~UnmaskedFloatingPointExceptions() {
#if defined(_WIN32)
        unsigned int ignored;
        _clearfp();
        _controlfp_s(&ignored, m_saved, _MCW_EM);
#else
        fedisableexcept(FE_ALL_EXCEPT);
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(m_saved);
#endif
    }
    UnmaskedFloatingPointExceptions(const UnmaskedFloatingPointExceptions&) = delete;
    UnmaskedFloatingPointExceptions& operator=(const UnmaskedFloatingPointExceptions&) = delete;

private:
#if defined(_WIN32)
    unsigned int m_saved = 0;
#else
    int m_saved = 0;
#endif
};

// For finite inputs the kernel raises no flag the literal formula does not:
// no lane divides by the zero difference of an empty segment, nor 0 / 0 in a
// degenerate segment 4, whether its result is used or thrown away (lanes in
// no segment, the padded lanes of a tail).
TEST_P(ShaperPathTest, RaisesNoFloatingPointExceptionWhenTheyAreUnmasked) {
    const Breakpoints curves[] = {
        Breakpoints({-60, -45, -30, -15, 0}, {-60, -45, -30, -15, 0}),    // the default curve
        Breakpoints({-45, -45, -30, -15, 0}, {-60, -40, -25, -12, -3}),   // X1 == X2
        Breakpoints({-60, -45, -30, 0, 0}, {-60, -40, -25, -12, -3}),     // X4 == X5
        Breakpoints({-30, -30, -30, -30, -30}, {-60, -40, -25, -12, -3}), // all equal
        Breakpoints({-60, -20, -40, -10, -70}, {0, 10, 20, 30, 40}),      // out of order
        Breakpoints({0, -60, -60, 20, 20}, {5, -5, 5, -5, 5}),            // out of order, equal neighbours
    };
    std::vector<float> input = {0.0f, -0.0f, 1e30f, -1e30f, 1e-40f, -1e-40f, 3e37f, -3e37f};
    for (float s = -9.0f; s <= 9.0f; s += 0.125f) input.push_back(s);
    for (const Breakpoints& b : curves)
        for (float x : b.x) input.push_back(x / 10.0f);
    for (const Breakpoints& b : curves) {
        for (const int32_t length : {int32_t(input.size()), 1, 3, 5, 13}) {  // tails on both paths
            std::vector<float> output(static_cast<size_t>(length));
            {
                const UnmaskedFloatingPointExceptions trapping;
                ShaperTable table;
                table.build(b.curve(), GetParam());
                shapeBlock(input.data(), output.data(), length, table);
            }
            for (int32_t i = 0; i < length; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(output[i]), std::bit_cast<uint32_t>(referenceSample(input[i], b)))
                    << "input " << input[i] << ", X " << b.x[0] << " " << b.x[1] << " " << b.x[2] << " " << b.x[3]
                    << " " << b.x[4];
        }
    }
}

// The flags a piece of work raises, inexact aside: its float code runs in
// SSE, whose flags <cfenv> reads and clears (on Windows too).
constexpr int kFlagsThatTrap = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

template <class Work>
int flagsRaisedBy(Work work) {
    std::feclearexcept(FE_ALL_EXCEPT);
    work();
    const int raised = std::fetestexcept(kFlagsThatTrap);
    std::feclearexcept(FE_ALL_EXCEPT);
    return raised;
}

std::string flagNames(int flags) {
    std::string names;
    for (const auto& [flag, name] : {std::pair{FE_INVALID, "invalid"}, {FE_DIVBYZERO, "divide-by-zero"},
                                     {FE_OVERFLOW, "overflow"}, {FE_UNDERFLOW, "underflow"}})
        if (flags & flag) names.append(names.empty() ? "" : ", ").append(name);
    return names.empty() ? "none" : names;
}

// Shapes `input` through the kernel and through the literal formula, one
// sample at a time, and returns the flags the kernel raised that the formula
// did not (with the block's outputs checked bit for bit, any NaN for a NaN).
int extraFlags(ShaperPath path, const std::vector<float>& input, const Breakpoints& b) {
    std::vector<float> output(input.size()), expected(input.size());
    ShaperTable table;
    table.build(b.curve(), path);
    const int byFormula = flagsRaisedBy([&] {
        for (size_t i = 0; i < input.size(); ++i) expected[i] = referenceSample(input[i], b);
    });
    const int byKernel = flagsRaisedBy([&] {
        shapeBlock(input.data(), output.data(), int32_t(input.size()), table);
    });
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_TRUE(sameResult(output[i], expected[i]))
            << "input " << input[i] << " gave " << output[i] << ", expected " << expected[i];
    return byKernel & ~byFormula;
}

// Blocks of every length up to 17 (so each path meets every tail) and a long
// one, each repeating the row's samples: no block may raise a flag that the
// formula does not raise on the same samples, whatever the kernel's vectors
// hold beyond the block or compute for a sample that the formula does not.
TEST_P(ShaperPathTest, RaisesNoFlagTheLiteralFormulaDoesNot) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct FlagCase {
        const char* name;
        Breakpoints curve;
        std::vector<float> samples;
    };
    const FlagCase cases[] = {
        // The formula compares t with X5 only where X4 <= t.
        {"X5 NaN, every input below X4", Breakpoints({-60, -45, -30, -15, nan}, {-60, -40, -25, -12, -3}),
         {-7.0f, -5.5f, -4.0f, -2.0f}},
        // A padding lane of 0 lands in segment 4 and makes 0.5 * 1e-38.
        {"segment 4 tiny, every input in segment 1", Breakpoints({-60, -45, -30, -1, 1}, {-60, -45, -30, 0, 1e-38f}),
         {-5.0f}},
        {"X1 NaN", Breakpoints({nan, -45, -30, -15, 0}, {-60, -40, -25, -12, -3}), {-5.0f, 0.5f}},
        {"a NaN input among others", kTableCurve, {-5.5f, nan, -1.0f}},
        {"infinite inputs and X5", Breakpoints({-60, -45, -30, -15, inf}, {-60, -40, -25, -12, -3}),
         {inf, -inf, -5.5f}},
        {"X4 == X5 infinite, t on both", Breakpoints({-60, -45, -30, inf, inf}, {-60, -40, -25, -12, -3}),
         {inf, -5.5f}},
        {"out of order, every input below X4", Breakpoints({-60, -30, -45, -15, nan}, {-60, -40, -25, 1e-38f, 1e-38f}),
         {-5.0f, -3.5f}},
    };
    std::vector<int32_t> lengths;
    for (int32_t length = 1; length <= 17; ++length) lengths.push_back(length);
    lengths.push_back(1023);
    for (const FlagCase& c : cases)
        for (const int32_t length : lengths) {
            std::vector<float> input(static_cast<size_t>(length));
            for (size_t i = 0; i < input.size(); ++i) input[i] = c.samples[i % c.samples.size()];
            const int extra = extraFlags(GetParam(), input, c.curve);
            ASSERT_EQ(extra, 0) << c.name << ", " << length << " frames: the kernel alone raised " << flagNames(extra);
        }
}

// The same over curves and inputs drawn from the extremes, so that
// interpolations overflow, underflow and divide by zero, ascending and in any
// order, in blocks of 1 to 17 frames and one of 64.
TEST_P(ShaperPathTest, RaisesNoFlagTheLiteralFormulaDoesNotAtTheExtremes) {
    const uint32_t seed = 11;
    std::mt19937 rng(seed);
    for (int round = 0; round < 3000; ++round) {
        const Breakpoints b = extremeCurve(round, rng);
        const int32_t length = round % 18 == 17 ? 64 : 1 + round % 18;
        std::vector<float> input(static_cast<size_t>(length));
        for (float& s : input) s = kExtremes[rng() % std::size(kExtremes)] / (rng() % 2 == 0 ? 1.0f : 10.0f);
        const int extra = extraFlags(GetParam(), input, b);
        ASSERT_EQ(extra, 0) << "seed " << seed << " round " << round << ", " << length
                            << " frames: the kernel alone raised " << flagNames(extra) << "; " << describe(b);
    }
}

// The module's table takes the AVX2 path wherever the CPU has it. The choice
// is made during static initialisation, before which the CPU model may be
// unread.
TEST(ShaperDispatch, TakesAvx2WhereverTheCpuHasIt) {
    const ShaperPath best = shaperPathAvailable(ShaperPath::Avx2) ? ShaperPath::Avx2 : ShaperPath::Sse2;
    EXPECT_EQ(shaperPath(), best);
    ShaperTable table;
    table.follow(kTableCurve.curve());
    EXPECT_EQ(table.path, best);
}

// Unaligned buffers and tails: exactly [0, count) is written, nothing past it.
TEST_P(ShaperPathTest, WritesOnlyTheBlock) {
    const int32_t lengths[] = {0, 1, 7, 8, 9, 1023};
    for (int32_t length : lengths) {
        std::vector<float> input(size_t(length) + 2, -5.5f), output(size_t(length) + 2, 123.0f);
        table.follow(kTableCurve.curve(), GetParam());
        shapeBlock(input.data() + 1, output.data() + 1, length, table);
        EXPECT_EQ(output.front(), 123.0f) << "length " << length;
        EXPECT_EQ(output.back(), 123.0f) << "length " << length;
        for (int32_t i = 1; i <= length; ++i)
            ASSERT_EQ(output[size_t(i)], referenceSample(-5.5f, kTableCurve)) << "length " << length;
    }
}

// ---- the module through our host -------------------------------------------

using tqhost::DspInstance;
using tqhost::LogEntry;

enum Pin { kInput = 0, kOutput = 1, kX1 = 2, kX4 = 5, kX5 = 6, kY1 = 7 };

class FourPointShaper : public ::testing::Test {
protected:
    FourPointShaper() : dsp(pack(), moduleIndex("tq_4Shaping")) {}

    void setCurve(const Breakpoints& b) {
        for (int k = 0; k < 5; ++k) dsp.setValue(kX1 + k, b.x[k]), dsp.setValue(kY1 + k, b.y[k]);
    }
    // A status event on `pin` now, delivered before anything else.
    void status(int pin, int32_t value) {
        dsp.sendStatus(pin, value);
        dsp.process(0);
    }
    std::vector<LogEntry> outputReports() const {
        std::vector<LogEntry> reports;
        for (const LogEntry& r : dsp.log().requests(HM_PIN_STATUS))
            if (r.index == kOutput) reports.push_back(r);
        return reports;
    }
    // Blocks of 16 over an input from -7 to 0.5, through every segment of kTableCurve.
    std::span<float> openOverARamp(const Breakpoints& b) {
        dsp.setBlockSize(16);
        setCurve(b);
        dsp.open();
        const std::span<float> input = dsp.samples(kInput);
        for (int i = 0; i < 16; ++i) input[size_t(i)] = -7.0f + 0.5f * float(i);
        return input;
    }
    size_t processFunctionChanges() const { return dsp.log().requests(HM_PROCESS_FUNCTION_CHANGED).size(); }

    DspInstance dsp;
};

TEST_F(FourPointShaper, OpensStreamingAndDefaultsGiveSilence) {
    dsp.setClock(700);
    dsp.open();
    const std::vector<LogEntry> reports = outputReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].value, PS_STREAMING);
    EXPECT_EQ(reports[0].ptr, 700u);

    const std::span<float> input = dsp.samples(kInput);
    for (size_t i = 0; i < input.size(); ++i) input[i] = -8.0f + 16.0f * float(i) / float(input.size());
    dsp.process(dsp.blockSize());
    EXPECT_FALSE(dsp.sleeping());
    for (float out : dsp.lastBlock(kOutput)) ASSERT_NEAR(out, 0.0f, 1e-6);
}

// An event inside a block splits it into two process calls; every sample
// still lands at its own buffer position.
TEST_F(FourPointShaper, ShapesEachPartOfASplitBlockAtItsOffset) {
    const std::span<float> input = openOverARamp(kTableCurve);

    ModuleEvent streaming{};
    streaming.time_stamp = dsp.clock() + 5;
    streaming.eventType = EV_PIN_STATUS;
    streaming.intParam1 = PS_STREAMING;
    streaming.ptrParam = kInput;
    dsp.queueEvent(streaming);
    dsp.process(16);

    const std::vector<LogEntry> calls = dsp.log().select(LogEntry::Kind::Process);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].index, 5);   // bufferOffset
    EXPECT_EQ(calls[1].value, 11);  // sampleFrames
    const std::span<float> output = dsp.samples(kOutput);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(output[size_t(i)], referenceSample(input[size_t(i)], kTableCurve)) << "sample " << i;
}

// The host may move a breakpoint between blocks without a status event: the
// next block is shaped with the new curve.
TEST_F(FourPointShaper, ShapesWithTheCurveAsItIsAtEachBlock) {
    const std::span<float> input = openOverARamp(kTableCurve);
    dsp.process(16);

    const Breakpoints moved({-60, -45, -50, -15, 0}, {-60, -40, -25, -12, -3});  // X3 below X2
    setCurve(moved);
    dsp.process(16);
    const std::span<const float> output = dsp.lastBlock(kOutput);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(output[size_t(i)], referenceSample(input[size_t(i)], moved)) << "sample " << i;
}

TEST_F(FourPointShaper, DegenerateSegmentsThroughTheModule) {
    dsp.setBlockSize(4);
    setCurve(Breakpoints({-45, -45, -30, 0, 0}, {-60, -40, -25, -12, -3}));
    dsp.open();
    const std::span<float> input = dsp.samples(kInput);
    const float samples[4] = {-4.5f, 0.0f, -3.0f, 0.01f};  // X1 == X2; X4 == X5; X3; above X5
    std::copy(std::begin(samples), std::end(samples), input.begin());
    dsp.process(4);
    const std::span<const float> output = dsp.lastBlock(kOutput);
    EXPECT_FLOAT_EQ(output[0], 0.5f);   // empty segment 1 skipped: segment 2 gives Y2 = -40
    EXPECT_FLOAT_EQ(output[1], -1.2f);  // a = Y4 = -12 instead of 0 / 0
    EXPECT_FLOAT_EQ(output[2], 0.5f);   // segment 3 starts at X3: a = Y3 = -25
    EXPECT_NEAR(output[3], 0.0f, 1e-6);
}

// What a status event on INPUT (or any other pin, with INPUT in that status)
// makes the module announce, and whether it then sleeps after a block's worth.
struct StatusCase {
    const char* name;
    int pin;
    int32_t inputStatus;     // status of INPUT when the event arrives
    int32_t expectedReport;  // on OUTPUT, or -1 for none
    bool countsDown;
};

class FourPointShaperStatus : public FourPointShaper, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(FourPointShaperStatus, AnnouncesOutputAndPicksTheProcessFunction) {
    const StatusCase& c = GetParam();
    dsp.open();
    if (c.pin != kInput) status(kInput, c.inputStatus);  // INPUT in that state first
    dsp.log().clear();

    status(c.pin, c.pin == kInput ? c.inputStatus : PS_ONE_SHOT);
    const std::vector<LogEntry> reports = outputReports();
    if (c.expectedReport < 0) {
        EXPECT_TRUE(reports.empty());
    } else {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].value, c.expectedReport);
        EXPECT_EQ(reports[0].ptr, dsp.clock());
    }
    dsp.process(2 * uint32_t(dsp.blockSize()));
    EXPECT_EQ(dsp.sleeping(), c.countsDown);
}

INSTANTIATE_TEST_SUITE_P(Statuses, FourPointShaperStatus, ::testing::Values(
    StatusCase{"InputStopped", kInput, PS_STOPPED, PS_ONE_SHOT, true},
    StatusCase{"InputOneShot", kInput, PS_ONE_SHOT, PS_ONE_SHOT, true},
    StatusCase{"InputStreaming", kInput, PS_STREAMING, PS_STREAMING, false},
    StatusCase{"InputAboveStreaming", kInput, 3, -1, false},
    StatusCase{"InputNegative", kInput, -1, PS_ONE_SHOT, true},
    StatusCase{"X1WhileInputStopped", kX1, PS_STOPPED, PS_ONE_SHOT, true},
    StatusCase{"Y1WhileInputStreams", kY1, PS_STREAMING, PS_STREAMING, false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// Process calls after INPUT stops, and the call (1-based) that asks to sleep.
struct CountdownCase {
    int32_t blockSize;
    std::vector<uint32_t> calls;
    size_t sleepsOnCall;
};

class FourPointShaperCountdown : public FourPointShaper, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(FourPointShaperCountdown, SleepsOnceABlocksWorthHasPassed) {
    const CountdownCase& c = GetParam();
    dsp.setBlockSize(c.blockSize);
    dsp.open();
    status(kInput, PS_STOPPED);
    for (size_t call = 1; call <= c.calls.size(); ++call) {
        dsp.process(c.calls[call - 1]);
        EXPECT_EQ(dsp.sleeping(), call >= c.sleepsOnCall) << "after call " << call;
    }
    EXPECT_EQ(dsp.log().requests(HM_SLEEP).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Calls, FourPointShaperCountdown, ::testing::Values(
    CountdownCase{1024, {1024, 1024}, 1},
    CountdownCase{600, {600, 600}, 1},
    CountdownCase{1024, {600, 600, 600}, 2},
    CountdownCase{64, {1, 62, 1, 64}, 3}));

// A block size below 1 (a host breaking its contract) starts the countdown at
// or below 0: the first call is done with it, and the count is not run down
// past the int range, also while the host goes on calling after the sleep.
TEST_F(FourPointShaper, ACountdownAtOrBelowZeroIsDoneAndNotRunDownFurther) {
    dsp.open();
    dsp.dispatch(DM_SET_BLOCK_SIZE, 0, INT32_MIN);
    dsp.clearErrors();  // the host's own record of the broken contract
    status(kInput, PS_STOPPED);
    dsp.process(64);
    EXPECT_TRUE(dsp.sleeping());
    for (int call = 0; call < 3; ++call)  // past the host, which honours the sleep
        dsp.record()->processEntry(dsp.record()->owner, 0, 64);
    EXPECT_EQ(dsp.log().requests(HM_SLEEP).size(), 4u);
    EXPECT_TRUE(dsp.errors().empty());
}

// 600 frames into the countdown, X1 changes: a new one-shot and a full block again.
TEST_F(FourPointShaper, XChangeRestartsTheCountdown) {
    dsp.open();
    status(kInput, PS_STOPPED);
    dsp.process(600);
    dsp.log().clear();
    dsp.setValue(kX1, -70.0);
    status(kX1, PS_ONE_SHOT);
    ASSERT_EQ(outputReports().size(), 1u);
    EXPECT_EQ(outputReports()[0].value, PS_ONE_SHOT);
    dsp.process(600);
    EXPECT_FALSE(dsp.sleeping());  // 424 frames were left before the change
    dsp.process(600);
    EXPECT_TRUE(dsp.sleeping());
}

// Streaming again re-sends streaming, but the process function is the same one.
TEST_F(FourPointShaper, ChangesTheProcessFunctionOnlyWhenTheModeChanges) {
    dsp.open();
    status(kInput, PS_STREAMING);
    status(kX1, PS_ONE_SHOT);
    EXPECT_EQ(processFunctionChanges(), 1u);  // the one of open
    status(kInput, PS_STOPPED);
    status(kX1, PS_ONE_SHOT);
    EXPECT_EQ(processFunctionChanges(), 2u);
    status(kInput, PS_STREAMING);
    EXPECT_EQ(processFunctionChanges(), 3u);
    EXPECT_EQ(outputReports().size(), 6u);  // open, then one per status event
}

TEST_F(FourPointShaper, NoDspCallAllocates) {
    dsp.setSampleRate(48000.0f);
    dsp.setBlockSize(256);
    setCurve(kTableCurve);
    dsp.open();
    const int32_t statuses[] = {PS_STREAMING, PS_STOPPED, PS_ONE_SHOT, 3};
    for (int round = 0; round < 24; ++round) {
        dsp.setValue(kInput, -8.0 + round * 0.4);
        dsp.sendStatus(round % 2 == 0 ? kInput : kX5, statuses[round % 4]);
        dsp.process(97 + round * 31);
    }
    EXPECT_TRUE(allocatesNothingAtRuntime(dsp));
    EXPECT_TRUE(dsp.errors().empty());
}

}  // namespace
