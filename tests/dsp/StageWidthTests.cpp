// The width stage: the mid/side balance the engine gives at 0, 25, 50, 75 and 100 % WIDTH, the time constant of the
// enhancement's correlation meter, and the enhancement sample by sample against a single-precision re-computation of
// its twenty steps written here from the algorithm's description.
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double fs48 = 48000.0;
constexpr float twoPi = 6.28318530717958647692f;

float clamp01(float u)
{
    return std::min(std::max(u, 0.0f), 1.0f);
}

float ease(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

// The enhancement, step by step, in single precision.
struct ReferenceEnhancement
{
    float fs;
    float pole(float hz) const { return std::exp(-twoPi * hz / fs); }
    float timeMemory(float seconds) const { return std::exp(-1.0f / std::max(1.0f, seconds * fs)); }

    struct OnePole
    {
        float p = 0.0f, s = 0.0f;
        float operator()(float x) { return s = p * s + (1.0f - p) * x; }
    };
    struct Follower
    {
        float attack = 0.0f, release = 0.0f, env = 0.0f;
        float operator()(float x)
        {
            const float k = x > env ? attack : release;
            return env = k * env + (1.0f - k) * x;
        }
    };
    struct Allpass
    {
        float s = 0.0f;
        float operator()(float coefficient, float x)
        {
            const float y = s - coefficient * x;
            s = x + coefficient * y;
            return y;
        }
    };

    float amountCoefficient;
    float as;
    std::array<OnePole, 4> sideLow; // 120, 350, 2000, 8000 Hz
    Follower level;
    float dcPole, rPrevious = 0.0f, yPrevious = 0.0f;
    float phase1 = 0.0f;
    std::array<float, 32> ring1 {}, ring2 {};
    unsigned write1 = 0, write2 = 0;
    Follower midPower, sidePower, fastMid, slowMid;
    OnePole midHigh1, midHigh2;
    std::array<OnePole, 3> midLow; // 750, 3200, 9000 Hz
    float phase2 = 0.0f;
    Allpass sidePhase;
    std::array<std::array<Allpass, 3>, 6> chains;
    Follower midHighPower, synthPower;
    float powerL = 1e-9f, powerR = 1e-9f, cross = 0.0f, kc, g = 1.0f;
    float ds = 1.0f, dsRise, dsFall;

    ReferenceEnhancement(double sampleRate, double width) : fs((float)std::max(1.0, sampleRate))
    {
        // In single precision, like the rest of the state: 1 - exp of a float.
        amountCoefficient = 1.0f - std::exp(-1.0f / (0.045f * fs));
        as = (float)std::min(std::max(2.0 * width - 1.0, 0.0), 1.0);
        const float sideCorners[] = { 120.0f, 350.0f, 2000.0f, 8000.0f };
        for (size_t i = 0; i < 4; ++i)
            sideLow[i].p = pole(sideCorners[i]);
        level = { timeMemory(0.045f), timeMemory(0.42f) };
        dcPole = pole(8.0f);
        midPower = sidePower = midHighPower = { timeMemory(0.07f), timeMemory(0.85f) };
        fastMid = { timeMemory(0.0015f), timeMemory(0.065f) };
        slowMid = { timeMemory(0.032f), timeMemory(0.31f) };
        midHigh1.p = midHigh2.p = pole(180.0f);
        const float midCorners[] = { 750.0f, 3200.0f, 9000.0f };
        for (size_t i = 0; i < 3; ++i)
            midLow[i].p = pole(midCorners[i]);
        synthPower = { timeMemory(0.018f), timeMemory(0.42f) };
        kc = (float)std::exp(-1.0 / (0.24 * sampleRate));
        dsRise = (float)std::exp(-1.0 / (0.9 * sampleRate));
        dsFall = (float)std::exp(-1.0 / (0.08 * sampleRate));
    }

    float readRing(const std::array<float, 32>& ring, float position) const
    {
        while (position < 0.0f)
            position += 32.0f;
        const auto whole = (unsigned)position;
        const float fraction = position - (float)whole;
        const unsigned i = whole % 32u;
        const unsigned next = i == 31u ? 0u : i + 1u;
        return ring[i] + (ring[next] - ring[i]) * fraction;
    }

    float enhance(float wetL, float wetR, double amountTarget)
    {
        as = as + amountCoefficient * (std::min(1.0f, (float)amountTarget) - as);
        const float d = clamp01(as);
        const float d3 = d * d * d;
        const float p = 0.55f * d3 + 0.33f * d * d + 0.12f * d;

        const float mid = (wetL + wetR) / 2.0f;
        const float side = (wetL - wetR) / 2.0f;

        std::array<float, 4> l {};
        for (size_t i = 0; i < 4; ++i)
            l[i] = sideLow[i](side);
        const float b1 = l[0], b2 = l[1] - l[0], b3 = l[2] - l[1], b4 = l[3] - l[2], b5 = side - l[3];

        const float env = level(std::abs(0.65f * std::abs(mid) + 0.35f * std::abs(side)));
        const float f = 1.04f - 0.1f * ease(clamp01((20.0f * std::log10(env + 1e-7f) + 34.0f) / 27.0f));

        float h;
        if (g >= 0.05f)
            h = 1.0f;
        else if (g >= -0.25f)
            h = 0.75f + 0.25f * clamp01((g + 0.25f) / 0.3f);
        else
            h = 0.4f + 0.35f * clamp01((g + 1.0f) / 0.75f);
        const float kds = ds <= h ? dsRise : dsFall;
        ds = kds * ds + (1.0f - kds) * h;

        const float boost = 0.55f * p * f * ds;
        const float s1 = b1 + (1.0f + 0.18f * boost) * b2 + (1.0f + 0.75f * boost) * b3 + (1.0f + 1.45f * boost) * b4 +
                         (1.0f + 0.8f * boost) * b5;

        const float t = std::tanh(1.12f * s1 + 0.075f);
        const float bias = std::tanh(0.075f);
        const float r = (t - bias) / ((1.0f - bias * bias) * 1.12f) - s1;
        const float y = r - rPrevious + dcPole * yPrevious;
        rPrevious = r;
        yPrevious = y;

        phase1 += 0.035f / fs;
        if (phase1 >= 1.0f)
            phase1 -= 1.0f;
        const float lfo = std::sin(twoPi * phase1);
        const float hi = b4 + b5;
        ring1[write1] = hi;
        ring2[write2] = hi;
        const float h1 = readRing(ring1, (float)write1 - (0.000013f * (lfo + 1.0f) + 0.00002f) * fs);
        const float h2 = readRing(ring2, (float)write2 - (0.000054f - 0.000013f * (lfo + 1.0f)) * fs);
        write1 = (write1 + 1u) % 32u;
        write2 = (write2 + 1u) % 32u;

        const float mp = midPower(mid * mid);
        const float sp = sidePower(side * side);
        const float ratio = std::sqrt(sp + 1e-12f) / (std::sqrt(mp + 1e-12f) + 0.000001f) - 0.06f;
        const float fast = fastMid(std::abs(mid));
        const float slow = slowMid(std::abs(mid));
        const float transient = fast - 1.08f * slow;

        const float m1 = midHigh1(mid);
        const float m2 = midHigh2(mid - m1);
        const float mh = mid - m1 - m2;
        const float lp750 = midLow[0](mh), lp3200 = midLow[1](mh), lp9000 = midLow[2](mh);
        const float i1 = lp750, i2 = lp3200 - lp750, i3 = (lp9000 - lp3200) + 0.28f * (mh - lp9000);

        phase2 += 0.011f / fs;
        if (phase2 >= 1.0f)
            phase2 -= 1.0f;
        const float sn = std::sin(twoPi * phase2), cs = std::cos(twoPi * phase2);

        const float x0 = b3 + 0.65f * b4;
        const float p0 = sidePhase(0.61f, x0);

        const float gains[6][3] = {
            { 0.72f + 0.012f * sn, 0.55f, 0.31f + 0.009f * cs },
            { -(0.62f + 0.009f * cs), -0.28f, 0.18f - 0.012f * sn },
            { 0.68f - 0.009f * cs, 0.42f, 0.15f + 0.012f * sn },
            { -0.7f + 0.012f * sn, -0.36f, 0.24f + 0.009f * cs },
            { 0.52f + 0.009f * cs, 0.28f, -(0.12f + 0.012f * sn) },
            { -(0.58f + 0.012f * sn), -0.22f, 0.34f + 0.009f * cs },
        };
        const float inputs[6] = { i1, i1, i2, i2, i3, i3 };
        float u[6];
        for (size_t c = 0; c < 6; ++c)
        {
            float x = inputs[c];
            for (size_t stage = 0; stage < 3; ++stage)
                x = chains[c][stage](gains[c][stage], x);
            u[c] = x;
        }
        const float synth =
            0.52f * 0.5f * (u[4] - u[5]) + (0.34f * 0.5f * (u[0] - u[1]) + 0.78f * 0.5f * (u[2] - u[3]));

        const float mhp = midHighPower(mh * mh);
        const float synp = synthPower(synth * synth);
        const float r0 = std::min(8.0f, std::sqrt(mhp + 1e-12f) / (std::sqrt(synp + 1e-12f) + 0.000001f));

        const float gateCorrelation = ease(clamp01((g + 0.1f) / 0.55f));
        const float gateTransient = 1.0f - 0.58f * ease(clamp01(transient / (slow + 0.018f)));
        const float gateWide = ease(clamp01(ratio / 0.46f));

        const float s2 = s1 + 0.024f * boost * y + 0.03f * boost * (h1 - h2) + 0.028f * boost * (p0 - x0);
        const float s3 =
            s2 + synth * r0 * gateTransient * gateCorrelation * (0.12f + 0.099f * d3) * (1.0f - gateWide) * ds;
        const float sideOut = (1.0f - 0.01f * 0.55f * d3) * s3;

        const float outL = mid + sideOut, outR = mid - sideOut;
        powerL = kc * powerL + (1.0f - kc) * outL * outL;
        powerR = kc * powerR + (1.0f - kc) * outR * outR;
        cross = kc * cross + (1.0f - kc) * outL * outR;
        g = std::min(std::max(cross / (std::sqrt(powerL * powerR) + 1e-12f), -1.0f), 1.0f);
        return (outL - outR) / 2.0f;
    }
};

struct KernelCase
{
    const char* name;
    warbler::Kernel kernel;
    bool runs;
};

std::vector<KernelCase> kernelsToTest()
{
    std::vector<KernelCase> kernels { { "scalar", warbler::Kernel::scalar, true } };
#if NEWTLARK_HAS_AVX2_KERNEL
    kernels.push_back({ "vector", warbler::Kernel::avx2, warbler::cpuRunsAvx2Kernel() });
#endif
    return kernels;
}

// A stereo signal of its own kind, 0.3 of full scale or so.
struct Material
{
    const char* name;
    std::vector<float> left, right;
};

std::vector<Material> materials(size_t n, double fs)
{
    const auto tone = dsptest::sine(n, 900.0, fs, 0.3f);
    const auto low = dsptest::sine(n, 70.0, fs, 0.2f);
    const auto noiseA = dsptest::noise(n, 0.3f, 3u);
    const auto noiseB = dsptest::noise(n, 0.3f, 4u);
    std::vector<Material> result;

    Material mono { "mono tone and bass", std::vector<float>(n), std::vector<float>(n) };
    for (size_t i = 0; i < n; ++i)
        mono.left[i] = mono.right[i] = tone[i] + low[i];
    result.push_back(mono);

    result.push_back({ "unrelated noise", noiseA, noiseB });

    Material anti { "anti-phase tone", tone, std::vector<float>(n) };
    for (size_t i = 0; i < n; ++i)
        anti.right[i] = -tone[i];
    result.push_back(anti);

    // Tone bursts that start every 0.1 s and die away, a little wider on the right.
    Material bursts { "bursts", std::vector<float>(n), std::vector<float>(n) };
    for (size_t i = 0; i < n; ++i)
    {
        const double t = std::fmod((double)i / fs, 0.1);
        const float envelope = (float)std::exp(-t * 40.0);
        bursts.left[i] = envelope * (tone[i] + 0.5f * noiseA[i]);
        bursts.right[i] = envelope * (0.6f * tone[i] + 0.2f * noiseB[i]);
    }
    result.push_back(bursts);
    return result;
}
} // namespace

