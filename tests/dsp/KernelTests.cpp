// The vector kernel must sound like the scalar one: every setting renders to the same float output within 1e-7.
#include "DspTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace parameterId = warbler::parameterId;

namespace
{
using Settings = std::function<void(WarblerProcessor&)>;

// One row of the table. The row is rendered once per kernel, each time on a new processor, so
// settings and changeHalfway have to do the same thing on every call or the renders would differ
// for reasons other than the kernel.
struct Case
{
    const char* name;
    double sampleRate;
    int channels;
    int blockSize;
    Settings settings;
    Settings changeHalfway;        // applied between two blocks in the middle of the run; may be empty
    bool sameSignalInBoth = false; // stereo with identical channels: the widener has to make all of the side
};

// Serves the burn rows, including the one that starts here and drops burn to 0 halfway.
void burnOn(WarblerProcessor& p)
{
    setPlainValue(p.parameters, parameterId::burn, 100.0f);
    setPlainValue(p.parameters, parameterId::echo, 85.0f);
}

// setEveryFeatureOn leaves mix alone, so it is set here. Rows that need a variation call this
// first and then overwrite single parameters.
void allOn(WarblerProcessor& p)
{
    setPlainValue(p.parameters, parameterId::mix, 70.0f);
    dsptest::setEveryFeatureOn(p);
}

// Renders a noise burst followed by a tone (long enough for several repeats) through a processor prepared with the
// given kernel; returns the output channels one after the other (the second one stays silent in mono).
std::vector<float> renderThrough(const Case& c, const char* kernelRequest, warbler::Kernel& chosen)
{
    WarblerProcessor processor;
    // The layout has to be in place before prepareToPlay; a stereo case keeps the layout the
    // processor was built with.
    if (c.channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add(juce::AudioChannelSet::mono());
        mono.outputBuses.add(juce::AudioChannelSet::mono());
        EXPECT_TRUE(processor.setBusesLayout(mono));
    }
    // The processor holds only a pointer to the play head, so it must live through the last
    // processBlock call. At 132 BPM a 1/8 lasts 60 / 132 / 2 = 0.227 s and a 1/16 0.114 s, so the
    // 0.7 s run covers about three or six synced delay periods.
    dsptest::TempoPlayHead playHead;
    playHead.bpm = 132.0;
    processor.setPlayHead(&playHead);
    c.settings(processor);
    {
        // The kernel is chosen inside prepareToPlay, so the variable has to be set only around
        // that call. The scope ends right after it, which keeps the request from leaking into the
        // next render.
        const dsptest::ScopedKernelEnvironment environment(kernelRequest);
        processor.prepareToPlay(c.sampleRate, c.blockSize);
    }
    // Handed back so that the caller can assert which kernel ran; otherwise a request that fell
    // back to scalar would compare scalar with itself and pass.
    chosen = processor.engine.kernel;

    const auto frames = (size_t)(0.7 * c.sampleRate);
    // The fixed seed gives every kernel the same burst. At 48 kHz there are 33600 frames: the
    // burst fills the first 4200, then the input is silent until the tone enters after frame
    // 16800.
    const auto burst = dsptest::noise(frames / 8, 0.7f, 99u);
    const auto toneL = dsptest::sine(frames, 190.0, c.sampleRate, 0.4f);
    const auto toneR = dsptest::sine(frames, 523.0, c.sampleRate, 0.6f);
    // Left takes the first half of the vector and right the second, so right sample i is at frames
    // + i.
    std::vector<float> signal(2 * frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const float b = i < burst.size() ? burst[i] : 0.0f;
        const float t = i > frames / 2 ? 1.0f : 0.0f;
        signal[i] = b + t * toneL[i];
        // Normally the right channel differs from the left in burst level and tone pitch. In mono
        // the second half keeps its zeros, because the block below then has only one channel.
        if (c.channels == 2)
            signal[frames + i] = c.sameSignalInBoth ? signal[i] : 0.5f * b + t * toneR[i];
    }

    juce::MidiBuffer midi;
    for (size_t start = 0; start < frames; start += (size_t)c.blockSize)
    {
        // True for exactly one block, the one with start < frames / 2 <= start + blockSize. With
        // 33600 frames and blocks of 512 that is the block at 16384, since 16384 + 512 = 16896
        // reaches 16800 while the block before ends at 16384.
        if (c.changeHalfway && start < frames / 2 && start + (size_t)c.blockSize >= frames / 2)
            c.changeHalfway(processor);
        // The last block may be shorter: 33600 frames in blocks of 512 leave 320.
        const auto n = std::min((size_t)c.blockSize, frames - start);
        // The block refers to this memory instead of copying it, so processBlock overwrites the
        // input in signal with the output.
        float* channels[] = { signal.data() + start, signal.data() + frames + start };
        juce::AudioBuffer<float> block(channels, c.channels, (int)n);
        processor.processBlock(block, midi);
    }
    return signal;
}
} // namespace

