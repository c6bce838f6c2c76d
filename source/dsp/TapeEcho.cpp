#include "dsp/TapeEcho.h"

#include "dsp/DspMath.h"
#include "dsp/FilterCorners.h"
#include "dsp/KernelEntryPoints.h"

#include <cmath>
#include <cstdint>

namespace warbler
{
namespace
{
constexpr double crossfadeSeconds = 0.04;
constexpr double delayChangeThreshold = 1e-9;
constexpr double mixSnap = 1e-9;
constexpr double controlSnap = 1e-12;
constexpr double amountSnap = 1e-9;
constexpr double widthSnap = 1e-9;
constexpr unsigned refreshInterval = 32;
constexpr double minReadDelay = 3.0;

constexpr double wowHz = 0.47;
constexpr double flutterHz = 7.3;
constexpr double fastFlutterHz = 17.1;
constexpr double driftHoldSeconds = 0.73;

// Squared loop gain above which the feedback limiter starts to act (0.999^2).
constexpr double unityLoopGainSquared = 0.998001;
constexpr double memoryGhostLevel = 0.62;
constexpr double ghostDrive = 0.6;

constexpr double softClipThreshold = 0.85;
constexpr double softClipRange = 0.1;
constexpr double softClipEchoStart = 0.95;
constexpr double softClipEchoSpan = 0.05;

// Where and how the lines are read this sample.
struct ReadPosition
{
    bool crossfade;
    double modulation; // m: relative delay modulation
    double freeDelay;  // D: modulated delay in samples (free case)
    double fadeWeight; // smoothstep of the crossfade position
    bool fadeRunning;  // a second tap at fadeFrom is needed
};

// A left and a right tap; both lines of a pair have the same length, so they share the read position.
struct TapPair
{
    double left;
    double right;
};

NEWTLARK_ALWAYS_INLINE double catmullRom(const std::vector<double>& line, size_t before, size_t i, size_t after,
                                         size_t afterNext, double t)
{
    const double xm1 = line[before];
    const double x0 = line[i];
    const double x1 = line[after];
    const double x2 = line[afterNext];
    return x0 +
           0.5 * t * ((x1 - xm1) + t * ((2.0 * xm1 - 5.0 * x0 + 4.0 * x1 - x2) + t * (3.0 * (x0 - x1) + x2 - xm1)));
}

TapPair tapAt(const TapeEcho::LinePair& lines, unsigned writeIndex, double delay)
{
    const auto size = lines[0].size();
    double position = (double)writeIndex - delay;
    if (position < 0.0)
        position += (double)size;

    // position is never negative here; the signed conversion is a single instruction, the unsigned one is not.
    const auto whole = (size_t)(std::int64_t)position;
    const double t = position - (double)whole;
    // position is below size except when adding size to a tiny negative value rounds up to it.
    const size_t i = whole < size ? whole : whole - size;
    const size_t before = i == 0 ? size - 1 : i - 1;
    const size_t after = i + 1 < size ? i + 1 : i + 1 - size;
    const size_t afterNext = i + 2 < size ? i + 2 : i + 2 - size;
    return { catmullRom(lines[0], before, i, after, afterNext, t),
             catmullRom(lines[1], before, i, after, afterNext, t) };
}

TapPair readTap(const TapeEcho& echo, const TapeEcho::LinePair& lines, unsigned writeIndex, const ReadPosition& read,
                double extra)
{
    const double maxDelay = (double)lines[0].size() - minReadDelay;
    const double fs = echo.sampleRate;

    if (!read.crossfade)
        return tapAt(lines, writeIndex, dsp::clamp(read.freeDelay + extra, minReadDelay, maxDelay));

    const double delayA = dsp::clamp(echo.fadeTo * fs * (1.0 + read.modulation) + extra, minReadDelay, maxDelay);
    const TapPair tapA = tapAt(lines, writeIndex, delayA);
    if (!read.fadeRunning)
        return tapA;

    const double delayB = dsp::clamp(echo.fadeFrom * fs * (1.0 + read.modulation) + extra, minReadDelay, maxDelay);
    const TapPair tapB = tapAt(lines, writeIndex, delayB);
    const double w = read.fadeWeight;
    return { tapA.left * w + tapB.left * (1.0 - w), tapA.right * w + tapB.right * (1.0 - w) };
}

// Free mode glides the delay toward its target (a tape-speed bend); sync mode crossfades old and new time instead.
void updateDelayTime(TapeEcho& echo)
{
    double base;
    if (!echo.synced && echo.fadePosition >= 1.0)
    {
        echo.fadeFrom = echo.delayCurrent;
        echo.fadeTo = echo.delayCurrent;
        base = echo.delayCurrent;
    }
    else
    {
        if (echo.fadePosition >= 1.0 && std::abs(echo.delayTarget - echo.fadeTo) > delayChangeThreshold)
        {
            echo.fadeFrom = echo.fadeTo;
            echo.fadeTo = echo.delayTarget;
            echo.fadePosition = 0.0;
        }
        const double old = echo.fadePosition;
        echo.fadePosition = std::min(1.0, old + 1.0 / (crossfadeSeconds * echo.sampleRate));
        base = (old < 1.0 && !echo.synced && echo.fadePosition >= 1.0) ? echo.fadeTo : echo.delayCurrent;
    }
    echo.delayCurrent = base + (echo.delayTarget - base) * echo.coefficient40ms;
}

// A value that has reached its target stays there (the update would give the target again), so the update is left
// out for it; most controls sit at their targets most of the time.
void smoothToward(double& current, double target, double coefficient, double snap)
{
    if (dsp::exactlyEqual(current, target))
    {
        current = target;
        return;
    }
    current += (target - current) * coefficient;
    if (std::abs(target - current) < snap)
        current = target;
}

void smoothControls(TapeEcho& echo)
{
    const double c = echo.coefficient40ms;
    smoothToward(echo.echoCurrent, echo.echoTarget, c, controlSnap);
    smoothToward(echo.mixCurrent, echo.mixTarget, c, mixSnap);
    smoothToward(echo.memoryCurrent, echo.memoryTarget, c, controlSnap);
    if (!dsp::exactlyEqual(echo.pingPongCurrent, echo.pingPongTarget))
        echo.pingPongCurrent += (echo.pingPongTarget - echo.pingPongCurrent) * c;
    smoothToward(echo.burnCurrent, echo.burnTarget, c, controlSnap);
}

void smoothAmount(double& amount, bool engaged, double coefficient)
{
    const double target = engaged ? 1.0 : 0.0;
    if (dsp::exactlyEqual(amount, target))
        return;
    amount += (target - amount) * coefficient;
    if (amount < amountSnap)
        amount = 0.0;
}

// A thumb at its end stop fades that filter out completely.
void updateFilters(TapeEcho& echo)
{
    const double c = echo.filterCoefficient;
    if (!dsp::exactlyEqual(echo.hpLogCurrent, echo.hpLogFrequency))
        echo.hpLogCurrent += (echo.hpLogFrequency - echo.hpLogCurrent) * c;
    if (!dsp::exactlyEqual(echo.lpLogCurrent, echo.lpLogFrequency))
        echo.lpLogCurrent += (echo.lpLogFrequency - echo.lpLogCurrent) * c;
    smoothAmount(echo.hpAmount, highPassEngaged(echo.hpFrequency), c);
    smoothAmount(echo.lpAmount, lowPassEngaged(echo.lpFrequency), c);

    if (echo.filterCounter++ % refreshInterval == 0)
    {
        echo.hpGain = filterStageGain(std::exp(echo.hpLogCurrent), echo.filterSampleRate);
        echo.lpGain = filterStageGain(std::exp(echo.lpLogCurrent), echo.filterSampleRate);
    }
}

void advancePhase(double& phase, double hz, double fs)
{
    phase += dsp::twoPi * hz / fs;
    if (phase >= dsp::twoPi)
        phase -= dsp::twoPi;
}

std::uint32_t xorshift(std::uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The sines of wow (and its second harmonic), flutter and fast flutter. Advances their phases by one frame.
const kernels::Lanes& modulationSines(TapeEcho& echo)
{
    const double fs = echo.sampleRate;
    auto advance = [&echo, fs]
    {
        advancePhase(echo.wowPhase, wowHz, fs);
        advancePhase(echo.flutterPhase, flutterHz, fs);
        advancePhase(echo.fastFlutterPhase, fastFlutterHz, fs);
        return kernels::Lanes { echo.wowPhase, 2.0 * echo.wowPhase, echo.flutterPhase, echo.fastFlutterPhase };
    };
    TapeEcho::ModulationAhead& ahead = echo.modulationAhead;
    if (echo.kernel == Kernel::scalar)
    {
        kernels::sinesScalar(advance(), ahead.sines[0]);
        return ahead.sines[0];
    }

    // The vector kernels work a batch of frames ahead: the phases run on as frame by frame, the sines come in as
    // few calls as the vector width allows.
    if (ahead.next == kernels::sineBatchFrames)
    {
        const double wow = echo.wowPhase, flutter = echo.flutterPhase, fastFlutter = echo.fastFlutterPhase;
        for (auto& phases : ahead.phases)
            phases = advance();
        echo.wowPhase = wow;
        echo.flutterPhase = flutter;
        echo.fastFlutterPhase = fastFlutter;
        kernels::sineBatch(echo.kernel, ahead.phases, ahead.sines);
        ahead.next = 0;
    }
    const auto n = (size_t)ahead.next++;
    echo.wowPhase = ahead.phases[n][0];
    echo.flutterPhase = ahead.phases[n][2];
    echo.fastFlutterPhase = ahead.phases[n][3];
    return ahead.sines[n];
}

// Wow, flutter and a slow random drift, as a relative change of the delay time.
double nextModulation(TapeEcho& echo)
{
    const double fs = echo.sampleRate;

    if (echo.driftCountdown-- <= 0)
    {
        echo.noiseState = xorshift(echo.noiseState);
        echo.driftTarget = 2.0 * (double)echo.noiseState / 4294967295.0 - 1.0;
        echo.driftCountdown = (int)(driftHoldSeconds * fs);
    }
    echo.driftCurrent += (echo.driftTarget - echo.driftCurrent) * echo.coefficient350ms;

    const kernels::Lanes& s = modulationSines(echo);

    return (0.00065 * s[0] + 0.00018 * s[1] + 0.000035 * s[2] + 0.000012 * s[3] + 0.00032 * echo.driftCurrent) *
           echo.wowDepth;
}

// Shared per-sample values of the write stage.
struct WriteContext
{
    double gain;    // loop gain g
    double excess;  // k, excess of g^2 over unity
    double feed[2]; // dry input entering each line
    double feedbackTap[2];
    double memoryGain;
    double pingPong;
};

// The MEMORY ghost of one channel at a main line index, band-passed to about 30..2200 Hz, times the drive of its tanh.
double drivenGhost(TapeEcho& echo, size_t ch, unsigned index)
{
    TapeEcho::MemoryBand& memory = echo.memoryBands[ch];
    const double ghost = echo.mainLines[ch][index];
    memory.lowPass += (ghost - memory.lowPass) * echo.coefficient2200Hz;
    memory.highPass += (memory.lowPass - memory.highPass) * echo.coefficient30Hz;
    return ghostDrive * (memory.lowPass - memory.highPass);
}

// The saturated ghosts of both channels, tanh(ghostDrive * band), for this frame; the ghost is the oldest sample of
// the main line, read before this frame overwrites it. With the gain exactly 0 the tanh is not needed (the band-pass
// still runs).
kernels::Pair shapedGhosts(TapeEcho& echo, bool needed)
{
    if (echo.kernel == Kernel::scalar)
    {
        const kernels::Pair driven { drivenGhost(echo, 0, echo.mainWriteIndex),
                                     drivenGhost(echo, 1, echo.mainWriteIndex) };
        kernels::Pair shaped {};
        if (needed)
            kernels::tanhsScalar(driven, shaped);
        return shaped;
    }

    TapeEcho::GhostsAhead& ahead = echo.ghostsAhead;
    if (ahead.next == kernels::ghostBatchFrames)
    {
        const size_t length = echo.mainLines[0].size();
        unsigned index = echo.mainWriteIndex;
        for (size_t n = 0; n < (size_t)kernels::ghostBatchFrames; ++n)
        {
            ahead.driven[2 * n] = drivenGhost(echo, 0, index);
            ahead.driven[2 * n + 1] = drivenGhost(echo, 1, index);
            if (++index >= length)
                index = 0;
        }
        ahead.shapedReady = false;
        ahead.next = 0;
    }
    const auto n = (size_t)ahead.next++;
    if (needed && !ahead.shapedReady)
    {
        kernels::tanhBatch(echo.kernel, ahead.driven, ahead.shaped);
        ahead.shapedReady = true;
    }
    return { ahead.shaped[2 * n], ahead.shaped[2 * n + 1] };
}

// The inputs of the feedback and output path of one channel, without the MEMORY ghost.
void pathInputs(const WriteContext& w, int ch, kernels::Lanes& input)
{
    const int other = 1 - ch;
    // Ping-pong crosses the feedback between channels; above unity loop gain, large signals are squashed.
    const double f = (1.0 - w.pingPong) * w.feedbackTap[ch] + w.pingPong * w.feedbackTap[other];
    // Below unity loop gain the limiter's divisor is exactly 1.
    const double limited =
        dsp::exactlyEqual(w.excess, 0.0) ? w.gain * f : w.gain * f / std::sqrt(1.0 + 16.0 * w.excess * (f * f));
    const double y = limited + w.feed[ch];

    input[(size_t)(TapeEcho::feedbackLane + ch)] = y;
    input[(size_t)(TapeEcho::outputLane + ch)] = y;
}

// Adds the saturated MEMORY ghost of both channels to their output path inputs. At MEMORY 0 the ghost term is an
// exact zero, so its tanh is left out.
void addGhosts(TapeEcho& echo, const WriteContext& w, kernels::Lanes& input)
{
    const bool heard = !dsp::exactlyEqual(w.memoryGain, 0.0);
    const kernels::Pair shaped = shapedGhosts(echo, heard);
    if (!heard)
        return;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        double& y = input[TapeEcho::outputLane + ch];
        y = shaped[ch] / ghostDrive * w.memoryGain + y;
    }
}

// Feeds both channels through their feedback and output paths and writes the results into the lines.
void writeLines(TapeEcho& echo, const WriteContext& w)
{
    kernels::Lanes input;
    pathInputs(w, 0, input);
    pathInputs(w, 1, input);
    addGhosts(echo, w, input);

    kernels::Lanes output;
    kernels::stepPaths(echo.kernel, echo, input, output);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        echo.feedbackLines[ch][echo.feedbackWriteIndex] = output[TapeEcho::feedbackLane + ch];
        echo.mainLines[ch][echo.mainWriteIndex] = output[TapeEcho::outputLane + ch];
    }
}

void advanceWriteIndex(unsigned& index, size_t length)
{
    ++index;
    if (index >= length)
        index = 0;
}

void applyWidth(TapeEcho& echo, double& wetL, double& wetR)
{
    smoothToward(echo.widthCurrent, echo.widthTarget, echo.widthCoefficient, widthSnap);
    const double width = echo.widthCurrent;
    if (dsp::exactlyEqual(width, 0.5))
        return;

    const double mid = (wetL + wetR) / 2.0;
    double side = (wetL - wetR) / 2.0;
    if (width < 0.5)
    {
        side = side * 2.0 * width;
    }
    else
    {
        const double amount = 2.0 * width - 1.0;
        const double enhanced = echo.widthEnhancer.enhance((float)wetL, (float)wetR, amount);
        side = side + (enhanced - side) * amount;
    }
    wetL = mid + side;
    wetR = mid - side;
}

// At REPEATS above 95 % the self-oscillating loop is softly held below full scale.
double softClip(double wet, double echoAmount)
{
    if (std::abs(wet) > softClipThreshold && echoAmount > softClipEchoStart)
    {
        const double held = std::copysign(
            softClipThreshold + softClipRange * std::tanh((std::abs(wet) - softClipThreshold) / softClipRange), wet);
        const double fraction = dsp::clamp((echoAmount - softClipEchoStart) / softClipEchoSpan, 0.0, 1.0);
        return wet + (held - wet) * fraction;
    }
    return wet;
}
} // namespace

