// The vector kernels must sound like the scalar one: every setting renders to the same float output within 1e-7.
// These run on the engine alone, so they are part of the engine's fast test loop.
#include "EngineSettings.h"
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using dsptest::EngineSettings;
using warbler::TapeEcho;

namespace
{
struct Case
{
    const char* name;
    double sampleRate;
    int channels;
    EngineSettings settings;
    EngineSettings changeHalfway;  // applied between two frames in the middle of the run; may be empty
    bool sameSignalInBoth = false; // stereo with identical channels: the widener has to make all of the side
};

// The processor's defaults: 300 ms, repeats 50 %, dry / wet 30 %.
void defaults(TapeEcho& e)
{
    e.delayTarget = 0.3;
    e.echoTarget = 0.5;
    e.mixTarget = 0.3;
}

// Synced eighths at 132 BPM, as a host would give them.
constexpr double eighthAt132 = 60.0 / 132.0 * 0.5;

void allOn(TapeEcho& e)
{
    defaults(e);
    dsptest::setEveryFeatureOn(e, eighthAt132);
}

void burnOn(TapeEcho& e)
{
    defaults(e);
    e.burnTarget = 1.0;
    e.echoTarget = 0.85;
}

EngineSettings defaultsWith(EngineSettings more)
{
    return [more](TapeEcho& e)
    {
        defaults(e);
        more(e);
    };
}

EngineSettings mono(EngineSettings settings)
{
    return [settings](TapeEcho& e)
    {
        settings(e);
        dsptest::makeMono(e);
    };
}

// Sync switched off while idle: the processor starts the free glide from the synced time.
void leaveSync(TapeEcho& e, double freeSeconds)
{
    if (e.synced && e.fadePosition >= 1.0)
        e.delayCurrent = e.fadeTo;
    e.synced = false;
    e.delayTarget = freeSeconds;
}

// Renders a noise burst followed by a tone (long enough for several repeats) through an engine prepared with the
// given kernel; returns the output channels one after the other (only the left one in mono).
std::vector<float> renderThrough(const Case& c, warbler::KernelRequest request, warbler::Kernel& chosen)
{
    TapeEcho engine;
    c.settings(engine);
    warbler::prepareTapeEcho(engine, c.sampleRate, request);
    chosen = engine.kernel;

    const auto frames = (size_t)(0.7 * c.sampleRate);
    const auto burst = dsptest::noise(frames / 8, 0.7f, 99u);
    const auto toneL = dsptest::sine(frames, 190.0, c.sampleRate, 0.4f);
    const auto toneR = dsptest::sine(frames, 523.0, c.sampleRate, 0.6f);
    // Off the vector kernels' batch boundaries, which come every eight frames.
    const size_t changeAt = frames / 2 + 3;
    std::vector<float> out((size_t)c.channels * frames);
    for (size_t i = 0; i < frames; ++i)
    {
        if (c.changeHalfway && i == changeAt)
            c.changeHalfway(engine);
        const float b = i < burst.size() ? burst[i] : 0.0f;
        const float t = i > frames / 2 ? 1.0f : 0.0f;
        const float left = b + t * toneL[i];
        const float right = c.sameSignalInBoth ? left : 0.5f * b + t * toneR[i];
        const auto y = c.channels == 1 ? engine.process(left, left) : engine.process(left, right);
        out[i] = y.left;
        if (c.channels == 2)
            out[frames + i] = y.right;
    }
    return out;
}

struct VectorKernel
{
    warbler::KernelRequest request;
    warbler::Kernel kernel;
};

std::vector<VectorKernel> vectorKernelsThisCpuRuns()
{
    std::vector<VectorKernel> result;
    if (warbler::cpuRunsAvx2Kernel())
        result.push_back({ warbler::KernelRequest::avx2OrScalar, warbler::Kernel::avx2 });
    if (warbler::cpuRunsAvx512Kernel())
        result.push_back({ warbler::KernelRequest::fastest, warbler::Kernel::avx512 });
    return result;
}

const char* nameOf(warbler::Kernel k)
{
    switch (k)
    {
    case warbler::Kernel::scalar:
        return "scalar";
    case warbler::Kernel::avx2:
        return "avx2";
    case warbler::Kernel::avx512:
        return "avx512";
    }
    return "?";
}
} // namespace

