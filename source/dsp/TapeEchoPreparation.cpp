/*
 * Brings a TapeEcho into a defined start state for a host sample rate. Preparation picks the
 * kernel and the limited rate first, because the line lengths and coefficients that follow are
 * computed from the stored rate. It then empties the delay lines, rewinds the running state and
 * puts the smoothed controls straight on their targets. Targets, filter frequencies and the squish
 * mode are read here, not set, so they must hold their intended values beforehand.
 */
#include "dsp/DspMath.h"
#include "dsp/FilterCorners.h"
#include "dsp/TapeEcho.h"

#include <cmath>

namespace warbler
{
namespace
{
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;
constexpr double mainLineSeconds = 6.0;
constexpr double feedbackLineSeconds = 3.02;
constexpr unsigned feedbackLineGuard = 4;
constexpr std::uint32_t noiseSeed = 1413566533u;

// Frames after which the darkening low-pass (at BURN 0 it runs at 17 kHz) has forgotten a difference of up to
// burnReplaySpan in its state to below 1e-12: the difference shrinks by exp(-2 pi 17000 / fs) per sample.
constexpr double burnReplayAccuracy = 1e-12;
constexpr double burnReplaySpan = 20.0; // twice the largest darkened level the saturator gives in the loop

int burnReplayFrames(double fs)
{
    const double decayPerSample = dsp::twoPi * 17000.0 / fs;
    // Solves span * exp(-decay * n) <= accuracy for n, rounded up. At 48 kHz the decay is about
    // 2.225 per sample and ln(2e13) about 30.63, giving 14 frames; higher rates need more.
    const double frames = std::ceil(std::log(burnReplaySpan / burnReplayAccuracy) / decayPerSample);
    return std::min((int)frames, TapeEcho::BurnReplay::capacity);
}

void resetLines(TapeEcho& echo)
{
    const double fs = echo.sampleRate;
    const auto mainLength = (size_t)std::ceil(fs * mainLineSeconds);
    const auto feedbackLength = (size_t)std::ceil(fs * feedbackLineSeconds) + feedbackLineGuard;

    // Assigning sets the length and clears old audio in one step. At 48 kHz each main line gets
    // 288000 samples.
    for (auto& line : echo.mainLines)
        line.assign(mainLength, 0.0);
    for (auto& line : echo.feedbackLines)
        line.assign(feedbackLength, 0.0);
}

void resetRunningState(TapeEcho& echo)
{
    echo.driftCountdown = 0;
    // Both write positions restart at 0, so an index from a longer line at a higher rate cannot
    // survive.
    echo.mainWriteIndex = 0;
    echo.feedbackWriteIndex = 0;
    echo.toneCounter = 0;
    echo.memoryBands = {};
    echo.paths = TapeEcho::PathLanes {};
    echo.burnReplay.skippedFrames = 0;
    echo.burnReplay.next = 0;
    echo.wowPhase = 0.0;
    echo.flutterPhase = 0.0;
    echo.fastFlutterPhase = 0.0;
    echo.modulationAhead = {};
    echo.ghostsAhead = {};
    echo.driftTarget = 0.0;
    echo.driftCurrent = 0.0;
    // The fixed seed restarts the noise generator from the same state on each preparation.
    echo.noiseState = noiseSeed;
}

void snapControls(TapeEcho& echo)
{
    settleDelayAtTarget(echo);

    echo.echoCurrent = echo.echoTarget;
    echo.mixCurrent = echo.mixTarget;
    echo.memoryCurrent = echo.memoryTarget;
    echo.pingPongCurrent = echo.pingPongTarget;
    echo.burnCurrent = echo.burnTarget;
}

void computeCoefficients(TapeEcho& echo)
{
    const double fs = echo.sampleRate;
    echo.coefficient40ms = dsp::timeCoefficient(0.04, fs);
    echo.coefficient350ms = dsp::timeCoefficient(0.35, fs);
    echo.coefficient30Hz = dsp::frequencyCoefficient(30.0, fs);
    echo.coefficient2200Hz = dsp::frequencyCoefficient(2200.0, fs);

    // The burn low-pass runs on the six-times oversampled signal.
    echo.burnLowpassCoefficient = dsp::frequencyCoefficient(1800.0, 6.0 * fs);
    // Computed for the plain engine rate, unlike the oversampled low-pass above.
    echo.burnAttackCoefficient = dsp::timeCoefficient(0.004, fs);
    echo.burnReleaseCoefficient = dsp::timeCoefficient(0.08, fs);
    // burnReplayFrames assumes this same 17 kHz corner; change both together.
    echo.burnBrightCoefficient = dsp::frequencyCoefficient(17000.0, fs);
    echo.burnDarkCoefficient = dsp::frequencyCoefficient(3000.0, fs);
    echo.burnReplay.replayFrames = burnReplayFrames(fs);
}

void prepareFilter(TapeEcho& echo)
{
    echo.filterSampleRate = echo.sampleRate;
    echo.filterCoefficient = dsp::timeCoefficient(0.025, echo.sampleRate);
    echo.filterCounter = 0;
    // The corners are held as logarithms, so both frequencies must be above zero.
    echo.hpLogCurrent = std::log(echo.hpFrequency);
    echo.lpLogCurrent = std::log(echo.lpFrequency);
    echo.hpAmount = highPassEngaged(echo.hpFrequency) ? 1.0 : 0.0;
    echo.lpAmount = lowPassEngaged(echo.lpFrequency) ? 1.0 : 0.0;
    echo.hpGain = filterStageGain(std::exp(echo.hpLogCurrent), echo.filterSampleRate);
    echo.lpGain = filterStageGain(std::exp(echo.lpLogCurrent), echo.filterSampleRate);
}
} // namespace

void settleDelayAtTarget(TapeEcho& echo)
{
    echo.delayCurrent = echo.delayTarget;
    // Equal fade ends with the position at 1 leave no crossfade between two delays pending.
    echo.fadeFrom = echo.delayTarget;
    echo.fadeTo = echo.delayTarget;
    echo.fadePosition = 1.0;
    refreshTone(echo, echo.delayTarget);
}

double engineSampleRate(double hostSampleRate)
{
    // Clamping cannot be relied on to bound a NaN, so it is caught first. Infinity also gives 8000
    // here, whereas a finite 1e6 is clamped to 384000.
    if (!std::isfinite(hostSampleRate))
        return minSampleRate;
    return dsp::clamp(hostSampleRate, minSampleRate, maxSampleRate);
}

void prepareTapeEcho(TapeEcho& echo, double hostSampleRate, KernelRequest request)
{
    echo.kernel = selectKernel(request);
    echo.sampleRate = engineSampleRate(hostSampleRate);
    resetLines(echo);
    resetRunningState(echo);
    snapControls(echo);
    computeCoefficients(echo);
    prepareFilter(echo);

    echo.widthCurrent = echo.widthTarget;
    echo.widthCoefficient = dsp::timeCoefficient(0.03, echo.sampleRate);
    // The enhancer starts its amount from this width as 2 * width - 1, limited to 0..1: 0.75 gives
    // 0.5, and 0.5 or less gives 0.
    echo.widthEnhancer.prepare(echo.sampleRate, echo.widthCurrent, echo.kernel);

    echo.squish.prepare(echo.sampleRate, echo.squishMode);
    echo.glide.prepare(echo.sampleRate);
}
} // namespace warbler
