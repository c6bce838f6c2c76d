// The write paths' frequency responses held to their transfer functions: a steady sine is stepped through the four
// path lanes of a prepared engine (the feedback lanes: clean saturator, tone, FILTER pair; the output lanes add the
// head bump) and the complex response fitted to each lane is compared with the one FormulaReference.h works out.
#include "EngineTestHelpers.h"
#include "FormulaReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using formula::Complex;

namespace
{
struct Setting
{
    double fs;
    double delay;
    double highPass = 20.0;
    double lowPass = 20000.0;
};

std::string describe(const Setting& s, double hz)
{
    std::ostringstream text;
    text << hz << " Hz at " << s.fs << " Hz, delay " << s.delay << " s, filter " << s.highPass << ".." << s.lowPass;
    return text.str();
}

warbler::TapeEcho preparedEngine(const Setting& s, warbler::KernelRequest request)
{
    warbler::TapeEcho engine;
    engine.delayTarget = s.delay;
    engine.hpFrequency = s.highPass;
    engine.lpFrequency = s.lowPass;
    engine.hpLogFrequency = std::log(s.highPass);
    engine.lpLogFrequency = std::log(s.lowPass);
    warbler::prepareTapeEcho(engine, s.fs, request);
    return engine;
}

// Settling time before the fit: the slowest pole of any path (the 30 Hz high-pass, a 20 Hz high-pass corner, the
// broad head bump) has decayed by far more than the tolerance.
constexpr double settleSeconds = 0.6;
constexpr double fitSeconds = 0.2;

// The complex response of each of the four lanes to a sine of the given amplitude.
std::array<Complex, warbler::TapeEcho::numPaths> laneResponses(warbler::TapeEcho& engine, double hz, double amplitude)
{
    const double fs = engine.sampleRate;
    const auto settle = (size_t)(settleSeconds * fs);
    const auto total = settle + (size_t)(fitSeconds * fs);
    std::array<std::vector<double>, warbler::TapeEcho::numPaths> lanes;
    for (auto& lane : lanes)
        lane.resize(total);

    for (size_t n = 0; n < total; ++n)
    {
        const double x = amplitude * std::sin(2.0 * formula::pi * hz * (double)n / fs);
        const warbler::kernels::Lanes input { x, x, x, x };
        warbler::kernels::Lanes output {};
        warbler::kernels::stepPaths(engine.kernel, engine, input, output);
        for (size_t lane = 0; lane < lanes.size(); ++lane)
            lanes[lane][n] = output[lane];
    }

    std::array<Complex, warbler::TapeEcho::numPaths> responses;
    for (size_t lane = 0; lane < lanes.size(); ++lane)
        responses[lane] = formula::fitSine(lanes[lane], settle, total, hz, fs) / amplitude;
    return responses;
}

// Small enough that the clean saturator's tanh is linear to 1e-7.
constexpr double smallSignal = 1e-3;
// Relative error of a fitted response: the fit and the arithmetic are good to about 1e-9; a constant changed in its
// second significant digit moves some response by 1e-3 or more.
constexpr double responseTolerance = 2e-6;

void expectResponse(Complex measured, Complex expected, const std::string& what)
{
    EXPECT_LE(std::abs(measured - expected), responseTolerance * std::abs(expected))
        << what << ": measured " << std::abs(measured) << " at " << std::arg(measured) << " rad, expected "
        << std::abs(expected) << " at " << std::arg(expected) << " rad";
}

const warbler::KernelRequest everyKernel[] = { warbler::KernelRequest::scalar, warbler::KernelRequest::fastest };
} // namespace

TEST(FormulaPathResponse, ToneAndFilterPairFollowTheirTransferFunctions)
{
    struct Case
    {
        Setting setting;
        std::vector<double> frequencies;
    };
    const Case cases[] = {
        // Both end stops: the tone stage alone, from its 30 Hz high-pass to its darkening corner.
        { { 48000.0, 0.3 }, { 20.0, 30.0, 100.0, 1000.0, 8000.0, 13500.0, 20000.0 } },
        // High-pass and low-pass each, around and at their corners.
        { { 48000.0, 0.3, 400.0 }, { 100.0, 200.0, 400.0, 800.0, 3000.0 } },
        { { 48000.0, 0.3, 20.0, 2500.0 }, { 500.0, 1250.0, 2500.0, 5000.0, 12000.0 } },
        { { 44100.0, 0.5, 150.0, 6000.0 }, { 60.0, 150.0, 1000.0, 6000.0, 15000.0 } },
        { { 96000.0, 1.2, 1000.0, 1000.0 }, { 250.0, 1000.0, 4000.0, 30000.0 } },
        // A low-pass just below its end stop is held below 0.45 fs.
        { { 44100.0, 0.08, 20.0, 19990.0 }, { 5000.0, 15000.0, 19000.0 } },
        { { 8000.0, 2.0, 60.0, 3000.0 }, { 60.0, 700.0, 3000.0, 3500.0 } },
    };
    for (const auto request : everyKernel)
        for (const auto& c : cases)
        {
            const Setting& s = c.setting;
            auto engine = preparedEngine(s, request);
            for (double hz : c.frequencies)
            {
                const auto measured = laneResponses(engine, hz, smallSignal);
                const Complex feedback = formula::feedbackPathResponse(s.delay, s.highPass, s.lowPass, hz, s.fs);
                const Complex output = formula::outputPathResponse(s.delay, s.highPass, s.lowPass, hz, s.fs);
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    expectResponse(measured[warbler::TapeEcho::feedbackLane + ch], feedback,
                                   "feedback path, " + describe(s, hz));
                    expectResponse(measured[warbler::TapeEcho::outputLane + ch], output,
                                   "output path, " + describe(s, hz));
                }
            }
        }
}