TEST(Kernels, VectorKernelMatchesTheScalarKernelOverATableOfSettings)
{
    const auto vectorKernels = vectorKernelsThisCpuRuns();
    if (vectorKernels.empty())
        GTEST_SKIP() << "this CPU or build has no vector kernel";

    const Case cases[] = {
        { "defaults", 48000.0, 2, defaults, {} },
        { "every feature on", 48000.0, 2, allOn, {} },
        { "every feature on, 44.1 kHz", 44100.0, 2, allOn, {} },
        { "every feature on, 96 kHz", 96000.0, 2, allOn, {} },
        { "every feature on, mono", 48000.0, 1, mono(allOn), {} },
        { "burn alone", 48000.0, 2, burnOn, {} },
        { "burn alone, 96 kHz, mono", 96000.0, 1, mono(burnOn), {} },
        { "squish alone", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.squishMode = 2; }), {} },
        { "width alone", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.widthTarget = 1.0; }), {} },
        { "narrow width", 44100.0, 2, defaultsWith([](TapeEcho& e) { e.widthTarget = 0.2; }), {} },
        { "width 75 %, 96 kHz", 96000.0, 2, defaultsWith([](TapeEcho& e) { e.widthTarget = 0.75; }), {} },
        { "width 55 %, 44.1 kHz", 44100.0, 2, defaultsWith([](TapeEcho& e) { e.widthTarget = 0.55; }), {} },
        { "width 100 %, the same signal in both channels",
          48000.0,
          2,
          defaultsWith([](TapeEcho& e) { e.widthTarget = 1.0; }),
          {},
          true },
        { "width 90 %, the same signal in both channels, everything else on",
          44100.0,
          2,
          [](TapeEcho& e)
          {
              allOn(e);
              e.pingPongTarget = 0.0;
              e.widthTarget = 0.9;
          },
          {},
          true },
        { "width raised from 50 % to 100 % halfway", 48000.0, 2, defaults, [](TapeEcho& e) { e.widthTarget = 1.0; } },
        { "glide alone", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.glideMode = 2; }), {} },
        { "memory alone", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.memoryTarget = 1.0; }), {} },
        { "ping-pong alone", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.pingPongTarget = 1.0; }), {} },
        { "filters alone",
          96000.0,
          2,
          defaultsWith([](TapeEcho& e) { dsptest::setFilterCorners(e, 250.0, 4000.0); }),
          {} },
        { "full repeats", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.echoTarget = 1.0; }), {} },
        { "synced 1/16",
          44100.0,
          2,
          defaultsWith(
              [](TapeEcho& e)
              {
                  e.synced = true;
                  e.delayTarget = eighthAt132 / 2.0;
              }),
          {} },
        { "free time changed halfway", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.delayTarget = 0.15; }),
          [](TapeEcho& e) { e.delayTarget = 0.42; } },
        { "burn raised from 0 halfway", 48000.0, 2, defaultsWith([](TapeEcho& e) { e.echoTarget = 0.8; }),
          [](TapeEcho& e) { e.burnTarget = 0.7; } },
        { "burn dropped to 0 halfway, 96 kHz", 96000.0, 2, burnOn, [](TapeEcho& e) { e.burnTarget = 0.0; } },
        { "every feature on, then changed halfway", 48000.0, 2, allOn,
          [](TapeEcho& e)
          {
              leaveSync(e, 0.3);
              e.squishMode = 1;
              e.widthTarget = 0.6;
              e.glideMode = 1;
              e.memoryTarget = 0.0;
              dsptest::setFilterCorners(e, 20.0, 5000.0);
          } },
    };

    for (const auto& c : cases)
    {
        warbler::Kernel chosen;
        const auto scalar = renderThrough(c, warbler::KernelRequest::scalar, chosen);
        ASSERT_EQ(chosen, warbler::Kernel::scalar) << c.name;
        // A silent render would agree trivially.
        EXPECT_GT(dsptest::peak(scalar, 0, scalar.size()), 0.05) << c.name;

        for (const auto& k : vectorKernels)
        {
            const auto vector = renderThrough(c, k.request, chosen);
            ASSERT_EQ(chosen, k.kernel) << c.name;
            double worst = 0.0;
            for (size_t i = 0; i < scalar.size(); ++i)
                worst = std::max(worst, std::abs((double)vector[i] - (double)scalar[i]));
            EXPECT_LE(worst, 1e-7) << c.name << ", " << nameOf(k.kernel);
        }
    }
}

