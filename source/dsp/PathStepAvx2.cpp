// The vector kernels: the path step's body (dsp/PathStepBody.h) on the four write paths in the four lanes of a
// 256-bit vector of doubles, compiled for AVX2. Their own parts are here: the lane type, and the saturator's
// (1 + (kv)^2)^-0.35 from tables and a short series (saturatorPower, within a few units in the last place of pow).
// The AVX-512 kernel differs only in taking the saturator's powers (in a form of their own, as accurate), the
// modulation sines and MEMORY's ghosts eight at a time.
#include "dsp/KernelEntryPoints.h"

#if NEWTLARK_HAS_AVX2_KERNEL

#include "dsp/DspMath.h"
#include "dsp/TapeEcho.h"
#include "dsp/VectorMathsAvx2.h"

#define NEWTLARK_PATH_KERNEL_TARGET NEWTLARK_AVX2
#include "dsp/PathStepBody.h"
#undef NEWTLARK_PATH_KERNEL_TARGET

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace warbler::kernels
{
namespace
{
using Vec = __m256d;

constexpr int oversampling = burnOversampling;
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

// a^-0.35 for a >= 1, to within a few units in the last place, without log and exp. With a = 2^e m, m in [1, 2),
// e = 20 g + h (h in 0..19) and m = c (1 + r), c = m cut to seven fraction bits:
//     a^-0.35 = 2^(-7 g) * 2^(-0.35 h) * c^-0.35 * (1 + r)^-0.35,
// the first factor a power of two (corrected for the exponent's rounding), the middle two from tables and the last
// a Taylor polynomial in 0 <= r < 2^-7 whose first left-out term is below 2e-18.
namespace saturatorPower
{
constexpr int fractionBits = 7;
constexpr int mantissaSteps = 1 << fractionBits;
constexpr int exponentSteps = 20;     // -0.35 h takes 20 fractional values
constexpr double exponentShift = 7.0; // 0.35 * exponentSteps
// The exponent is the double nearest 0.35, a little below it, so 2^(-20 * 0.35 g) is 2^(-7 g) * (1 + shiftError * g)
// to far below one unit in the last place (shiftError is about 3e-16; the product is computed exactly in the x86
// extended format).
constexpr double shiftError =
    (double)((7.0L - 20.0L * (long double)saturatorExponent) * 0.693147180559945309417232121458176568L);
constexpr int seriesDegree = 7;

struct Tables
{
    alignas(64) double exponentPower[exponentSteps]; // 2^(-0.35 h)
    alignas(64) double mantissaPower[mantissaSteps]; // c^-0.35, c = 1 + j / 128
    alignas(64) double mantissaInverse[mantissaSteps];
    double series[seriesDegree + 1]; // binomial coefficients of (1 + r)^-0.35
};

Tables makeTables()
{
    Tables t {};
    for (int h = 0; h < exponentSteps; ++h)
        t.exponentPower[h] = std::pow(2.0, -saturatorExponent * (double)h);
    for (int j = 0; j < mantissaSteps; ++j)
    {
        const double c = 1.0 + (double)j / (double)mantissaSteps;
        t.mantissaPower[j] = std::pow(c, -saturatorExponent);
        t.mantissaInverse[j] = 1.0 / c;
    }
    t.series[0] = 1.0;
    for (int n = 1; n <= seriesDegree; ++n)
        t.series[n] = t.series[n - 1] * (-saturatorExponent - (double)(n - 1)) / (double)n;
    return t;
}

// Filled when the library loads, never on the audio thread.
const Tables tables = makeTables();

NEWTLARK_AVX2 inline __m256i bitsOf(double x)
{
    return _mm256_castpd_si256(splat(x));
}

// Small non-negative whole numbers held as doubles, as 64-bit integers (and back), through the 2^52 offset.
constexpr double wholeOffset = 4503599627370496.0; // 2^52

NEWTLARK_AVX2 inline __m256i toIntegers(Vec whole)
{
    return _mm256_sub_epi64(_mm256_castpd_si256(whole + splat(wholeOffset)), bitsOf(wholeOffset));
}

NEWTLARK_AVX2 inline Vec toDoubles(__m256i whole)
{
    return _mm256_castsi256_pd(_mm256_or_si256(whole, bitsOf(wholeOffset))) - splat(wholeOffset);
}

NEWTLARK_AVX2 inline Vec of(Vec a)
{
    constexpr int mantissaBits = 52;
    const __m256i bits = _mm256_castpd_si256(a);
    const __m256i fraction = _mm256_and_si256(bits, _mm256_set1_epi64x(((std::int64_t)1 << mantissaBits) - 1));

    // The exponent e = 20 g + h; (e + 0.5) / 20 is at least 1/40 away from a whole number, so its floor is g.
    const Vec e = toDoubles(_mm256_srli_epi64(bits, mantissaBits)) - splat(1023.0);
    const Vec g = _mm256_floor_pd((e + splat(0.5)) * splat(1.0 / (double)exponentSteps));
    const __m256i h = toIntegers(e - splat((double)exponentSteps) * g);
    const __m256i scaleExponent = _mm256_sub_epi64(_mm256_set1_epi64x(1023), toIntegers(splat(exponentShift) * g));
    const Vec scale = _mm256_castsi256_pd(_mm256_slli_epi64(scaleExponent, mantissaBits));

    const __m256i j = _mm256_srli_epi64(fraction, mantissaBits - fractionBits);
    const __m256i one = bitsOf(1.0);
    const Vec m = _mm256_castsi256_pd(_mm256_or_si256(fraction, one));
    const __m256i cutMask = _mm256_set1_epi64x((std::int64_t)(mantissaSteps - 1) << (mantissaBits - fractionBits));
    const Vec c = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(fraction, cutMask), one));
    const Vec r = (m - c) * _mm256_i64gather_pd(tables.mantissaInverse, j, 8);

    Vec series = splat(tables.series[seriesDegree]);
    for (int n = seriesDegree - 1; n >= 0; --n)
        series = splat(tables.series[n]) + r * series;

    const Vec tabled =
        _mm256_i64gather_pd(tables.exponentPower, h, 8) * _mm256_i64gather_pd(tables.mantissaPower, j, 8);
    const Vec power = (scale + scale * (splat(shiftError) * g)) * (tabled * series);
    // (1 + (kv)^2) overflows only for absurd levels; the power of infinity is 0, as exp(-0.35 log a) gives.
    return _mm256_andnot_pd(_mm256_cmp_pd(a, splat(HUGE_VAL), _CMP_EQ_OQ), power);
}

// The AVX-512 form, eight lanes wide. Gathers are slow, so it takes the exponent and mantissa from getexp and
// getmant and looks its tables up with two-register permutes: 16 mantissa cells, c their centres 1 + (j + 1/2) / 16,
// |r| < 1/32 and a series of degree 10 (first left-out term below 3e-18), and 2^(-0.35 h) from 32 slots.
constexpr int wideFractionBits = 4;
constexpr int wideCells = 1 << wideFractionBits;
constexpr int wideSeriesDegree = 10;
constexpr int wideExponentSlots = 32;

struct WideTables
{
    alignas(64) double centreInverse[wideCells]; // 1 / c
    alignas(64) double centrePower[wideCells];   // c^-0.35
    alignas(64) double exponentPower[wideExponentSlots];
    double series[wideSeriesDegree + 1];
};

WideTables makeWideTables()
{
    WideTables t {};
    for (int j = 0; j < wideCells; ++j)
    {
        const double c = 1.0 + ((double)j + 0.5) / (double)wideCells;
        t.centreInverse[j] = 1.0 / c;
        t.centrePower[j] = std::pow(c, -saturatorExponent);
    }
    for (int h = 0; h < exponentSteps; ++h)
        t.exponentPower[h] = tables.exponentPower[h];
    for (int n = 0; n <= wideSeriesDegree; ++n)
        t.series[n] =
            n <= seriesDegree ? tables.series[n] : t.series[n - 1] * (-saturatorExponent - (double)(n - 1)) / (double)n;
    return t;
}

const WideTables wideTables = makeWideTables();

using Wide = __m512d;
// The eight-lane operations take their zero-masked forms with every lane selected: the plain forms pass gcc 12 an
// undefined input that it warns about.
constexpr __mmask8 allLanes = 0xff;

NEWTLARK_AVX512 inline Wide splatWide(double x)
{
    return _mm512_set1_pd(x);
}

NEWTLARK_AVX512 inline __m512i bitsOfWide(double x)
{
    return _mm512_castpd_si512(splatWide(x));
}

NEWTLARK_AVX512 inline __m512i toIntegersWide(Wide whole)
{
    return _mm512_sub_epi64(_mm512_castpd_si512(whole + splatWide(wholeOffset)), bitsOfWide(wholeOffset));
}

// table[index] for 16 entries (the low four bits of the index).
NEWTLARK_AVX512 inline Wide lookUp16(const double* table, __m512i index)
{
    return _mm512_permutex2var_pd(_mm512_load_pd(table), index, _mm512_load_pd(table + 8));
}

// Without optimisation gcc's headers define getexp, roundscale and getmant as macros that hand the 8-bit mask to
// builtins declared with a plain char: an all-lanes mask there reads as a sign change, although the bits the
// instruction gets are the same.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
NEWTLARK_AVX512 inline Wide ofWide(Wide a)
{
    constexpr int mantissaBits = 52;
    const WideTables& t = wideTables;

    const Wide e = _mm512_maskz_getexp_pd(allLanes, a);
    const Wide g = _mm512_maskz_roundscale_pd(allLanes, (e + splatWide(0.5)) * splatWide(1.0 / (double)exponentSteps),
                                              _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512i h = toIntegersWide(e - splatWide((double)exponentSteps) * g);
    const __m512i scaleExponent =
        _mm512_sub_epi64(_mm512_set1_epi64(1023), toIntegersWide(splatWide(exponentShift) * g));
    const Wide scale = _mm512_castsi512_pd(_mm512_maskz_slli_epi64(allLanes, scaleExponent, mantissaBits));
    const __mmask8 upperSlots = _mm512_cmpge_epi64_mask(h, _mm512_set1_epi64(wideCells));
    const Wide exponentPower =
        _mm512_mask_blend_pd(upperSlots, lookUp16(t.exponentPower, h), lookUp16(t.exponentPower + wideCells, h));

    const Wide m = _mm512_maskz_getmant_pd(allLanes, a, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
    const __m512i bits = _mm512_castpd_si512(m);
    const __m512i cellShift = _mm512_set1_epi64(mantissaBits - wideFractionBits);
    const __m512i j =
        _mm512_and_si512(_mm512_maskz_srlv_epi64(allLanes, bits, cellShift), _mm512_set1_epi64(wideCells - 1));
    const __m512i keptBits = _mm512_set1_epi64(~(((std::int64_t)1 << (mantissaBits - wideFractionBits)) - 1));
    const Wide c = _mm512_castsi512_pd(_mm512_and_si512(bits, keptBits)) + splatWide(0.5 / (double)wideCells);
    const Wide r = (m - c) * lookUp16(t.centreInverse, j);

    Wide series = splatWide(t.series[wideSeriesDegree]);
    for (int n = wideSeriesDegree - 1; n >= 0; --n)
        series = splatWide(t.series[n]) + r * series;

    const Wide tabled = exponentPower * lookUp16(t.centrePower, j);
    const Wide power = (scale + scale * (splatWide(shiftError) * g)) * (tabled * series);
    return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(a, splatWide(HUGE_VAL), _CMP_NEQ_UQ), power);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
} // namespace saturatorPower

// The AVX-512 kernel's saturator sum, with the powers of two sub-samples per eight-lane vector.
NEWTLARK_AVX512 Vec saturatorSumWide(const Vec (&shaped)[oversampling], const Vec (&squared)[oversampling])
{
    static_assert(oversampling % 2 == 0, "sub-samples in pairs");
    constexpr __mmask8 all = saturatorPower::allLanes;
    Vec terms[oversampling];
    for (int n = 0; n < oversampling; n += 2)
    {
        const __m512d both = _mm512_maskz_insertf64x4(
            all, _mm512_maskz_insertf64x4(all, _mm512_setzero_pd(), squared[n], 0), squared[n + 1], 1);
        const __m512d result = saturatorPower::ofWide(both);
        terms[n] = shaped[n] * _mm512_maskz_extractf64x4_pd(0xf, result, 0);
        terms[n + 1] = shaped[n + 1] * _mm512_maskz_extractf64x4_pd(0xf, result, 1);
    }
    return sumInOrder(terms);
}

// All four lanes at once. wide: the saturator's powers eight lanes wide (the AVX-512 kernel).
template <bool wide> struct VectorLanes
{
    using Vec = __m256d;
    static constexpr bool replaysSkippedSaturator = true;
    using SubSamples = Vec[oversampling];

    NEWTLARK_AVX2 static Vec splat(double x) { return _mm256_set1_pd(x); }
    NEWTLARK_AVX2 static Vec absolute(Vec x) { return _mm256_andnot_pd(splat(-0.0), x); }
    NEWTLARK_AVX2 static Vec clamp(Vec x, Vec low, Vec high) { return kernels::clamp(x, low, high); }

    NEWTLARK_AVX2 static Vec whereGreater(Vec a, Vec b, Vec then, Vec otherwise)
    {
        return _mm256_blendv_pd(otherwise, then, _mm256_cmp_pd(a, b, _CMP_GT_OQ));
    }

    NEWTLARK_AVX2 static Vec divideByConstant(Vec x, double c) { return x * splat(1.0 / c); }
    NEWTLARK_AVX2 static Vec timesRatio(Vec x, int n, int d) { return x * splat((double)n / (double)d); }
    NEWTLARK_AVX2 static Vec tanh(Vec x) { return _ZGVdN4v_tanh(x); }

    NEWTLARK_AVX2 static Vec saturatorSum(const SubSamples& shaped, const SubSamples& squared)
    {
        if constexpr (wide)
        {
            return saturatorSumWide(shaped, squared);
        }
        else
        {
            Vec terms[oversampling];
            for (int n = 0; n < oversampling; ++n)
                terms[n] = shaped[n] * saturatorPower::of(squared[n]);
            return sumInOrder(terms);
        }
    }

    NEWTLARK_AVX2 static Vec load(const Lanes& lanes) { return kernels::load(lanes); }
    NEWTLARK_AVX2 static void store(Lanes& lanes, Vec v) { kernels::store(lanes, v); }

    // The four burn states in, their four fields across the lanes out, and back.
    template <typename BurnLanes>
    NEWTLARK_AVX2 static BurnLanes loadBurn(const std::array<TapeEcho::BurnState, numLanes>& states)
    {
        BurnLanes b { _mm256_loadu_pd(&states[0].lastInput), _mm256_loadu_pd(&states[1].lastInput),
                      _mm256_loadu_pd(&states[2].lastInput), _mm256_loadu_pd(&states[3].lastInput) };
        transpose(b.lastInput, b.lowpass, b.darkened, b.envelope);
        return b;
    }

    template <typename BurnLanes>
    NEWTLARK_AVX2 static void storeBurn(BurnLanes b, std::array<TapeEcho::BurnState, numLanes>& states)
    {
        transpose(b.lastInput, b.lowpass, b.darkened, b.envelope);
        _mm256_storeu_pd(&states[0].lastInput, b.lastInput);
        _mm256_storeu_pd(&states[1].lastInput, b.lowpass);
        _mm256_storeu_pd(&states[2].lastInput, b.darkened);
        _mm256_storeu_pd(&states[3].lastInput, b.envelope);
    }

    // The head bump runs on every lane, but only the output lanes take its result and keep its state.
    static constexpr bool carriesOutputLane() { return true; }
    NEWTLARK_AVX2 static Vec onOutputLanes(Vec kept, Vec updated)
    {
        static_assert(TapeEcho::outputLane == 2 && TapeEcho::feedbackLane == 0, "outputLanesMask picks lanes 2 and 3");
        return _mm256_blend_pd(kept, updated, outputLanesMask);
    }
};

template <bool wide>
NEWTLARK_AVX2 NEWTLARK_ALWAYS_INLINE void stepPathLanes(TapeEcho& echo, double in0, double in1, double in2, double in3,
                                                        Lanes& output)
{
    store(output, PathStep<VectorLanes<wide>>::step(echo, _mm256_setr_pd(in0, in1, in2, in3), VectorLanes<wide> {}));
}
} // namespace

NEWTLARK_AVX2 void stepPathsAvx2(TapeEcho& echo, double in0, double in1, double in2, double in3, Lanes& output)
{
    stepPathLanes<false>(echo, in0, in1, in2, in3, output);
}

NEWTLARK_AVX2 void stepPathsAvx512(TapeEcho& echo, double in0, double in1, double in2, double in3, Lanes& output)
{
    stepPathLanes<true>(echo, in0, in1, in2, in3, output);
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

NEWTLARK_AVX2 void saturatorPowersAvx2(const Lanes& a, Lanes& result)
{
    store(result, saturatorPower::of(load(a)));
}

NEWTLARK_AVX512 void saturatorPowersAvx512(const WideLanes& a, WideLanes& result)
{
    _mm512_storeu_pd(result.data(), saturatorPower::ofWide(_mm512_loadu_pd(a.data())));
}

NEWTLARK_AVX2 void tanhBatchAvx2(const GhostBatch& x, GhostBatch& result)
{
    for (size_t i = 0; i < x.size(); i += numLanes)
        _mm256_storeu_pd(result.data() + i, _ZGVdN4v_tanh(_mm256_loadu_pd(x.data() + i)));
}

NEWTLARK_AVX512 void tanhBatchAvx512(const GhostBatch& x, GhostBatch& result)
{
    static_assert(ghostBatchFrames % 4 == 0, "eight values fill one vector");
    for (size_t i = 0; i < x.size(); i += 8)
        _mm512_storeu_pd(result.data() + i, _ZGVeN8v_tanh(_mm512_loadu_pd(x.data() + i)));
}
} // namespace warbler::kernels

#endif
