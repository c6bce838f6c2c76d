#pragma once

#include "dsp/PitchGlide.h"
#include "dsp/Squish.h"
#include "dsp/WidthEnhancer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace warbler
{
// The stereo tape echo, stepped once per sample. A short feedback line pair recirculates the repeats; a long main
// line pair holds what is heard (read with pitch glide) and, six seconds back, the MEMORY ghost. Every pass is
// saturated by tapeBurn, darkened with the delay time and band-limited; the repeats are then compressed (SQUISH),
// set in width and mixed with the dry input.
//
// The processor writes the control fields between blocks and prepares the engine with prepareTapeEcho.
struct TapeEcho
{
    struct BurnState
    {
        double lastInput = 0.0;
        double lowpass = 0.0;
        double darkened = 0.0;
        double envelope = 0.0;
    };

    struct StereoSample
    {
        float left;
        float right;
    };

    // One-pole trapezoidal stage; two in series make each 12 dB/octave filter.
    struct FilterStage
    {
        double state = 0.0;
    };

    struct HeadBumpState
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    struct PathState
    {
        double tone1 = 0.0; // tone low-pass
        double tone2 = 0.0; // 30 Hz high-pass memory
        std::array<FilterStage, 2> highPass {};
        std::array<FilterStage, 2> lowPass {};
        BurnState burn;
    };

    struct ChannelState
    {
        double memoryBand1 = 0.0; // 2200 Hz low-pass of the ghost
        double memoryBand2 = 0.0; // 30 Hz low-pass, subtracted for the band-pass
        PathState feedbackPath;
        PathState outputPath;
        HeadBumpState headBump; // output path only
    };

    // Delay lines.
    std::array<std::vector<double>, 2> mainLines;
    std::array<std::vector<double>, 2> feedbackLines;
    unsigned mainWriteIndex = 0;
    unsigned feedbackWriteIndex = 0;

    double sampleRate = 44100.0;

    // Control fields, written by the processor once per block.
    double delayTarget = 0.3;
    bool synced = false;
    double echoTarget = 0.0;
    double mixTarget = 0.3;
    double pingPongTarget = 0.0;
    double memoryTarget = 0.0;
    double burnTarget = 0.0;
    int glideMode = 0;
    double glideDepth = 1.0;
    double hpFrequency = 20.0;
    double lpFrequency = 20000.0;
    double hpLogFrequency = std::log(20.0);
    double lpLogFrequency = std::log(20000.0);
    double widthTarget = 0.5;
    int squishMode = 0;

    // Delay time: free-mode glide and sync-mode crossfade.
    double delayCurrent = 0.3;
    double fadeFrom = 0.3;
    double fadeTo = 0.3;
    double fadePosition = 1.0;

    // Smoothed controls.
    double echoCurrent = 0.0;
    double mixCurrent = 0.3;
    double pingPongCurrent = 0.0;
    double memoryCurrent = 0.0;
    double burnCurrent = 0.0;
    double coefficient40ms = 0.0;
    double coefficient350ms = 0.0;

    // Tone, refreshed from the delay time every 32 samples.
    unsigned toneCounter = 0;
    double toneCutoff = 14000.0;
    double toneCoefficient = 0.0;
    double bumpFrequency = 70.0;
    double bumpB0 = 1.0, bumpB1 = 0.0, bumpB2 = 0.0, bumpA1 = 0.0, bumpA2 = 0.0;
    double wowDepth = 1.0;
    double burnDrive = 0.4;
    double coefficient30Hz = 0.0;
    double coefficient2200Hz = 0.0;

    // tapeBurn constants.
    double burnLowpassCoefficient = 0.0;
    double burnAttackCoefficient = 0.0;
    double burnReleaseCoefficient = 0.0;
    double burnBrightCoefficient = 0.0;
    double burnDarkCoefficient = 0.0;

    // FILTER: smoothed log corners and bypass crossfades.
    double hpLogCurrent = std::log(20.0);
    double lpLogCurrent = std::log(20000.0);
    double filterCoefficient = 0.0;
    double hpAmount = 0.0;
    double lpAmount = 0.0;
    double filterSampleRate = 44100.0;
    unsigned filterCounter = 0;
    double hpGain = 0.0;
    double lpGain = 0.0;

    // Wow, flutter and slow random drift.
    double wowPhase = 0.0;
    double flutterPhase = 0.0;
    double fastFlutterPhase = 0.0;
    double driftTarget = 0.0;
    double driftCurrent = 0.0;
    int driftCountdown = 0;
    std::uint32_t noiseState = 1;

    std::array<ChannelState, 2> channels {};

    Squish squish;

    double widthCurrent = 0.5;
    double widthCoefficient = 0.0;
    WidthEnhancer widthEnhancer;

    PitchGlide glide;

    StereoSample process(float inL, float inR);

    // Tape saturation of one pass; burn 0..1 blends from a clean tanh to the oversampled tape model.
    double tapeBurn(double x, BurnState& state, double burn);
};

// Sizes and resets the engine for a host sample rate (clamped to 8000..384000 Hz) and snaps every smoothed value to
// its target, so playback starts without ramps. The only place that allocates engine memory.
void prepareTapeEcho(TapeEcho& echo, double hostSampleRate);

// Darker repeats, a lower and broader head bump, deeper wow and a harder clean drive for longer delays.
void refreshTone(TapeEcho& echo, double delaySeconds);

// Gain G = g / (1 + g), g = tan(pi f / fs), of one trapezoidal filter stage; f is held below 0.45 fs.
double filterStageGain(double frequency, double fs);

// Engine sample rate for a host rate: 8000..384000 Hz, 8000 for anything that is not a number.
double engineSampleRate(double hostSampleRate);

// Loop gain for a REPEATS value 0..1; above 0.95 it exceeds unity so full REPEATS self-oscillates.
double feedbackGain(double echo);
} // namespace warbler
