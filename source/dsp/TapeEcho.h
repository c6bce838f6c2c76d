#pragma once

#include "dsp/FilterCorners.h"
#include "dsp/Kernels.h"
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
// saturated by the tape burn, darkened with the delay time and band-limited; the repeats are then compressed (SQUISH),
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

    // The four paths written each sample (the feedback and output path of each channel) run side by side, one lane
    // each, so that a vector kernel can step all four at once.
    static constexpr int numPaths = kernels::numLanes;
    static constexpr int feedbackLane = 0; // + channel
    static constexpr int outputLane = 2;   // + channel

    struct PathLanes
    {
        std::array<BurnState, numPaths> burn {};
        kernels::Lanes tone1 {}; // tone low-pass
        kernels::Lanes tone2 {}; // 30 Hz high-pass memory
        // Trapezoidal one-pole stages, two in series for each 12 dB/octave filter.
        kernels::Lanes highPass1 {}, highPass2 {};
        kernels::Lanes lowPass1 {}, lowPass2 {};
        // Head bump, output lanes only: the feedback lanes stay 0.
        kernels::Lanes bumpX1 {}, bumpX2 {}, bumpY1 {}, bumpY2 {};
    };

    // The vector kernel leaves out the saturator while BURN is exactly 0, where only the clean path is heard. It
    // keeps the burn states' own recursions running and remembers the saturator's inputs, so that when BURN rises
    // the darkening state can be brought up to date by replaying the last frames: the darkening low-pass forgets
    // its past by a factor exp(-2 pi 17000 / fs) per sample, so after replayFrames frames what was skipped before
    // them is below 1e-12.
    struct BurnReplay
    {
        static constexpr int subSamples = 6;
        static constexpr int capacity = 128; // frames; replayFrames stays below it up to 384 kHz
        int replayFrames = 0;
        int skippedFrames = 0; // frames skipped since BURN was last above 0, counted up to capacity
        int next = 0;          // ring slot of the next skipped frame
        // Per frame and sub-sample: the shaped value v and the saturator's 1 + (kv)^2, one lane per path.
        std::array<std::array<kernels::Lanes, subSamples>, capacity> shaped {};
        std::array<std::array<kernels::Lanes, subSamples>, capacity> squared {};
    };

    struct MemoryBand
    {
        double lowPass = 0.0;  // 2200 Hz low-pass of the ghost
        double highPass = 0.0; // 30 Hz low-pass, subtracted for the band-pass
    };

    // Delay lines, left and right; both lines of a pair always have the same length.
    using LinePair = std::array<std::vector<double>, 2>;

    // The vector kernels take the four modulation sines of several frames at once: the phases of the coming frames
    // (advanced exactly as frame by frame) and their sines. next == frames means that all have been used.
    struct ModulationAhead
    {
        kernels::SineBatch phases {};
        kernels::SineBatch sines {};
        int next = kernels::sineBatchFrames;
    };

    // The vector kernels band-pass MEMORY's ghosts a batch of frames ahead: they are the oldest samples of the main
    // lines, which no write reaches before they are used. Their tanh is taken for the whole batch in as few calls
    // as the vector width allows, once MEMORY is heard. next == frames means that all have been used.
    struct GhostsAhead
    {
        kernels::GhostBatch driven {}; // ghostDrive * band
        kernels::GhostBatch shaped {}; // tanh of driven, once shapedReady
        bool shapedReady = false;
        int next = kernels::ghostBatchFrames;
    };

    // ---- Controls: written by the processor between blocks, read by the engine.
    double delayTarget = 0.3;
    bool synced = false;
    double echoTarget = 0.0;
    double mixTarget = 0.3;
    double pingPongTarget = 0.0;
    double memoryTarget = 0.0;
    double burnTarget = 0.0;
    int glideMode = 0;
    double glideDepth = 1.0;
    double hpFrequency = lowestFilterFrequency;
    double lpFrequency = highestFilterFrequency;
    double hpLogFrequency = std::log(lowestFilterFrequency);
    double lpLogFrequency = std::log(highestFilterFrequency);
    double widthTarget = 0.5;
    int squishMode = 0;

    // ---- Coefficients: filled by prepareTapeEcho for the sample rate, constant while audio runs.
    double sampleRate = 44100.0;
    // The routine that steps the inner loops, chosen from what the CPU runs.
    Kernel kernel = Kernel::scalar;
    double coefficient40ms = 0.0;
    double coefficient350ms = 0.0;
    double coefficient30Hz = 0.0;
    double coefficient2200Hz = 0.0;
    // The tape burn's (and burnReplay.replayFrames, kept with the replay it bounds).
    double burnLowpassCoefficient = 0.0;
    double burnAttackCoefficient = 0.0;
    double burnReleaseCoefficient = 0.0;
    double burnBrightCoefficient = 0.0;
    double burnDarkCoefficient = 0.0;
    // FILTER's corner smoothing.
    double filterCoefficient = 0.0;
    double filterSampleRate = 44100.0;
    double widthCoefficient = 0.0;

    // ---- Running state: reset by prepareTapeEcho, advanced sample by sample.
    LinePair mainLines;
    LinePair feedbackLines;
    unsigned mainWriteIndex = 0;
    unsigned feedbackWriteIndex = 0;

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
    double widthCurrent = 0.5;

    // Tone, refreshed from the delay time every 32 samples (and by prepareTapeEcho for the delay target).
    unsigned toneCounter = 0;
    double toneCutoff = 14000.0;
    double toneCoefficient = 0.0;
    double bumpFrequency = 70.0;
    double bumpB0 = 1.0, bumpB1 = 0.0, bumpB2 = 0.0, bumpA1 = 0.0, bumpA2 = 0.0;
    double wowDepth = 1.0;
    double burnDrive = 0.4;

    // FILTER: smoothed log corners, bypass crossfades and the stage gains refreshed every 32 samples.
    double hpLogCurrent = std::log(20.0);
    double lpLogCurrent = std::log(20000.0);
    double hpAmount = 0.0;
    double lpAmount = 0.0;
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
    ModulationAhead modulationAhead;

    GhostsAhead ghostsAhead;
    std::array<MemoryBand, 2> memoryBands {};
    PathLanes paths;
    BurnReplay burnReplay;

    // The stages with coefficients and state of their own, prepared with the engine.
    Squish squish;
    WidthEnhancer widthEnhancer;
    PitchGlide glide;

    StereoSample process(float inL, float inR);
};

