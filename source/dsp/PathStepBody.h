#pragma once

// The path step's formulas, written once over a lane type: the tape burn and its saturator, tone, head bump,
// high-pass and low-pass. The scalar kernel (PathStep.cpp) runs them on one double per call, lane after lane; the
// vector kernels (PathStepAvx2.cpp) on the four lanes of a 256-bit vector at once. A lane type says how to load,
// store and combine its values; where the kernels must differ it says how:
//   - divisions by constants (and by the clean path's drive): the scalar kernel divides, the vector kernels multiply
//     by the reciprocal;
//   - the saturator's v / (1 + (kv)^2)^0.35: the scalar kernel divides by pow, the vector kernels multiply by their
//     own a^-0.35 (within a few units in the last place of pow);
//   - the clean path's tanh: std::tanh, or glibc's vector maths (within a few units in the last place);
//   - the head bump runs on the output lanes only: the scalar kernel skips it on a feedback lane, the vector kernels
//     compute it on every lane and keep it on the output lanes;
//   - at BURN exactly 0 the vector kernels leave the saturator out and replay it later (TapeEcho::BurnReplay).
// Everything else is the same arithmetic in the same order (the library is built with -ffp-contract=off).
//
// Each kernel source includes this header once, after defining NEWTLARK_PATH_KERNEL_TARGET to the target attribute
// its code is compiled for (empty for the scalar kernel), and gets its own copy of the body.
#include "dsp/DspMath.h"
#include "dsp/Kernels.h"
#include "dsp/TapeEcho.h"

#include <algorithm>
#include <array>

#ifndef NEWTLARK_PATH_KERNEL_TARGET
#error "define NEWTLARK_PATH_KERNEL_TARGET to the kernel's target attribute before including dsp/PathStepBody.h"
#endif

// The per-sample formulas, the tape burn included, are inlined into the kernel's entry point (which takes fewer
// instructions per sample than a call to the burn); the replay of skipped frames, which runs only when BURN leaves
// 0, is left to the compiler.
#define NEWTLARK_PATH_STEP NEWTLARK_PATH_KERNEL_TARGET NEWTLARK_ALWAYS_INLINE static
#define NEWTLARK_PATH_STEP_RARE NEWTLARK_PATH_KERNEL_TARGET static