// The vector kernels compute the modulation sines a batch of frames ahead; preparing again in the middle of a batch
// must start from scratch like a new engine, bit for bit.
TEST(Kernels, PreparingAgainInTheMiddleOfABatchStartsAfresh)
{
    const auto vectorKernels = vectorKernelsThisCpuRuns();
    if (vectorKernels.empty())
        GTEST_SKIP() << "this CPU or build has no vector kernel";

    // Long enough for several repeats at the shortest free time.
    const auto input = dsptest::noise(12000, 0.5f, 5u);
    auto render = [&](TapeEcho& e, size_t frames)
    {
        std::vector<float> out;
        for (size_t i = 0; i < frames; ++i)
        {
            const auto y = e.process(input[i], input[i]);
            out.push_back(y.left);
            out.push_back(y.right);
        }
        return out;
    };

    for (const auto& k : vectorKernels)
    {
        TapeEcho used, fresh;
        for (auto* e : { &used, &fresh })
        {
            allOn(*e);
            leaveSync(*e, 0.08);
        }
        warbler::prepareTapeEcho(used, 48000.0, k.request);
        render(used, 51); // the batch is part-used
        warbler::prepareTapeEcho(used, 48000.0, k.request);
        warbler::prepareTapeEcho(fresh, 48000.0, k.request);
        ASSERT_EQ(used.kernel, k.kernel);

        const auto a = render(used, input.size());
        const auto b = render(fresh, input.size());
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << nameOf(k.kernel);
    }
}

TEST(Kernels, DispatchTakesTheScalarKernelWhenAskedAndAVectorOneOnlyWhereTheCpuRunsIt)
{
    using warbler::Kernel;
    const Kernel avx2 = warbler::cpuRunsAvx2Kernel() ? Kernel::avx2 : Kernel::scalar;
    const Kernel fastest = warbler::cpuRunsAvx512Kernel() ? Kernel::avx512 : avx2;
    EXPECT_EQ(warbler::selectKernel(warbler::KernelRequest::scalar), Kernel::scalar);
    EXPECT_EQ(warbler::selectKernel(warbler::KernelRequest::avx2OrScalar), avx2);
    EXPECT_EQ(warbler::selectKernel(warbler::KernelRequest::fastest), fastest);

    struct Request
    {
        const char* environment;
        Kernel expected;
    };
    const Request requests[] = {
        { "scalar", Kernel::scalar }, { "avx2", avx2 }, { nullptr, fastest }, { "", fastest }, { "vector", fastest },
    };
    for (const auto& r : requests)
    {
        TapeEcho engine;
        // Start from a different kernel so that preparation has to choose.
        engine.kernel = r.expected == Kernel::scalar ? Kernel::avx2 : Kernel::scalar;
        const dsptest::ScopedKernelEnvironment environment(r.environment);
        warbler::prepareTapeEcho(engine, 48000.0, warbler::kernelRequestFromEnvironment());
        EXPECT_EQ(engine.kernel, r.expected) << (r.environment ? r.environment : "(unset)");
    }
}