// Sizes and resets the engine for a host sample rate (clamped to 8000..384000 Hz) and snaps every smoothed value to
// its target, so playback starts without ramps. The only place that allocates engine memory. The kernel is the
// fastest this CPU runs unless the plain one is asked for.
void prepareTapeEcho(TapeEcho& echo, double hostSampleRate, KernelRequest request = KernelRequest::fastest);

// Puts the delay at `delayTarget` at once, as preparation does: no crossfade running, no glide, and the tone of that
// time. For a target that only becomes known after preparation (the host's tempo is read by the first block), while
// no sample has been processed since; the engine then runs exactly as if it had been prepared with that target.
void settleDelayAtTarget(TapeEcho& echo);

// Darker repeats, a lower and broader head bump, deeper wow and a harder clean drive for longer delays.
void refreshTone(TapeEcho& echo, double delaySeconds);

// Gain G = g / (1 + g), g = tan(pi f / fs), of one trapezoidal filter stage; f is held below 0.45 fs.
double filterStageGain(double frequency, double fs);

// Engine sample rate for a host rate: 8000..384000 Hz, 8000 for anything that is not a number.
double engineSampleRate(double hostSampleRate);

// Loop gain for a REPEATS value 0..1; above 0.95 it exceeds unity so full REPEATS self-oscillates.
double feedbackGain(double echo);
} // namespace warbler
