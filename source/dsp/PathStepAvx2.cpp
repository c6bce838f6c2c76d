// The vector kernels: the four write paths in the four lanes of a 256-bit vector of doubles. Every lane does the
// scalar kernel's arithmetic in the same order (no fused multiply-add is enabled, so nothing is contracted), except
// that divisions by constants become multiplications by their reciprocals; log, exp, tanh and sin come from glibc's
// vector maths library, within a few units in the last place of the scalar functions, and the saturator's
// v / (1 + (kv)^2)^0.35 is computed as v * exp(-0.35 * log(1 + (kv)^2)). The AVX-512 kernel differs only in taking
// the saturator's logs and exps, and the modulation sines of two frames, eight at a time.
#include "dsp/Kernels.h"

#if NEWTLARK_HAS_AVX2_KERNEL

#include "dsp/DspMath.h"
#include "dsp/TapeEcho.h"

#include "dsp/VectorMathsAvx2.h"

#include <algorithm>

namespace warbler::kernels
{
namespace
{
using Vec = __m256d;

constexpr int oversampling = 6;
constexpr double saturationExponent = 0.35;
constexpr int outputLanesMask = 0b1100; // lanes 2 and 3

static_assert(sizeof(TapeEcho::BurnState) == 4 * sizeof(double), "a burn state is one vector of four fields");

NEWTLARK_AVX2 inline Vec splat(double x)
{
    return _mm256_set1_pd(x);
}

NEWTLARK_AVX2 inline Vec load(const Lanes& lanes)
{
    return _mm256_loadu_pd(lanes.data());
}

NEWTLARK_AVX2 inline void store(Lanes& lanes, Vec v)
{
    _mm256_storeu_pd(lanes.data(), v);
}

NEWTLARK_AVX2 inline Vec absolute(Vec x)
{
    return _mm256_andnot_pd(splat(-0.0), x);
}

// std::min(std::max(x, low), high), with the same choice on ties.
NEWTLARK_AVX2 inline Vec clamp(Vec x, Vec low, Vec high)
{
    const Vec raised = _mm256_blendv_pd(x, low, _mm256_cmp_pd(x, low, _CMP_LT_OQ));
    return _mm256_blendv_pd(raised, high, _mm256_cmp_pd(high, raised, _CMP_LT_OQ));
}

// Swaps rows and columns of four vectors: four burn states in, their four fields across the lanes out, and back.
NEWTLARK_AVX2 inline void transpose(Vec& r0, Vec& r1, Vec& r2, Vec& r3)
{
    const Vec t0 = _mm256_unpacklo_pd(r0, r1);
    const Vec t1 = _mm256_unpackhi_pd(r0, r1);
    const Vec t2 = _mm256_unpacklo_pd(r2, r3);
    const Vec t3 = _mm256_unpackhi_pd(r2, r3);
    r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

struct BurnLanes
{
    Vec lastInput, lowpass, darkened, envelope;
};

NEWTLARK_AVX2 inline BurnLanes loadBurn(const std::array<TapeEcho::BurnState, numLanes>& states)
{
    BurnLanes b { _mm256_loadu_pd(&states[0].lastInput), _mm256_loadu_pd(&states[1].lastInput),
                  _mm256_loadu_pd(&states[2].lastInput), _mm256_loadu_pd(&states[3].lastInput) };
    transpose(b.lastInput, b.lowpass, b.darkened, b.envelope);
    return b;
}

NEWTLARK_AVX2 inline void storeBurn(BurnLanes b, std::array<TapeEcho::BurnState, numLanes>& states)
{
    transpose(b.lastInput, b.lowpass, b.darkened, b.envelope);
    _mm256_storeu_pd(&states[0].lastInput, b.lastInput);
    _mm256_storeu_pd(&states[1].lastInput, b.lowpass);
    _mm256_storeu_pd(&states[2].lastInput, b.darkened);
    _mm256_storeu_pd(&states[3].lastInput, b.envelope);
}

// The sum of the six sub-samples' v * (1 + (kv)^2)^-0.35, in order. squared holds 1 + (kv)^2 (at least 1).
NEWTLARK_AVX2 inline Vec saturatorSum(const Vec (&shaped)[oversampling], const Vec (&squared)[oversampling])
{
    Vec sum = _mm256_setzero_pd();
    for (int n = 0; n < oversampling; ++n)
        sum = sum + shaped[n] * _ZGVdN4v_exp(splat(-saturationExponent) * _ZGVdN4v_log(squared[n]));
    return sum;
}

// The same with two sub-samples per eight-lane call: half the calls into the maths library.
NEWTLARK_AVX512 Vec saturatorSumWide(const Vec (&shaped)[oversampling], const Vec (&squared)[oversampling])
{
    Vec powered[oversampling];
    for (int n = 0; n < oversampling; n += 2)
    {
        // Through memory rather than with insert and extract, whose gcc 12 forms warn about their undefined inputs.
        alignas(64) double both[8];
        _mm256_store_pd(both, squared[n]);
        _mm256_store_pd(both + 4, squared[n + 1]);
        const __m512d result = _ZGVeN8v_exp(_mm512_set1_pd(-saturationExponent) * _ZGVeN8v_log(_mm512_load_pd(both)));
        _mm512_store_pd(both, result);
        powered[n] = _mm256_load_pd(both);
        powered[n + 1] = _mm256_load_pd(both + 4);
    }
    Vec sum = _mm256_setzero_pd();
    for (int n = 0; n < oversampling; ++n)
        sum = sum + shaped[n] * powered[n];
    return sum;
}

NEWTLARK_AVX2 inline Vec saturatorSum(const Vec (&shaped)[oversampling], const Vec (&squared)[oversampling], bool wide)
{
    return wide ? saturatorSumWide(shaped, squared) : saturatorSum(shaped, squared);
}

NEWTLARK_AVX2 inline Vec darkeningStep(Vec darkened, Vec sum, Vec coefficient)
{
    const Vec average = sum * splat(1.0 / (double)oversampling);
    return darkened + (average - darkened) * coefficient;
}

NEWTLARK_AVX2 void rememberSkipped(TapeEcho::BurnReplay& replay, const Vec (&shaped)[oversampling],
                                   const Vec (&squared)[oversampling])
{
    auto& slotShaped = replay.shaped[(size_t)replay.next];
    auto& slotSquared = replay.squared[(size_t)replay.next];
    for (size_t n = 0; n < (size_t)oversampling; ++n)
    {
        store(slotShaped[n], shaped[n]);
        store(slotSquared[n], squared[n]);
    }
    replay.next = (replay.next + 1) % TapeEcho::BurnReplay::capacity;
    replay.skippedFrames = std::min(replay.skippedFrames + 1, TapeEcho::BurnReplay::capacity);
}

// Runs the darkening over the last skipped frames, oldest first, as the unskipped kernel would have. At BURN 0 its
// coefficient is exactly the bright one.
NEWTLARK_AVX2 Vec replaySkipped(const TapeEcho& echo, TapeEcho::BurnReplay& replay, Vec darkened, bool wide)
{
    constexpr int capacity = TapeEcho::BurnReplay::capacity;
    const int frames = std::min(replay.skippedFrames, replay.replayFrames);
    const Vec bright = splat(echo.burnBrightCoefficient);
    for (int i = frames; i >= 1; --i)
    {
        const auto slot = (size_t)((replay.next - i + capacity) % capacity);
        Vec shaped[oversampling];
        Vec squared[oversampling];
        for (size_t n = 0; n < (size_t)oversampling; ++n)
        {
            shaped[n] = load(replay.shaped[slot][n]);
            squared[n] = load(replay.squared[slot][n]);
        }
        darkened = darkeningStep(darkened, saturatorSum(shaped, squared, wide), bright);
    }
    replay.skippedFrames = 0;
    return darkened;
}

// TapeEcho::tapeBurn on four states at once. The six sub-samples' recursions run first; the saturator's logs and
// exps, which nothing recursive depends on, follow. At BURN exactly 0 they are left out and replayed later.
NEWTLARK_AVX2 Vec tapeBurnLanes(TapeEcho& echo, Vec x, double burn, bool wide)
{
    auto& states = echo.paths.burn;
    TapeEcho::BurnReplay& replay = echo.burnReplay;
    BurnLanes b = loadBurn(states);
    const bool burning = burn > 0.0;
    if (burning && replay.skippedFrames > 0)
        b.darkened = replaySkipped(echo, replay, b.darkened, wide);

    const Vec drive = splat(1.0 + 1.5 * burn + 3.0 * (burn * burn));
    const Vec asymmetry = splat(0.055 * (burn * burn));
    const Vec attack = splat(echo.burnAttackCoefficient);
    const Vec release = splat(echo.burnReleaseCoefficient);
    const Vec lowpassCoefficient = splat(echo.burnLowpassCoefficient);
    const Vec zero = _mm256_setzero_pd();
    const Vec one = splat(1.0);
    const Vec step = x - b.lastInput;

    Vec shaped[oversampling];
    Vec squared[oversampling];
    for (int n = 1; n <= oversampling; ++n)
    {
        const Vec s = b.lastInput + step * splat((double)n / (double)oversampling);
        const Vec level = absolute(s);

        const Vec r = _mm256_blendv_pd(release, attack, _mm256_cmp_pd(level, b.envelope, _CMP_GT_OQ));
        b.envelope = b.envelope + (level - b.envelope) * r;
        b.lowpass = b.lowpass + (s - b.lowpass) * lowpassCoefficient;

        const Vec loss = splat(0.04) + splat(0.1) * clamp(b.envelope, zero, one);
        const Vec u = s + (b.lowpass - s) * loss;
        const Vec v = u + asymmetry * (u * u);
        const Vec kv = drive * v;
        shaped[n - 1] = v;
        squared[n - 1] = one + kv * kv;
    }

    if (burning)
    {
        const Vec loudness = clamp((b.envelope - splat(0.06)) * splat(1.0 / 0.94), zero, one);
        const Vec darkening =
            splat(echo.burnBrightCoefficient) +
            splat(echo.burnDarkCoefficient - echo.burnBrightCoefficient) * splat(burn * burn) * loudness;
        b.darkened = darkeningStep(b.darkened, saturatorSum(shaped, squared, wide), darkening);
    }
    else
    {
        rememberSkipped(replay, shaped, squared);
    }
    b.lastInput = x;
    storeBurn(b, states);

    const Vec burnDrive = splat(echo.burnDrive);
    const Vec clean = _ZGVdN4v_tanh(x * burnDrive) / burnDrive;
    if (burning)
        return clean + (b.darkened - clean) * splat(burn);
    return clean;
}

NEWTLARK_AVX2 inline Vec runStage(Lanes& state, Vec gain, Vec x)
{
    const Vec s = load(state);
    const Vec v = (x - s) * gain;
    const Vec low = s + v;
    store(state, low + v);
    return low;
}

NEWTLARK_AVX2 inline Vec highPass(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x)
{
    const Vec gain = splat(echo.hpGain);
    const Vec h1 = x - runStage(p.highPass1, gain, x);
    const Vec h2 = h1 - runStage(p.highPass2, gain, h1);
    if (dsp::exactlyEqual(echo.hpAmount, 0.0))
        return x;
    return x + (h2 - x) * splat(echo.hpAmount);
}

NEWTLARK_AVX2 inline Vec lowPass(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x)
{
    const Vec gain = splat(echo.lpGain);
    const Vec low1 = runStage(p.lowPass1, gain, x);
    const Vec low2 = runStage(p.lowPass2, gain, low1);
    if (dsp::exactlyEqual(echo.lpAmount, 0.0))
        return x;
    return x + (low2 - x) * splat(echo.lpAmount);
}

NEWTLARK_AVX2 inline Vec tone(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x)
{
    Vec t1 = load(p.tone1);
    Vec t2 = load(p.tone2);
    t1 = t1 + (x - t1) * splat(echo.toneCoefficient);
    t2 = t2 + (t1 - t2) * splat(echo.coefficient30Hz);
    store(p.tone1, t1);
    store(p.tone2, t2);
    return t1 - t2;
}

// The head bump runs on every lane, but only the output lanes take its result and keep its state.
NEWTLARK_AVX2 inline Vec headBump(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x)
{
    const Vec x1 = load(p.bumpX1);
    const Vec x2 = load(p.bumpX2);
    const Vec y1 = load(p.bumpY1);
    const Vec y2 = load(p.bumpY2);
    const Vec out = splat(echo.bumpB0) * x + splat(echo.bumpB1) * x1 + splat(echo.bumpB2) * x2 -
                    splat(echo.bumpA1) * y1 - splat(echo.bumpA2) * y2;
    store(p.bumpX2, _mm256_blend_pd(x2, x1, outputLanesMask));
    store(p.bumpX1, _mm256_blend_pd(x1, x, outputLanesMask));
    store(p.bumpY2, _mm256_blend_pd(y2, y1, outputLanesMask));
    store(p.bumpY1, _mm256_blend_pd(y1, out, outputLanesMask));
    return _mm256_blend_pd(x, out, outputLanesMask);
}

NEWTLARK_AVX2 inline void stepPathLanes(TapeEcho& echo, const Lanes& input, Lanes& output, bool wide)
{
    static_assert(TapeEcho::outputLane == 2 && TapeEcho::feedbackLane == 0, "outputLanesMask picks lanes 2 and 3");
    TapeEcho::PathLanes& p = echo.paths;
    Vec a = tapeBurnLanes(echo, load(input), echo.burnCurrent, wide);
    a = tone(p, echo, a);
    a = headBump(p, echo, a);
    a = highPass(p, echo, a);
    store(output, lowPass(p, echo, a));
}
} // namespace

NEWTLARK_AVX2 void stepPathsAvx2(TapeEcho& echo, const Lanes& input, Lanes& output)
{
    stepPathLanes(echo, input, output, false);
}

NEWTLARK_AVX2 void stepPathsAvx512(TapeEcho& echo, const Lanes& input, Lanes& output)
{
    stepPathLanes(echo, input, output, true);
}

NEWTLARK_AVX2 void sineBatchAvx2(const SineBatch& phases, SineBatch& result)
{
    for (size_t n = 0; n < phases.size(); ++n)
        store(result[n], _ZGVdN4v_sin(load(phases[n])));
}

// Two frames per eight-lane call.
NEWTLARK_AVX512 void sineBatchAvx512(const SineBatch& phases, SineBatch& result)
{
    static_assert(sineBatchFrames % 2 == 0 && sizeof(Lanes[2]) == sizeof(__m512d), "two frames fill one vector");
    for (size_t n = 0; n < phases.size(); n += 2)
        _mm512_storeu_pd(result[n].data(), _ZGVeN8v_sin(_mm512_loadu_pd(phases[n].data())));
}

// Two values fill one SSE vector.
void tanhsSse(const Pair& x, Pair& result)
{
    _mm_storeu_pd(result.data(), _ZGVbN2v_tanh(_mm_loadu_pd(x.data())));
}
} // namespace warbler::kernels

#endif