// Every step of the enhancement, each constant in place: the engine's enhanced side against the re-computation,
// sample by sample, for mono, wide, anti-phase and transient material at full and at 75 % width, and with the width
// raised from 75 to 100 % at the start, so that the amount glides.
TEST(StageWidth, EnhancementFollowsItsStepsSampleBySample)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        const size_t n = (size_t)(1.5 * fs);
        for (const Material& material : materials(n, fs))
            for (const auto& [preparedWidth, width] :
                 { std::pair { 1.0, 1.0 }, std::pair { 0.75, 0.75 }, std::pair { 0.75, 1.0 } })
                for (const KernelCase& k : kernelsToTest())
                {
                    if (!k.runs)
                        continue;
                    warbler::WidthEnhancer enhancer;
                    enhancer.prepare(fs, preparedWidth, k.kernel);
                    ReferenceEnhancement reference(fs, preparedWidth);
                    const double amount = 2.0 * width - 1.0;
                    double worst = 0.0, largest = 0.0;
                    size_t worstAt = 0;
                    for (size_t i = 0; i < n; ++i)
                    {
                        const double e = enhancer.enhance(material.left[i], material.right[i], amount);
                        const double expected = reference.enhance(material.left[i], material.right[i], amount);
                        const double error = std::abs(e - expected);
                        if (error > worst)
                        {
                            worst = error;
                            worstAt = i;
                        }
                        largest = std::max(largest, std::abs(expected));
                    }
                    EXPECT_LT(worst, 5e-7) << material.name << ", width " << width << ", " << fs << " Hz, " << k.name
                                           << " kernel, at sample " << worstAt;
                    EXPECT_GT(largest, 0.01) << material.name;
                    EXPECT_NEAR(enhancer.correlation, reference.g, 1e-4) << material.name;
                    EXPECT_NEAR(enhancer.safety, reference.ds, 1e-4) << material.name;
                }
    }
}