TEST(Kernels, VectorKernelMatchesTheScalarKernelOverATableOfSettings)
{
    if (!warbler::cpuRunsAvx2Kernel())
        GTEST_SKIP() << "this CPU or build has no vector kernel";

    // An empty changeHalfway ({}) tests false and is skipped. Blocks of 1 and 17 frames are no
    // multiple of a vector width, so work done several frames at a time has to carry over or
    // finish with leftovers.
    const Case cases[] = {
        { "defaults", 48000.0, 2, 512, [](WarblerProcessor&) {}, {} },
        { "every feature on", 48000.0, 2, 512, allOn, {} },
        { "every feature on, 44.1 kHz, block 17", 44100.0, 2, 17, allOn, {} },
        { "every feature on, 96 kHz, block 1", 96000.0, 2, 1, allOn, {} },
        { "every feature on, mono", 48000.0, 1, 512, allOn, {} },
        { "burn alone", 48000.0, 2, 512, burnOn, {} },
        { "burn alone, 96 kHz, mono, block 17", 96000.0, 1, 17, burnOn, {} },
        { "squish alone",
          48000.0,
          2,
          512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::squish, 2.0f); },
          {} },
        { "width alone",
          48000.0,
          2,
          512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::width, 100.0f); },
          {} },
        { "narrow width",
          44100.0,
          2,
          17,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::width, 20.0f); },
          {} },
        { "width 75 %, 96 kHz, block 17",
          96000.0,
          2,
          17,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::width, 75.0f); },
          {} },
        { "width 55 %, 44.1 kHz, block 1",
          44100.0,
          2,
          1,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::width, 55.0f); },
          {} },
        { "width 100 %, the same signal in both channels",
          48000.0,
          2,
          512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::width, 100.0f); },
          {},
          true },
        { "width 90 %, the same signal in both channels, everything else on",
          44100.0,
          2,
          17,
          [](WarblerProcessor& p)
          {
              // Must come first: allOn sets ping-pong to 1 and width to 100, and the two lines
              // below replace those values.
              allOn(p);
              setPlainValue(p.parameters, parameterId::pingPong, 0.0f);
              setPlainValue(p.parameters, parameterId::width, 90.0f);
          },
          {},
          true },
        { "width raised from 50 % to 100 % halfway", 48000.0, 2, 17,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::width, 50.0f); },
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::width, 100.0f); } },
        { "glide alone",
          48000.0,
          2,
          512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::glideDown2, 1.0f); },
          {} },
        { "memory alone",
          48000.0,
          2,
          512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::memory, 100.0f); },
          {} },
        { "ping-pong alone",
          48000.0,
          2,
          17,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::pingPong, 1.0f); },
          {} },
        { "filters alone",
          96000.0,
          2,
          512,
          [](WarblerProcessor& p)
          {
              setPlainValue(p.parameters, parameterId::filterHp, 250.0f);
              setPlainValue(p.parameters, parameterId::filterLp, 4000.0f);
          },
          {} },
        { "full repeats",
          48000.0,
          2,
          512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::echo, 100.0f); },
          {} },
        { "synced 1/16",
          44100.0,
          2,
          512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::sync, 2.0f); },
          {} },
        { "free time changed halfway", 48000.0, 2, 17,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::time, 150.0f); },
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::time, 420.0f); } },
        { "burn raised from 0 halfway", 48000.0, 2, 512,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::echo, 80.0f); },
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::burn, 70.0f); } },
        { "burn dropped to 0 halfway, 96 kHz, block 1", 96000.0, 2, 1, burnOn,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::burn, 0.0f); } },
        { "every feature on, then changed halfway", 48000.0, 2, 512, allOn,
          [](WarblerProcessor& p)
          {
              // Sync at 0 hands the delay over to the free time. Burn, ping-pong, filterLp, echo
              // and mix stay as allOn left them.
              setPlainValue(p.parameters, parameterId::sync, 0.0f);
              setPlainValue(p.parameters, parameterId::squish, 1.0f);
              setPlainValue(p.parameters, parameterId::width, 60.0f);
              setPlainValue(p.parameters, parameterId::glideUp3, 0.0f);
              setPlainValue(p.parameters, parameterId::glideDown, 1.0f);
              setPlainValue(p.parameters, parameterId::memory, 0.0f);
              setPlainValue(p.parameters, parameterId::filterHp, 20.0f);
          } },
    };

    struct VectorKernel
    {
        const char* request;
        warbler::Kernel kernel;
        bool runs;
    };
    // AVX-512 has no request word of its own. Null leaves the variable unset, which selects the
    // fastest kernel, and that is avx512 just where the runs flag is true.
    const VectorKernel vectorKernels[] = {
        { "avx2", warbler::Kernel::avx2, warbler::cpuRunsAvx2Kernel() },
        { nullptr, warbler::Kernel::avx512, warbler::cpuRunsAvx512Kernel() },
    };

    for (const auto& c : cases)
    {
        warbler::Kernel chosen;
        const auto scalar = renderThrough(c, "scalar", chosen);
        // An assertion that ends the test, since without a scalar reference the comparisons below
        // mean nothing.
        ASSERT_EQ(chosen, warbler::Kernel::scalar) << c.name;
        double largest = 0.0;
        for (const float x : scalar)
            largest = std::max(largest, (double)std::abs(x));
        // A silent render would agree trivially.
        EXPECT_GT(largest, 0.05) << c.name;

        for (const auto& k : vectorKernels)
        {
            if (!k.runs)
                continue;
            const auto vector = renderThrough(c, k.request, chosen);
            ASSERT_EQ(chosen, k.kernel) << c.name;
            double worst = 0.0;
            for (size_t i = 0; i < scalar.size(); ++i)
                worst = std::max(worst, std::abs((double)vector[i] - (double)scalar[i]));
            // Between 0.5 and 1 neighbouring floats are about 6e-8 apart, so the limit lets a
            // sample differ by one step. From 1 upwards the spacing is 1.2e-7 and the samples must
            // be equal.
            EXPECT_LE(worst, 1e-7) << c.name << ", " << (k.request ? k.request : "fastest");
        }
    }
}

