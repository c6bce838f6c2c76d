/*
 * Turns a detector level into a linear gain, one sample per call. Each mode smooths the level into
 * its own envelope, converts that to decibels and applies its law, and the results are blended by
 * weight. prepare must run first: with the default zero modeCoefficient the weights never move and
 * the gain stays 1.
 */
#include "dsp/Squish.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace warbler
{
namespace
{
struct Law
{
    double offsetDb;
    double kneeDb;
    double slope;
    double makeupDb;
    double attackSeconds;
    double releaseSeconds;
};

constexpr Law laws[Squish::numModes] = {
    { 12.0, 4.0, 0.5, 1.0, 0.025, 0.18 },   // SOFT
    { 20.0, 5.0, 0.75, 5.0, 0.01, 0.22 },   // SQUISH
    { 28.0, 6.0, 0.875, 9.5, 0.003, 0.12 }, // SQUASH
};

constexpr double weightSnap = 1e-9;
// 20 log10(x) = (20 / ln 10) ln x, and 10^(g / 20) = exp(g / (20 / ln 10)): the natural log and exp are cheaper.
constexpr double decibelsPerNeper = 8.6858896380650365530225783783321;
constexpr double modeCrossfadeSeconds = 0.025;

double gainReductionDb(const Law& law, double x)
{
    const double k = law.kneeDb;
    if (x >= k)
        return law.slope * x;
    // The quadratic meets both neighbours: for SOFT (knee 4, slope 0.5) it gives 0 dB at x = -4
    // and 0.5 * 64 / 16 = 2 dB at x = 4, equal to slope * x.
    if (x > -k)
    {
        const double above = x + k;
        return law.slope * (above * above) / (4.0 * k);
    }
    return 0.0;
}
} // namespace

void Squish::prepare(double sampleRate, int mode)
{
    modeCoefficient = dsp::timeCoefficient(modeCrossfadeSeconds, sampleRate);
    envelopes.fill(0.0);
    weights.fill(0.0);
    if (mode >= 1 && mode <= numModes)
        weights[(size_t)mode - 1] = 1.0;

    for (int i = 0; i < numModes; ++i)
    {
        attack[(size_t)i] = dsp::envelopeMemory(laws[i].attackSeconds, sampleRate);
        release[(size_t)i] = dsp::envelopeMemory(laws[i].releaseSeconds, sampleRate);
    }
}

double Squish::gain(double level, int mode)
{
    double sum = 0.0;
    for (int i = 0; i < numModes; ++i)
    {
        double& envelope = envelopes[(size_t)i];
        const double r = level > envelope ? attack[(size_t)i] : release[(size_t)i];
        envelope = r * envelope + (1.0 - r) * level;

        // A weight at its target stays there.
        double& weight = weights[(size_t)i];
        const double target = mode == i + 1 ? 1.0 : 0.0;
        if (!dsp::exactlyEqual(weight, target))
        {
            weight += (target - weight) * modeCoefficient;
            // Snapping ends the exponential tail, so the exact comparisons can skip settled
            // weights and the log and exp of faded modes.
            if (std::abs(target - weight) < weightSnap)
                weight = target;
        }

        if (!dsp::exactlyEqual(weight, 0.0))
        {
            const Law& law = laws[i];
            // The floor keeps log finite at zero level; x is then far below the knee, leaving only
            // makeup gain.
            const double x = decibelsPerNeper * std::log(std::max(envelope, 1e-12)) + law.offsetDb;
            const double lawGain = std::exp((law.makeupDb - gainReductionDb(law, x)) / decibelsPerNeper);
            sum += weight * (lawGain - 1.0);
        }
    }
    return 1.0 + sum;
}
} // namespace warbler