// Both main lines hold constants (left 0.4, right 0.1: mid 0.25, side 0.15), so the wet pair is steady and, once
// the enhancement's filters have settled, only its lowest side band and the final (1 - 0.0055·D³) scaling act on
// the side. The mid never changes.
TEST(StageWidth, MidStaysAndSideScalesWithWidth)
{
    constexpr double left = 0.4, right = 0.1;
    constexpr double mid = 0.25, side = 0.15;
    struct Case
    {
        double width;
        double sideFactor;
        bool exact; // the wet pair passes bit for bit
    };
    const Case cases[] = {
        { 0.0, 0.0, false },                              // mono
        { 0.25, 0.5, false },                             // side × 2·width
        { 0.5, 1.0, true },                               // untouched
        { 0.75, 1.0 - 0.5 * 0.01 * 0.55 * 0.125, false }, // halfway to the enhanced side, D = 0.5
        { 1.0, 1.0 - 0.01 * 0.55, false },                // the enhanced side, D = 1
    };
    for (const Case& c : cases)
    {
        warbler::TapeEcho engine;
        engine.mixTarget = 1.0;
        engine.delayTarget = 2.0;
        engine.widthTarget = c.width;
        warbler::prepareTapeEcho(engine, fs48);
        std::fill(engine.mainLines[0].begin(), engine.mainLines[0].end(), left);
        std::fill(engine.mainLines[1].begin(), engine.mainLines[1].end(), right);

        warbler::TapeEcho::StereoSample out {};
        for (int i = 0; i < (int)fs48; ++i)
            out = engine.process(0.0f, 0.0f);
        if (c.exact)
        {
            EXPECT_EQ(out.left, (float)left);
            EXPECT_EQ(out.right, (float)right);
        }
        // The enhancement's float low-passes settle to within a few units in the last place of the side.
        EXPECT_NEAR((out.left + out.right) / 2.0, mid, 1e-7) << "width " << c.width;
        EXPECT_NEAR((out.left - out.right) / 2.0, side * c.sideFactor, 1e-6) << "width " << c.width;
    }
}