namespace warbler::kernels
{
namespace
{
// The burn's sub-samples per sample, and the saturator's exponent: v / (1 + (kv)^2)^saturatorExponent.
constexpr int burnOversampling = TapeEcho::BurnReplay::subSamples;
constexpr double saturatorExponent = 0.35;

// The saturator's sum over the sub-samples, terms[n] = v / (1 + (kv)^2)^saturatorExponent, in order.
template <typename Vec, size_t n>
NEWTLARK_PATH_KERNEL_TARGET NEWTLARK_ALWAYS_INLINE Vec sumInOrder(const Vec (&terms)[n])
{
    Vec sum {}; // 0 in every lane
    for (size_t i = 0; i < n; ++i)
        sum = sum + terms[i];
    return sum;
}

// The lane type L provides:
//   Vec                                     a double, or a vector of them
//   static constexpr bool replaysSkippedSaturator
//   splat(double), absolute(v), clamp(v, low, high)   as dsp::clamp, with its choice on ties
//   whereGreater(a, b, then, otherwise)     then where a > b, otherwise elsewhere
//   divideByConstant(x, c), timesRatio(x, n, d) = x n / d
//   tanh(v), saturatorSum(shaped, squared): sumInOrder of shaped[n] / squared[n]^saturatorExponent
//   load(lanes), store(lanes, v), loadBurn(states), storeBurn(b, states)   the lanes this value stands for
//   carriesOutputLane(), onOutputLanes(kept, updated)   which lanes take the head bump
template <typename L> struct PathStep
{
    using Vec = typename L::Vec;

    static constexpr int oversampling = burnOversampling;
    using SubSamples = Vec[oversampling];

    struct BurnLanes
    {
        Vec lastInput, lowpass, darkened, envelope;
    };

    NEWTLARK_PATH_STEP Vec saturatorSum(const SubSamples& shaped, const SubSamples& squared)
    {
        return L::saturatorSum(shaped, squared);
    }

    NEWTLARK_PATH_STEP Vec darkeningStep(Vec darkened, Vec sum, Vec coefficient)
    {
        const Vec average = L::divideByConstant(sum, (double)oversampling);
        return darkened + (average - darkened) * coefficient;
    }

    NEWTLARK_PATH_STEP_RARE void rememberSkipped(TapeEcho::BurnReplay& replay, const SubSamples& shaped,
                                                 const SubSamples& squared, L at)
    {
        auto& slotShaped = replay.shaped[(size_t)replay.next];
        auto& slotSquared = replay.squared[(size_t)replay.next];
        for (size_t n = 0; n < (size_t)oversampling; ++n)
        {
            at.store(slotShaped[n], shaped[n]);
            at.store(slotSquared[n], squared[n]);
        }
        replay.next = (replay.next + 1) % TapeEcho::BurnReplay::capacity;
        replay.skippedFrames = std::min(replay.skippedFrames + 1, TapeEcho::BurnReplay::capacity);
    }

    // Runs the darkening over the last skipped frames, oldest first, as without the skipping. At BURN 0 its
    // coefficient is exactly the bright one.
    NEWTLARK_PATH_STEP_RARE Vec replaySkipped(const TapeEcho& echo, TapeEcho::BurnReplay& replay, Vec darkened, L at)
    {
        constexpr int capacity = TapeEcho::BurnReplay::capacity;
        const int frames = std::min(replay.skippedFrames, replay.replayFrames);
        const Vec bright = L::splat(echo.burnBrightCoefficient);
        for (int i = frames; i >= 1; --i)
        {
            const auto slot = (size_t)((replay.next - i + capacity) % capacity);
            SubSamples shaped;
            SubSamples squared;
            for (size_t n = 0; n < (size_t)oversampling; ++n)
            {
                shaped[n] = at.load(replay.shaped[slot][n]);
                squared[n] = at.load(replay.squared[slot][n]);
            }
            darkened = darkeningStep(darkened, saturatorSum(shaped, squared), bright);
        }
        replay.skippedFrames = 0;
        return darkened;
    }

    // Tape saturation of one pass: burn 0..1 blends from a clean tanh to the oversampled tape model. The six
    // sub-samples' recursions run first; the saturator, which nothing recursive depends on, follows.
    NEWTLARK_PATH_STEP Vec tapeBurn(TapeEcho& echo, std::array<TapeEcho::BurnState, numLanes>& states, Vec x,
                                    double burn, L at)
    {
        TapeEcho::BurnReplay& replay = echo.burnReplay;
        BurnLanes b = at.template loadBurn<BurnLanes>(states);
        const bool burning = burn > 0.0;
        if constexpr (L::replaysSkippedSaturator)
            if (burning && replay.skippedFrames > 0)
                b.darkened = replaySkipped(echo, replay, b.darkened, at);

        const Vec drive = L::splat(1.0 + 1.5 * burn + 3.0 * (burn * burn));
        const Vec asymmetry = L::splat(0.055 * (burn * burn));
        const Vec attack = L::splat(echo.burnAttackCoefficient);
        const Vec release = L::splat(echo.burnReleaseCoefficient);
        const Vec lowpassCoefficient = L::splat(echo.burnLowpassCoefficient);
        const Vec zero = L::splat(0.0);
        const Vec one = L::splat(1.0);
        const Vec step = x - b.lastInput;

        // Six sub-samples on the straight line from the previous input to this one.
        SubSamples shaped;
        SubSamples squared;
        for (int n = 1; n <= oversampling; ++n)
        {
            const Vec s = b.lastInput + L::timesRatio(step, n, oversampling);
            const Vec level = L::absolute(s);

            const Vec r = L::whereGreater(level, b.envelope, attack, release);
            b.envelope = b.envelope + (level - b.envelope) * r;
            b.lowpass = b.lowpass + (s - b.lowpass) * lowpassCoefficient;

            // The louder the signal, the more of the top end is lost.
            const Vec loss = L::splat(0.04) + L::splat(0.1) * L::clamp(b.envelope, zero, one);
            const Vec u = s + (b.lowpass - s) * loss;
            const Vec v = u + asymmetry * (u * u);
            const Vec kv = drive * v;
            shaped[n - 1] = v;
            squared[n - 1] = one + kv * kv;
        }

        if (burning || !L::replaysSkippedSaturator)
        {
            // Loud, heavily burned passages darken toward 3 kHz; quiet or lightly burned ones stay near 17 kHz.
            const Vec loudness = L::clamp(L::divideByConstant(b.envelope - L::splat(0.06), 0.94), zero, one);
            const Vec darkening =
                L::splat(echo.burnBrightCoefficient) +
                L::splat(echo.burnDarkCoefficient - echo.burnBrightCoefficient) * L::splat(burn * burn) * loudness;
            b.darkened = darkeningStep(b.darkened, saturatorSum(shaped, squared), darkening);
        }
        else
        {
            rememberSkipped(replay, shaped, squared, at);
        }
        b.lastInput = x;
        at.storeBurn(b, states);

        const Vec clean = L::divideByConstant(L::tanh(x * L::splat(echo.burnDrive)), echo.burnDrive);
        if (burning)
            return clean + (b.darkened - clean) * L::splat(burn);
        return clean;
    }

    // One trapezoidal one-pole stage; returns its low-pass output.
    NEWTLARK_PATH_STEP Vec runStage(Lanes& state, Vec gain, Vec x, L at)
    {
        const Vec s = at.load(state);
        const Vec v = (x - s) * gain;
        const Vec low = s + v;
        at.store(state, low + v);
        return low;
    }

    NEWTLARK_PATH_STEP Vec highPass(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x, L at)
    {
        const Vec gain = L::splat(echo.hpGain);
        const Vec h1 = x - runStage(p.highPass1, gain, x, at);
        const Vec h2 = h1 - runStage(p.highPass2, gain, h1, at);
        if (dsp::exactlyEqual(echo.hpAmount, 0.0))
            return x;
        return x + (h2 - x) * L::splat(echo.hpAmount);
    }

    NEWTLARK_PATH_STEP Vec lowPass(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x, L at)
    {
        const Vec gain = L::splat(echo.lpGain);
        const Vec low1 = runStage(p.lowPass1, gain, x, at);
        const Vec low2 = runStage(p.lowPass2, gain, low1, at);
        if (dsp::exactlyEqual(echo.lpAmount, 0.0))
            return x;
        return x + (low2 - x) * L::splat(echo.lpAmount);
    }

    // Tone low-pass followed by a 30 Hz high-pass.
    NEWTLARK_PATH_STEP Vec tone(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x, L at)
    {
        Vec t1 = at.load(p.tone1);
        Vec t2 = at.load(p.tone2);
        t1 = t1 + (x - t1) * L::splat(echo.toneCoefficient);
        t2 = t2 + (t1 - t2) * L::splat(echo.coefficient30Hz);
        at.store(p.tone1, t1);
        at.store(p.tone2, t2);
        return t1 - t2;
    }

    // The head bump of the output lanes; a feedback lane passes x and its state stays 0.
    NEWTLARK_PATH_STEP Vec headBump(TapeEcho::PathLanes& p, const TapeEcho& echo, Vec x, L at)
    {
        if (!at.carriesOutputLane())
            return x;
        const Vec x1 = at.load(p.bumpX1);
        const Vec x2 = at.load(p.bumpX2);
        const Vec y1 = at.load(p.bumpY1);
        const Vec y2 = at.load(p.bumpY2);
        const Vec out = L::splat(echo.bumpB0) * x + L::splat(echo.bumpB1) * x1 + L::splat(echo.bumpB2) * x2 -
                        L::splat(echo.bumpA1) * y1 - L::splat(echo.bumpA2) * y2;
        at.store(p.bumpX2, L::onOutputLanes(x2, x1));
        at.store(p.bumpX1, L::onOutputLanes(x1, x));
        at.store(p.bumpY2, L::onOutputLanes(y2, y1));
        at.store(p.bumpY1, L::onOutputLanes(y1, out));
        return L::onOutputLanes(x, out);
    }

    // One sample of the lanes `at` stands for.
    NEWTLARK_PATH_STEP Vec step(TapeEcho& echo, Vec input, L at)
    {
        TapeEcho::PathLanes& p = echo.paths;
        Vec a = tapeBurn(echo, p.burn, input, echo.burnCurrent, at);
        a = tone(p, echo, a, at);
        a = headBump(p, echo, a, at);
        a = highPass(p, echo, a, at);
        return lowPass(p, echo, a, at);
    }
};
} // namespace
} // namespace warbler::kernels

#undef NEWTLARK_PATH_STEP
#undef NEWTLARK_PATH_STEP_RARE