double feedbackGain(double echo)
{
    if (echo <= 0.8)
        return 0.975 * echo;
    if (echo <= 0.95)
        return 0.78 + 1.2 * (echo - 0.8);
    return 0.96 + 3.2 * (echo - 0.95);
}

TapeEcho::StereoSample TapeEcho::process(float inLeft, float inRight)
{
    const float safeLeft = std::isfinite(inLeft) ? inLeft : 0.0f;
    const float safeRight = std::isfinite(inRight) ? inRight : 0.0f;
    if (mainLines[0].empty())
        return { safeLeft, safeRight };

    const double inL = safeLeft;
    const double inR = safeRight;

    updateDelayTime(*this);
    smoothControls(*this);

    if (toneCounter++ % refreshInterval == 0)
        refreshTone(*this, delayCurrent);

    updateFilters(*this);

    const double m = nextModulation(*this);
    const double mainLength = (double)mainLines[0].size();
    ReadPosition read;
    read.modulation = m;
    read.freeDelay = dsp::clamp((1.0 + m) * sampleRate * delayCurrent, minReadDelay, mainLength - minReadDelay);
    read.crossfade = synced || fadePosition < 1.0;
    read.fadeRunning = fadePosition < 1.0;
    read.fadeWeight = dsp::smoothstep(fadePosition);

    // Un-glided main taps gate the glide; the glided ones are what is heard.
    const TapPair plain = readTap(*this, mainLines, mainWriteIndex, read, 0.0);
    const double glidePeriod = synced ? fadeTo : delayCurrent;
    const double glideOffset =
        glide.nextOffset(std::max(std::abs(plain.left), std::abs(plain.right)), glidePeriod, glideMode, glideDepth);
    // Without a bend the glided reads are the plain ones.
    const bool bent = !dsp::exactlyEqual(glideOffset, 0.0);
    const TapPair wet = bent ? readTap(*this, mainLines, mainWriteIndex, read, glideOffset) : plain;
    double wetL = wet.left;
    double wetR = wet.right;

    WriteContext w;
    const TapPair feedbackTap = readTap(*this, feedbackLines, feedbackWriteIndex, read, 0.0);
    w.feedbackTap[0] = feedbackTap.left;
    w.feedbackTap[1] = feedbackTap.right;
    w.gain = feedbackGain(echoCurrent);
    w.excess = std::max(w.gain * w.gain - unityLoopGainSquared, 0.0);
    w.pingPong = pingPongCurrent;
    w.feed[0] = inL + (inR - inL) * 0.5 * w.pingPong;
    w.feed[1] = (1.0 - w.pingPong) * inR;
    w.memoryGain = memoryGhostLevel * (memoryCurrent * memoryCurrent);

    writeLines(*this, w);
    advanceWriteIndex(mainWriteIndex, mainLines[0].size());
    advanceWriteIndex(feedbackWriteIndex, feedbackLines[0].size());

    const double squishGain = squish.gain(std::max(std::abs(wetL), std::abs(wetR)), squishMode);
    if (!dsp::exactlyEqual(squishGain, 1.0))
    {
        wetL *= squishGain;
        wetR *= squishGain;
    }

    applyWidth(*this, wetL, wetR);

    if (dsp::exactlyEqual(mixCurrent, 0.0))
        return { safeLeft, safeRight };

    wetL = softClip(wetL, echoCurrent);
    wetR = softClip(wetR, echoCurrent);
    return { (float)((1.0 - mixCurrent) * inL + mixCurrent * wetL),
             (float)((1.0 - mixCurrent) * inR + mixCurrent * wetR) };
}
} // namespace warbler
