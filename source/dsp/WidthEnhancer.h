#pragma once

#include "dsp/Kernels.h"

#include <array>

namespace warbler
{
// Single-precision stereo widener for WIDTH above 50 %: per-band side boost, side harmonics, a modulated micro-delay
// of the side highs, an allpass phase shift of the side mids and a synthetic side made from the mid through
// modulated allpass chains. A correlation meter on its own output backs the effect off before mono compatibility
// suffers; transient and side/mid detectors keep the synthetic side out of attacks and already-wide material.
struct WidthEnhancer
{
    static constexpr unsigned ringSize = 32;
    // The six modulated allpass chains run side by side, stage by stage, in eight lanes (two unused) so that the
    // compiler can step them with vector instructions.
    static constexpr int chainLanes = kernels::widthChains;
    static constexpr int chainStages = kernels::widthChainStages;
    // State 0 is the side phase stage; state 1 + stage * chainLanes + chain belongs to one chain's stage.
    static constexpr int numAllpassStates = 1 + chainStages * chainLanes;

    float sampleRate = 44100.0f;
    // The scalar kernel calls the float maths functions sample by sample; the vector kernels compute the two slow
    // oscillators a batch ahead and step the allpass chains in one vector.
    Kernel kernel = Kernel::scalar;

    // Low-passes and envelope followers that take the same sample's input side by side are kept in lanes, so that
    // the vector kernels step each group in one vector, with the scalar arithmetic in every lane (the same bits).
    // Each coefficient k comes with its complement 1 - k.
    using Lanes4 = std::array<float, 4>;
    using Lanes8 = std::array<float, 8>;
    struct OnePoles
    {
        Lanes4 pole {}, complement {};
    };
    struct Followers
    {
        Lanes8 attack {}, release {}, attackComplement {}, releaseComplement {};
    };
    // Lanes of the followers on the mid and side of a sample; the other three lanes are unused.
    enum Follower
    {
        levelFollower,     // on 0.65 |mid| + 0.35 |side|
        midPowerFollower,  // on mid^2
        sidePowerFollower, // on side^2
        fastMidFollower,   // on |mid|
        slowMidFollower,   // on |mid|
    };

    // Coefficients: poles exp(-2 pi f / fs) and time memories exp(-1 / (tau fs)).
    float amountCoefficient = 0.0f;
    OnePoles sideBandPoles; // 120, 350, 2000 and 8000 Hz
    Followers followerMemories;
    float dcPole = 0.0f;
    float powerAttack = 0.0f, powerRelease = 0.0f;
    float pole180 = 0.0f;
    OnePoles midBandPoles; // 750, 3200 and 9000 Hz; the fourth lane is unused
    float synthAttack = 0.0f, synthRelease = 0.0f;
    float correlationMemory = 0.0f;
    float safetyRise = 0.0f, safetyFall = 0.0f;

    float amount = 0.0f;
    Lanes4 sideBands {}; // the side low-passed at 120, 350, 2000 and 8000 Hz
    Lanes8 followers {}; // see Follower
    float dcPreviousInput = 0.0f, dcPreviousOutput = 0.0f;
    float microDelayPhase = 0.0f;
    std::array<float, ringSize> ring1 {};
    std::array<float, ringSize> ring2 {};
    unsigned ringWrite1 = 0, ringWrite2 = 0;
    float midHighPass1 = 0.0f, midHighPass2 = 0.0f;
    Lanes4 midBands {}; // the mid above 180 Hz low-passed at 750, 3200 and 9000 Hz
    float allpassPhase = 0.0f;
    std::array<float, numAllpassStates> allpassStates {};
    float midHighPower = 0.0f, synthPower = 0.0f;
    float outputPowerL = 1e-9f, outputPowerR = 1e-9f, crossPower = 0.0f;
    float correlation = 1.0f;
    float safety = 1.0f;

    // The vector kernels' oscillator values for the coming samples: the phases exactly as the sample-by-sample
    // updates give them, and their sines and cosine. next == widthBatch means that all have been used.
    struct ModulationAhead
    {
        kernels::WidthBatch microDelayPhase {}, allpassPhase {};
        kernels::WidthBatch microDelayLfo {}, allpassSin {}, allpassCos {};
        int next = kernels::widthBatch;
    };
    ModulationAhead ahead;

    // Coefficients for a sample rate and the state for the current width (0..1).
    void prepare(double engineSampleRate, double width, Kernel kernelToUse = Kernel::scalar);

    // Enhanced side signal for one wet pair; amount is 2 * width - 1.
    double enhance(float wetL, float wetR, double amountTarget);

    struct Modulation
    {
        float microDelayLfo, allpassSin, allpassCos;
    };
    // Advances both oscillator phases by one sample.
    template <bool vectorMaths> Modulation nextModulation();

    // enhance with the scalar kernel's maths or the vector kernels' (see WidthEnhancer.cpp).
    template <bool vectorMaths> double enhanceWith(float wetL, float wetR, double amountTarget);
};
} // namespace warbler