// The darkening corner moves with the delay time: 16 kHz up to 80 ms, down to 10 kHz at 800 ms along tn^0.75, then
// to 8 kHz at 3 s along the square root. The response near and above the corner shows where it is.
TEST(FormulaPathResponse, DarkeningCornerFollowsTheDelayTime)
{
    const double delays[] = { 0.02, 0.08, 0.15, 0.3, 0.55, 0.8, 0.81, 1.4, 2.2, 3.0 };
    const double frequencies[] = { 2000.0, 6000.0, 10000.0, 16000.0 };
    for (double delay : delays)
    {
        const Setting s { 48000.0, delay };
        auto engine = preparedEngine(s, warbler::KernelRequest::fastest);
        const double corner = formula::toneFor(delay).cutoff;
        for (double hz : frequencies)
        {
            const auto measured = laneResponses(engine, hz, smallSignal);
            expectResponse(measured[warbler::TapeEcho::feedbackLane], formula::toneResponse(corner, hz, s.fs),
                           "tone with its corner at " + std::to_string(corner) + " Hz, " + describe(s, hz));
        }
    }
}

// The head bump is the output path's only difference from the feedback path, so their ratio is the bump alone:
// +0.85 dB at the bump frequency (which falls from 95 Hz to 45 Hz with the delay time), broad with Q 0.55.
TEST(FormulaPathResponse, HeadBumpPeaksAtItsFrequencyWithItsGainAndBreadth)
{
    const double peakGain = std::pow(10.0, 0.85 / 20.0);
    for (const double delay : { 0.05, 0.3, 0.8, 1.6, 3.0 })
        for (const double fs : { 44100.0, 96000.0 })
        {
            const Setting s { fs, delay };
            auto engine = preparedEngine(s, warbler::KernelRequest::fastest);
            const double bump = formula::toneFor(delay).bump;
            const double ratios[] = { 1.0, 0.5, 2.0, 4.0 };
            for (size_t r = 0; r < std::size(ratios); ++r)
            {
                const double hz = bump * ratios[r];
                const auto measured = laneResponses(engine, hz, smallSignal);
                const Complex bumpAlone =
                    measured[warbler::TapeEcho::outputLane] / measured[warbler::TapeEcho::feedbackLane];
                expectResponse(bumpAlone, formula::headBumpResponse(bump, hz, fs),
                               "head bump at " + std::to_string(bump) + " Hz, " + describe(s, hz));
                if (r == 0)
                {
                    EXPECT_NEAR(std::abs(bumpAlone), peakGain, 1e-6) << describe(s, hz);
                }
            }
        }
}

// At BURN 0 the saturator is the clean tanh(x·drive)/drive, unity for small signals; its drive grows from 0.5 to
// 0.62 with the delay time, so a loud sine loses a delay-dependent part of its fundamental before the filters.
TEST(FormulaPathResponse, CleanSaturatorCompressesALoudSineByItsDrive)
{
    const double fs = 48000.0;
    const double hz = 1000.0; // whole cycles in the fit window, so the harmonics fall out of the fit
    for (const double delay : { 0.08, 0.3, 0.8, 2.0 })
        for (const double amplitude : { 0.05, 0.8, 1.6 })
        {
            const double drive = formula::toneFor(delay).drive;
            // Fundamental of tanh(A·drive·sin θ)/drive over one cycle, relative to A.
            constexpr int steps = 4096;
            double fundamental = 0.0;
            for (int i = 0; i < steps; ++i)
            {
                const double theta = 2.0 * formula::pi * (i + 0.5) / steps;
                fundamental += std::tanh(amplitude * drive * std::sin(theta)) / drive * std::sin(theta);
            }
            fundamental *= 2.0 / steps / amplitude;

            const Setting s { fs, delay };
            auto engine = preparedEngine(s, warbler::KernelRequest::fastest);
            const auto measured = laneResponses(engine, hz, amplitude);
            const Complex expected = formula::outputPathResponse(delay, 20.0, 20000.0, hz, fs) * fundamental;
            expectResponse(measured[warbler::TapeEcho::outputLane], expected,
                           "amplitude " + std::to_string(amplitude) + ", " + describe(s, hz));
        }
}
