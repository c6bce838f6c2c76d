// The width stage. The scalar kernel is the plain float arithmetic; the vector kernels run the same body compiled
// for AVX2, with three changes that keep the float output within 1e-7: the two slow oscillators are computed eight
// samples ahead and the tanh comes from glibc's vector maths library (both within a few units in the last place of
// the scalar functions); divisions by constants are multiplications by their reciprocals (within one unit). The six
// allpass chains step in one 256-bit vector with the scalar arithmetic per lane, so they give the same bits.
#include "dsp/WidthEnhancer.h"

#include "dsp/DspMath.h"

#if NEWTLARK_HAS_AVX2_KERNEL
#include "dsp/VectorMathsAvx2.h"
#endif

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace warbler
{
namespace
{
constexpr float twoPiF = 6.28318530717958647692f;
// 20 log10(x) = (20 / ln 10) ln x; the natural log is the cheaper call.
constexpr float decibelsPerNeper = 8.68588963806503655302f;

float clamp01(float u)
{
    return std::min(std::max(u, 0.0f), 1.0f);
}

float smoothstepF(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

float pole(float frequency, float fs)
{
    return std::exp(-twoPiF * frequency / fs);
}

float memory(float tau, float fs)
{
    return std::exp(-1.0f / std::max(1.0f, tau * fs));
}

void lowPass(float& state, float poleValue, float x)
{
    state = poleValue * state + (1.0f - poleValue) * x;
}

void follow(float& envelope, float x, float attack, float release)
{
    const float k = x > envelope ? attack : release;
    envelope = k * envelope + (1.0f - k) * x;
}

using Lanes4 = WidthEnhancer::Lanes4;
using Lanes8 = WidthEnhancer::Lanes8;

WidthEnhancer::OnePoles onePoles(const Lanes4& poles)
{
    WidthEnhancer::OnePoles result;
    result.pole = poles;
    for (size_t i = 0; i < poles.size(); ++i)
        result.complement[i] = 1.0f - poles[i];
    return result;
}

WidthEnhancer::Followers followerCoefficients(const Lanes8& attack, const Lanes8& release)
{
    WidthEnhancer::Followers result;
    result.attack = attack;
    result.release = release;
    for (size_t i = 0; i < attack.size(); ++i)
    {
        result.attackComplement[i] = 1.0f - attack[i];
        result.releaseComplement[i] = 1.0f - release[i];
    }
    return result;
}

float allpass(float& state, float g, float x)
{
    const float y = state - g * x;
    state = x + g * y;
    return y;
}

using ChainLanes = kernels::WidthChainLanes;

// x / c for a constant c; the vector kernels multiply by the reciprocal.
template <bool vectorMaths> NEWTLARK_ALWAYS_INLINE float divideByConstant(float x, float c)
{
    if constexpr (vectorMaths)
        return x * (1.0f / c);
    else
        return x / c;
}

// The chains' gains, modulated by the slow oscillator's sine sn and cosine cs. Lanes: chains 1a, 1b, 2a, 2b, 3a, 3b.
kernels::WidthChainGains chainGains(float sn, float cs)
{
    return { {
        { 0.72f + 0.012f * sn, -(0.62f + 0.009f * cs), 0.68f - 0.009f * cs, -0.7f + 0.012f * sn, 0.52f + 0.009f * cs,
          -(0.58f + 0.012f * sn), 0.0f, 0.0f },
        { 0.55f, -0.28f, 0.42f, -0.36f, 0.28f, -0.22f, 0.0f, 0.0f },
        { 0.31f + 0.009f * cs, 0.18f - 0.012f * sn, 0.15f + 0.012f * sn, 0.24f + 0.009f * cs, -(0.12f + 0.012f * sn),
          0.34f + 0.009f * cs, 0.0f, 0.0f },
    } };
}

// The lane helpers, in the scalar kernel's form: one lane after the other.
struct ScalarLanes
{
    // lowPass in every lane, all on the same input.
    static void lowPass(Lanes4& states, const WidthEnhancer::OnePoles& poles, float x)
    {
        for (size_t i = 0; i < states.size(); ++i)
            states[i] = poles.pole[i] * states[i] + poles.complement[i] * x;
    }

    // follow in every lane.
    static void follow(Lanes8& envelopes, const Lanes8& x, const WidthEnhancer::Followers& f)
    {
        for (size_t i = 0; i < envelopes.size(); ++i)
        {
            const bool rising = x[i] > envelopes[i];
            const float k = rising ? f.attack[i] : f.release[i];
            const float complement = rising ? f.attackComplement[i] : f.releaseComplement[i];
            envelopes[i] = k * envelopes[i] + complement * x[i];
        }
    }

    // The square root of every lane.
    static void squareRoots(Lanes4& x)
    {
        for (float& value : x)
            value = std::sqrt(value);
    }

    // Every allpass stage of every chain; x is replaced by the chain outputs.
    static void allpassChains(float* states, float sn, float cs, ChainLanes& x)
    {
        const kernels::WidthChainGains gains = chainGains(sn, cs);
        for (size_t stage = 0; stage < (size_t)WidthEnhancer::chainStages; ++stage)
            for (size_t c = 0; c < (size_t)WidthEnhancer::chainLanes; ++c)
                x[c] = allpass(states[stage * (size_t)WidthEnhancer::chainLanes + c], gains[stage][c], x[c]);
    }
};

#if NEWTLARK_HAS_AVX2_KERNEL
static_assert(kernels::widthBatch == 8 && kernels::widthChains == 8, "one 256-bit vector of floats each");

// chainGains as constant + (sine part * sn + cosine part * cs) per lane. In every lane one of the two parts is 0,
// which adds an exact zero, and a negated sum is the sum of the negated terms, so the gains are the same bits.
struct ChainGainTerms
{
    ChainLanes constant, sinePart, cosinePart;
};
constexpr ChainGainTerms chainGainTerms[WidthEnhancer::chainStages] = {
    { { 0.72f, -0.62f, 0.68f, -0.7f, 0.52f, -0.58f, 0.0f, 0.0f },
      { 0.012f, 0.0f, 0.0f, 0.012f, 0.0f, -0.012f, 0.0f, 0.0f },
      { 0.0f, -0.009f, -0.009f, 0.0f, 0.009f, 0.0f, 0.0f, 0.0f } },
    { { 0.55f, -0.28f, 0.42f, -0.36f, 0.28f, -0.22f, 0.0f, 0.0f }, {}, {} },
    { { 0.31f, 0.18f, 0.15f, 0.24f, -0.12f, 0.34f, 0.0f, 0.0f },
      { 0.0f, -0.012f, 0.012f, 0.0f, -0.012f, 0.0f, 0.0f, 0.0f },
      { 0.009f, 0.0f, 0.0f, 0.009f, 0.0f, 0.009f, 0.0f, 0.0f } },
};

// The same helpers for the vector kernels: every lane at once, with the scalar arithmetic in each (the same bits).
struct Avx2Lanes
{
    // The chains in one vector: y = s - g x, then s = x + g y, in every lane.
    NEWTLARK_AVX2 static void allpassChains(float* states, float sn, float cs, ChainLanes& x)
    {
        const __m256 sine = _mm256_set1_ps(sn);
        const __m256 cosine = _mm256_set1_ps(cs);
        __m256 v = _mm256_setr_ps(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
        for (size_t stage = 0; stage < (size_t)WidthEnhancer::chainStages; ++stage)
        {
            const ChainGainTerms& terms = chainGainTerms[stage];
            const __m256 modulation = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(terms.sinePart.data()), sine),
                                                    _mm256_mul_ps(_mm256_loadu_ps(terms.cosinePart.data()), cosine));
            const __m256 g = _mm256_add_ps(_mm256_loadu_ps(terms.constant.data()), modulation);
            float* s = states + stage * (size_t)WidthEnhancer::chainLanes;
            const __m256 y = _mm256_sub_ps(_mm256_loadu_ps(s), _mm256_mul_ps(g, v));
            _mm256_storeu_ps(s, _mm256_add_ps(v, _mm256_mul_ps(g, y)));
            v = y;
        }
        _mm256_storeu_ps(x.data(), v);
    }

    NEWTLARK_AVX2 static void lowPass(Lanes4& states, const WidthEnhancer::OnePoles& poles, float x)
    {
        const __m128 s = _mm_mul_ps(_mm_loadu_ps(poles.pole.data()), _mm_loadu_ps(states.data()));
        _mm_storeu_ps(states.data(), _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(poles.complement.data()), _mm_set1_ps(x))));
    }

    NEWTLARK_AVX2 static void follow(Lanes8& envelopes, const Lanes8& x, const WidthEnhancer::Followers& f)
    {
        const __m256 e = _mm256_loadu_ps(envelopes.data());
        // Built in registers: one wide load of values just stored one by one would wait for the stores to complete.
        const __m256 v = _mm256_setr_ps(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
        const __m256 rising = _mm256_cmp_ps(v, e, _CMP_GT_OQ);
        const __m256 k = _mm256_blendv_ps(_mm256_loadu_ps(f.release.data()), _mm256_loadu_ps(f.attack.data()), rising);
        const __m256 complement = _mm256_blendv_ps(_mm256_loadu_ps(f.releaseComplement.data()),
                                                   _mm256_loadu_ps(f.attackComplement.data()), rising);
        _mm256_storeu_ps(envelopes.data(), _mm256_add_ps(_mm256_mul_ps(k, e), _mm256_mul_ps(complement, v)));
    }

    NEWTLARK_AVX2 static void squareRoots(Lanes4& x)
    {
        _mm_storeu_ps(x.data(), _mm_sqrt_ps(_mm_setr_ps(x[0], x[1], x[2], x[3])));
    }
};

NEWTLARK_AVX2 void sinesAvx2(const kernels::WidthBatch& first, const kernels::WidthBatch& second,
                             kernels::WidthBatch& sinFirst, kernels::WidthBatch& sinSecond,
                             kernels::WidthBatch& cosSecond)
{
    const __m256 a = _mm256_loadu_ps(first.data());
    const __m256 b = _mm256_loadu_ps(second.data());
    _mm256_storeu_ps(sinFirst.data(), _ZGVdN8v_sinf(a));
    _mm256_storeu_ps(sinSecond.data(), _ZGVdN8v_sinf(b));
    _mm256_storeu_ps(cosSecond.data(), _ZGVdN8v_cosf(b));
}
#endif

// The lane helpers of a kernel's body.
#if NEWTLARK_HAS_AVX2_KERNEL
using VectorLanes = Avx2Lanes;
#else
using VectorLanes = ScalarLanes;
#endif
template <bool vectorMaths> using LaneHelpers = std::conditional_t<vectorMaths, VectorLanes, ScalarLanes>;

template <bool vectorMaths> NEWTLARK_ALWAYS_INLINE float tanhF(float x)
{
#if NEWTLARK_HAS_AVX2_KERNEL
    // The four-lane SSE entry point: one value needs no wider vector.
    if constexpr (vectorMaths)
        return _mm_cvtss_f32(_ZGVbN4v_tanhf(_mm_set1_ps(x)));
#endif
    return std::tanh(x);
}

// Phase 0..1 advanced by one sample.
void advancePhase(float& phase, float step)
{
    phase += step;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

constexpr float microDelayRate = 0.035f;
constexpr float allpassRate = 0.011f;

float readRing(const std::array<float, WidthEnhancer::ringSize>& ring, float position)
{
    constexpr float size = (float)WidthEnhancer::ringSize;
    while (position < 0.0f)
        position += size;
    const auto whole = (unsigned)position;
    const float fraction = position - (float)whole;
    const unsigned i = whole % WidthEnhancer::ringSize;
    const unsigned next = i == WidthEnhancer::ringSize - 1 ? 0u : i + 1u;
    return ring[i] + (ring[next] - ring[i]) * fraction;
}

// Safety target from the output correlation: full effect while the output stays correlated, backing off as it
// turns anti-phase.
template <bool vectorMaths> NEWTLARK_ALWAYS_INLINE float safetyTarget(float g)
{
    if (g >= 0.05f)
        return 1.0f;
    if (g >= -0.25f)
        return 0.75f + 0.25f * clamp01(divideByConstant<vectorMaths>(g + 0.25f, 0.3f));
    return 0.4f + 0.35f * clamp01(divideByConstant<vectorMaths>(g + 1.0f, 0.75f));
}
} // namespace

void WidthEnhancer::prepare(double engineSampleRate, double width, Kernel kernelToUse)
{
    const float fs = (float)std::max(1.0, engineSampleRate);
    sampleRate = fs;
    kernel = kernelToUse;
    ahead = ModulationAhead {};

    amountCoefficient = 1.0f - std::exp(-1.0f / (0.045f * fs));
    sideBandPoles = onePoles({ pole(120.0f, fs), pole(350.0f, fs), pole(2000.0f, fs), pole(8000.0f, fs) });
    dcPole = pole(8.0f, fs);
    powerAttack = memory(0.07f, fs);
    powerRelease = memory(0.85f, fs);
    followerMemories = followerCoefficients(
        { memory(0.045f, fs), powerAttack, powerAttack, memory(0.0015f, fs), memory(0.032f, fs), 0.0f, 0.0f, 0.0f },
        { memory(0.42f, fs), powerRelease, powerRelease, memory(0.065f, fs), memory(0.31f, fs), 0.0f, 0.0f, 0.0f });
    pole180 = pole(180.0f, fs);
    midBandPoles = onePoles({ pole(750.0f, fs), pole(3200.0f, fs), pole(9000.0f, fs), 0.0f });
    synthAttack = memory(0.018f, fs);
    synthRelease = memory(0.42f, fs);
    correlationMemory = std::exp(-1.0f / (0.24f * fs));
    safetyRise = std::exp(-1.0f / (0.9f * fs));
    safetyFall = std::exp(-1.0f / (0.08f * fs));

    amount = (float)std::min(std::max(2.0 * width - 1.0, 0.0), 1.0);
    sideBands.fill(0.0f);
    followers.fill(0.0f);
    dcPreviousInput = dcPreviousOutput = 0.0f;
    microDelayPhase = 0.0f;
    ring1.fill(0.0f);
    ring2.fill(0.0f);
    ringWrite1 = ringWrite2 = 0;
    midHighPass1 = midHighPass2 = 0.0f;
    midBands.fill(0.0f);
    allpassPhase = 0.0f;
    allpassStates.fill(0.0f);
    midHighPower = synthPower = 0.0f;
    outputPowerL = 1e-9f;
    outputPowerR = 1e-9f;
    crossPower = 0.0f;
    correlation = 1.0f;
    safety = 1.0f;
}

template <bool vectorMaths> NEWTLARK_ALWAYS_INLINE WidthEnhancer::Modulation WidthEnhancer::nextModulation()
{
    const float microDelayStep = microDelayRate / sampleRate;
    const float allpassStep = allpassRate / sampleRate;
#if NEWTLARK_HAS_AVX2_KERNEL
    if constexpr (vectorMaths)
    {
        if (ahead.next == kernels::widthBatch)
        {
            kernels::WidthBatch microDelayAngle, allpassAngle;
            float micro = microDelayPhase, slow = allpassPhase;
            for (size_t n = 0; n < (size_t)kernels::widthBatch; ++n)
            {
                advancePhase(micro, microDelayStep);
                advancePhase(slow, allpassStep);
                ahead.microDelayPhase[n] = micro;
                ahead.allpassPhase[n] = slow;
                microDelayAngle[n] = twoPiF * micro;
                allpassAngle[n] = twoPiF * slow;
            }
            sinesAvx2(microDelayAngle, allpassAngle, ahead.microDelayLfo, ahead.allpassSin, ahead.allpassCos);
            ahead.next = 0;
        }
        const auto n = (size_t)ahead.next++;
        microDelayPhase = ahead.microDelayPhase[n];
        allpassPhase = ahead.allpassPhase[n];
        return { ahead.microDelayLfo[n], ahead.allpassSin[n], ahead.allpassCos[n] };
    }
#endif
    advancePhase(microDelayPhase, microDelayStep);
    advancePhase(allpassPhase, allpassStep);
    return { std::sin(twoPiF * microDelayPhase), std::sin(twoPiF * allpassPhase), std::cos(twoPiF * allpassPhase) };
}
template <bool vectorMaths>
NEWTLARK_ALWAYS_INLINE double WidthEnhancer::enhanceWith(float wetL, float wetR, double amountTarget)
{
    const float fs = sampleRate;

    // Amount and its perceptual curve (P(1) = 1).
    amount += amountCoefficient * (std::min(1.0f, (float)amountTarget) - amount);
    const float d = clamp01(amount);
    const float d3 = d * d * d;
    const float p = 0.55f * d3 + 0.33f * (d * d) + 0.12f * d;

    const float mid = (wetL + wetR) / 2.0f;
    const float side = (wetL - wetR) / 2.0f;

    // Side bands split at 120, 350, 2000 and 8000 Hz.
    LaneHelpers<vectorMaths>::lowPass(sideBands, sideBandPoles, side);
    const float b1 = sideBands[0];
    const float b2 = sideBands[1] - sideBands[0];
    const float b3 = sideBands[2] - sideBands[1];
    const float b4 = sideBands[3] - sideBands[2];
    const float b5 = side - sideBands[3];

    // Envelopes of this sample's mid and side: its loudness, the powers that tell how wide the material already is
    // and the fast and slow mid levels that tell whether an attack is under way.
    const float absMid = std::abs(mid);
    const Lanes8 followed = {
        std::abs(0.65f * absMid + 0.35f * std::abs(side)), mid * mid, side * side, absMid, absMid, 0.0f, 0.0f, 0.0f
    };
    LaneHelpers<vectorMaths>::follow(followers, followed, followerMemories);

    // Loud material gets a little less boost.
    const float levelDb = decibelsPerNeper * std::log(followers[levelFollower] + 1e-7f);
    const float f = 1.04f - 0.1f * smoothstepF(clamp01(divideByConstant<vectorMaths>(levelDb + 34.0f, 27.0f)));

    // Fast back-off, slow recovery, driven by the previous sample's output correlation.
    const float h = safetyTarget<vectorMaths>(correlation);
    const float ks = safety <= h ? safetyRise : safetyFall;
    safety = ks * safety + (1.0f - ks) * h;

    const float boost = 0.55f * p * f * safety;

    // Band-weighted side; below 120 Hz it is never boosted.
    const float s1 = b1 + (1.0f + 0.18f * boost) * b2 + (1.0f + 0.75f * boost) * b3 + (1.0f + 1.45f * boost) * b4 +
                     (1.0f + 0.8f * boost) * b5;

    // Side harmonics: the non-linear part of a biased tanh, with its unit slope at zero removed, then DC blocked.
    const float biasTanh = std::tanh(0.075f);
    const float t = tanhF<vectorMaths>(1.12f * s1 + 0.075f);
    const float r = divideByConstant<vectorMaths>(t - biasTanh, (1.0f - biasTanh * biasTanh) * 1.12f) - s1;
    const float harmonics = r - dcPreviousInput + dcPole * dcPreviousOutput;
    dcPreviousInput = r;
    dcPreviousOutput = harmonics;

    // Micro-delay of the side highs: two taps of 20..54 microseconds moving in opposite directions.
    const Modulation modulation = nextModulation<vectorMaths>();
    const float lfo = modulation.microDelayLfo;
    const float high = b4 + b5;
    ring1[ringWrite1] = high;
    ring2[ringWrite2] = high;
    const float h1 = readRing(ring1, (float)ringWrite1 - (0.000013f * (lfo + 1.0f) + 0.00002f) * fs);
    const float h2 = readRing(ring2, (float)ringWrite2 - (0.000054f - 0.000013f * (lfo + 1.0f)) * fs);
    ringWrite1 = (ringWrite1 + 1u) % ringSize;
    ringWrite2 = (ringWrite2 + 1u) % ringSize;

    // Whether an attack is under way.
    const float transient = followers[fastMidFollower] - 1.08f * followers[slowMidFollower];

    // Mid above 180 Hz in three bands, the source of the synthetic side.
    lowPass(midHighPass1, pole180, mid);
    lowPass(midHighPass2, pole180, mid - midHighPass1);
    const float midHigh = mid - midHighPass1 - midHighPass2;
    LaneHelpers<vectorMaths>::lowPass(midBands, midBandPoles, midHigh);
    const float i1 = midBands[0];
    const float i2 = midBands[1] - midBands[0];
    const float i3 = (midBands[2] - midBands[1]) + 0.28f * (midHigh - midBands[2]);

    const float sn = modulation.allpassSin;
    const float cs = modulation.allpassCos;

    // Phase-shifted side mids.
    const float x0 = b3 + 0.65f * b4;
    const float p0 = allpass(allpassStates[0], 0.61f, x0);

    // Three pairs of allpass chains on the same input; their differences decorrelate the mid into a side.
    ChainLanes chain = { i1, i1, i2, i2, i3, i3, 0.0f, 0.0f };
    LaneHelpers<vectorMaths>::allpassChains(allpassStates.data() + 1, sn, cs, chain);
    const float u = 0.52f * 0.5f * (chain[4] - chain[5]) +
                    (0.34f * 0.5f * (chain[0] - chain[1]) + 0.78f * 0.5f * (chain[2] - chain[3]));

    // Match the synthetic side to the level of the mid it came from; the ratio of side to mid tells how wide the
    // material already is.
    follow(midHighPower, midHigh * midHigh, powerAttack, powerRelease);
    follow(synthPower, u * u, synthAttack, synthRelease);
    Lanes4 levels = { followers[sidePowerFollower] + 1e-12f, followers[midPowerFollower] + 1e-12f,
                      midHighPower + 1e-12f, synthPower + 1e-12f };
    LaneHelpers<vectorMaths>::squareRoots(levels);
    const float ratio = levels[0] / (levels[1] + 0.000001f) - 0.06f;
    const float r0 = std::min(8.0f, levels[2] / (levels[3] + 0.000001f));

    const float correlationGate = smoothstepF(clamp01(divideByConstant<vectorMaths>(correlation + 0.1f, 0.55f)));
    const float transientGate = 1.0f - 0.58f * smoothstepF(clamp01(transient / (followers[slowMidFollower] + 0.018f)));
    const float wideGate = smoothstepF(clamp01(divideByConstant<vectorMaths>(ratio, 0.46f)));

    const float s2 = s1 + 0.024f * boost * harmonics + 0.03f * boost * (h1 - h2) + 0.028f * boost * (p0 - x0);
    const float s3 = s2 + u * r0 * transientGate * correlationGate * (0.12f + 0.099f * d3) * (1.0f - wideGate) * safety;
    const float sideOut = (1.0f - 0.01f * 0.55f * d3) * s3;

    const float outL = mid + sideOut;
    const float outR = mid - sideOut;

    const float kc = correlationMemory;
    outputPowerL = kc * outputPowerL + (1.0f - kc) * (outL * outL);
    outputPowerR = kc * outputPowerR + (1.0f - kc) * (outR * outR);
    crossPower = kc * crossPower + (1.0f - kc) * (outL * outR);
    correlation = std::min(std::max(crossPower / (std::sqrt(outputPowerL * outputPowerR) + 1e-12f), -1.0f), 1.0f);

    return (double)((outL - outR) / 2.0f);
}

#if NEWTLARK_HAS_AVX2_KERNEL
namespace
{
// The vector kernels' body, with everything inlined into it compiled for AVX2.
NEWTLARK_AVX2 double enhanceAvx2(WidthEnhancer& enhancer, float wetL, float wetR, double amountTarget)
{
    return enhancer.enhanceWith<true>(wetL, wetR, amountTarget);
}
} // namespace
#endif

double WidthEnhancer::enhance(float wetL, float wetR, double amountTarget)
{
#if NEWTLARK_HAS_AVX2_KERNEL
    if (kernel != Kernel::scalar)
        return enhanceAvx2(*this, wetL, wetR, amountTarget);
#endif
    return enhanceWith<false>(wetL, wetR, amountTarget);
}

} // namespace warbler