// The vector kernels compute the modulation sines a batch of frames ahead; preparing again in the middle of a batch
// must start from scratch like a new instance, bit for bit.
TEST(Kernels, PreparingAgainInTheMiddleOfABatchStartsAfresh)
{
    if (!warbler::cpuRunsAvx2Kernel())
        GTEST_SKIP() << "this CPU or build has no vector kernel";

    constexpr int blockSize = 17;
    // Long enough for several repeats at the shortest free time.
    const auto input = dsptest::noise(12000, 0.5f, 5u);
    // Feeds the same input to both channels and processes whole blocks only: 12000 frames make 705
    // blocks, or 11985 frames. The output is 17 left samples, then 17 right, block after block.
    auto render = [&](WarblerProcessor& p, size_t frames)
    {
        std::vector<float> out;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block(2, blockSize);
        for (size_t start = 0; start + blockSize <= frames; start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, input.data() + start, blockSize);
            p.processBlock(block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert(out.end(), block.getReadPointer(ch), block.getReadPointer(ch) + blockSize);
        }
        return out;
    };

    WarblerProcessor used, fresh;
    // Both instances get identical settings, so only the earlier run can set them apart. Sync at 0
    // makes the 80 ms free time count: 3840 frames at 48 kHz, about three delay periods in the
    // run.
    for (auto* p : { &used, &fresh })
    {
        allOn(*p);
        setPlainValue(p->parameters, parameterId::sync, 0.0f);
        setPlainValue(p->parameters, parameterId::time, 80.0f);
    }
    used.prepareToPlay(48000.0, blockSize);
    // The output is dropped; only the state this leaves in the processor matters.
    render(used, 3 * blockSize); // 51 frames: the batch is part-used
    used.prepareToPlay(48000.0, blockSize);
    fresh.prepareToPlay(48000.0, blockSize);
    // No request is made here, so the kernel follows the surrounding environment. The scalar one
    // has to be ruled out, or the batch would not be exercised.
    ASSERT_NE(used.engine.kernel, warbler::Kernel::scalar);

    const auto a = render(used, input.size());
    const auto b = render(fresh, input.size());
    ASSERT_EQ(a.size(), b.size());
    // Stops at the first difference. Index 40 is block 40 / 34 = 1, remainder 6, so the left
    // channel at frame 17 + 6 = 23.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "sample " << i;
}

TEST(Kernels, DispatchTakesTheScalarKernelWhenAskedAndAVectorOneOnlyWhereTheCpuRunsIt)
{
    using warbler::Kernel;
    // The expectations step down with the CPU: with AVX2 but no AVX-512 both constants are avx2,
    // and with neither both are scalar.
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
    // Unset, empty and unknown values all have to end at the fastest kernel.
    const Request requests[] = {
        { "scalar", Kernel::scalar }, { "avx2", avx2 }, { nullptr, fastest }, { "", fastest }, { "vector", fastest },
    };
    for (const auto& r : requests)
    {
        WarblerProcessor processor;
        // Start from a different kernel so that preparation has to choose.
        processor.engine.kernel = r.expected == Kernel::scalar ? Kernel::avx2 : Kernel::scalar;
        // Lasts to the end of the iteration, so the old value is back before the next request is
        // set.
        const dsptest::ScopedKernelEnvironment environment(r.environment);
        processor.prepareToPlay(48000.0, 64);
        EXPECT_EQ(processor.engine.kernel, r.expected) << (r.environment ? r.environment : "(unset)");
    }
}