// The correlation meter smooths the output powers and their cross product with exp(-1/(0.24 fs)). With a steady mid
// of 0.1, a steady side stepping from 0 to 0.2 turns the output from correlated to anti-phase; the powers move
// from their old to their new values along the same exponential, so the meter passes any two readings a time apart
// that depends on the time constant alone.
TEST(StageWidth, CorrelationMeterFollowsItsTimeConstant)
{
    constexpr double c = 0.1, s = 0.2;
    // The enhanced side of a steady side at full width.
    const double x = s * (1.0 - 0.01 * 0.55);
    // The meter's reading once the fraction u of the way from the old powers to the new.
    auto reading = [&](double u)
    {
        const double powerL = c * c + ((c + x) * (c + x) - c * c) * u;
        const double powerR = c * c + ((c - x) * (c - x) - c * c) * u;
        const double crossPower = c * c + ((c + x) * (c - x) - c * c) * u;
        return crossPower / std::sqrt(powerL * powerR);
    };
    auto fractionAt = [&](double g)
    {
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 200; ++i)
        {
            const double u = 0.5 * (lo + hi);
            (reading(u) > g ? lo : hi) = u;
        }
        return 0.5 * (lo + hi);
    };
    constexpr double from = 0.5, to = -0.5;
    const double expectedSeconds = 0.24 * std::log((1.0 - fractionAt(from)) / (1.0 - fractionAt(to)));

    for (double fs : { 44100.0, 96000.0 })
        for (const KernelCase& k : kernelsToTest())
        {
            if (!k.runs)
                continue;
            warbler::WidthEnhancer enhancer;
            enhancer.prepare(fs, 1.0, k.kernel);
            for (int i = 0; i < (int)(3.0 * fs); ++i)
                enhancer.enhance((float)c, (float)c, 1.0);
            EXPECT_GT(enhancer.correlation, 0.999f);

            double previous = enhancer.correlation;
            double crossedFrom = -1.0, crossedTo = -1.0;
            for (int i = 0; i < (int)fs && crossedTo < 0.0; ++i)
            {
                enhancer.enhance((float)(c + s), (float)(c - s), 1.0);
                const double g = enhancer.correlation;
                auto crossing = [&](double level) { return i - 1 + (previous - level) / (previous - g); };
                if (crossedFrom < 0.0 && previous > from && g <= from)
                    crossedFrom = crossing(from);
                if (previous > to && g <= to)
                    crossedTo = crossing(to);
                previous = g;
            }
            ASSERT_GT(crossedFrom, 0.0);
            ASSERT_GT(crossedTo, 0.0);
            EXPECT_NEAR((crossedTo - crossedFrom) / fs, expectedSeconds, 0.005 * expectedSeconds)
                << fs << " Hz, " << k.name << " kernel";
        }
}

// A WIDTH change after preparation: the current width moves from 50 % toward 0 with 1 - exp(-1/(0.03 fs)) per
// sample (snapping within 1e-9), and the side of the steady wet pair is scaled by twice the current width.
TEST(StageWidth, NarrowingFollowsTheThirtyMillisecondWidthSmoothing)
{
    constexpr double left = 0.4, right = 0.1, side = 0.15;
    warbler::TapeEcho engine;
    engine.mixTarget = 1.0;
    engine.delayTarget = 2.0;
    warbler::prepareTapeEcho(engine, fs48);
    std::fill(engine.mainLines[0].begin(), engine.mainLines[0].end(), left);
    std::fill(engine.mainLines[1].begin(), engine.mainLines[1].end(), right);
    engine.widthTarget = 0.0;

    const double kept = std::exp(-1.0 / (0.03 * fs48));
    double worst = 0.0;
    for (int n = 0; n < (int)(0.2 * fs48); ++n)
    {
        const auto out = engine.process(0.0f, 0.0f);
        const double width = 0.5 * std::pow(kept, n + 1);
        const double expected = side * 2.0 * (width < 1e-9 ? 0.0 : width);
        worst = std::max(worst, std::abs((out.left - out.right) / 2.0 - expected));
    }
    EXPECT_LT(worst, 1e-7);
}
