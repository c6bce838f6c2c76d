#pragma once

// The golden renders: short renders of the engine alone through the scalar kernel, stored in tests/dsp/golden as
// raw float32 little-endian samples (channels interleaved). They hold what the closed-form tests cannot reach, the
// features working together, so that any change of the sound shows. GoldenRenderTests compares against them;
// tests/dsp/golden/GenerateGoldenRenders.cpp writes them (see tests/dsp/golden/README.md).
#include "EngineSettings.h"
#include "EngineTestHelpers.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dsptest::golden
{
// Every case renders this long; the stored part keeps one frame in `frameStride` of it.
constexpr double renderSeconds = 0.2;
constexpr size_t frameStride = 4;
// The first repeats of a burst arrive within the render at this delay.
constexpr double shortDelay = 0.085;

struct Case
{
    const char* file; // name in tests/dsp/golden
    double sampleRate;
    int channels;
    EngineSettings settings;
    EngineSettings changeHalfway = {}; // applied before the frame just after the middle of the render; may be empty
    // Seconds rendered before the stored window starts (MEMORY's ghost returns after six).
    double skipSeconds = 0.0;
    double inputGain = 1.0;
    bool sameSignalInBoth = false; // stereo from a mono source: the widener has to make all of the side
};

inline void plain(warbler::TapeEcho& e)
{
    e.delayTarget = shortDelay;
    e.echoTarget = 0.5;
    e.mixTarget = 0.7;
}

inline void everyFeature(warbler::TapeEcho& e)
{
    setEveryFeatureOn(e, shortDelay);
}

inline EngineSettings plainWith(EngineSettings more)
{
    return [more](warbler::TapeEcho& e)
    {
        plain(e);
        more(e);
    };
}

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        { "plain-48k.f32", 48000.0, 2, plain },
        { "every-feature-48k.f32", 48000.0, 2, everyFeature },
        { "every-feature-44k1.f32", 44100.0, 2, everyFeature },
        { "every-feature-96k.f32", 96000.0, 2, everyFeature },
        { "every-feature-mono-48k.f32", 48000.0, 1,
          [](warbler::TapeEcho& e)
          {
              everyFeature(e);
              makeMono(e);
          } },
        { "every-feature-changed-halfway-48k.f32", 48000.0, 2, everyFeature,
          // A shorter time, so that what is written after the change is heard before the render ends.
          [](warbler::TapeEcho& e)
          {
              e.synced = false;
              e.delayTarget = 0.05;
              e.squishMode = 1;
              e.widthTarget = 0.6;
              e.glideMode = 1;
              e.glideDepth = 0.6;
              setFilterCorners(e, 20.0, 3000.0);
          } },
        { "burn-48k.f32", 48000.0, 2,
          plainWith(
              [](warbler::TapeEcho& e)
              {
                  e.burnTarget = 1.0;
                  e.echoTarget = 0.85;
              }) },
        { "squish-48k.f32", 48000.0, 2, plainWith([](warbler::TapeEcho& e) { e.squishMode = 2; }),
          [](warbler::TapeEcho& e) { e.squishMode = 3; } },
        { "squish-soft-44k1.f32", 44100.0, 2, plainWith([](warbler::TapeEcho& e) { e.squishMode = 1; }) },
        { "width-wide-48k.f32", 48000.0, 2, plainWith([](warbler::TapeEcho& e) { e.widthTarget = 1.0; }) },
        { "width-wide-mono-source-48k.f32",
          48000.0,
          2,
          plainWith([](warbler::TapeEcho& e) { e.widthTarget = 1.0; }),
          {},
          0.0,
          1.0,
          /* sameSignalInBoth */ true },
        { "width-narrow-44k1.f32", 44100.0, 2, plainWith([](warbler::TapeEcho& e) { e.widthTarget = 0.2; }) },
        { "glide-down-two-48k.f32", 48000.0, 2, plainWith([](warbler::TapeEcho& e) { e.glideMode = 2; }) },
        { "glide-up-three-half-depth-96k.f32", 96000.0, 2,
          plainWith(
              [](warbler::TapeEcho& e)
              {
                  e.glideMode = 6;
                  e.glideDepth = 0.5;
              }) },
        { "memory-ghost-48k.f32",
          48000.0,
          2,
          plainWith([](warbler::TapeEcho& e) { e.memoryTarget = 1.0; }),
          {},
          /* skipSeconds */ 6.0 },
        { "ping-pong-48k.f32", 48000.0, 2, plainWith([](warbler::TapeEcho& e) { e.pingPongTarget = 1.0; }) },
        { "filters-48k.f32", 48000.0, 2, plainWith([](warbler::TapeEcho& e) { setFilterCorners(e, 250.0, 4000.0); }) },
        // Enough repeats within the render for the loop to grow into its limiter and the output soft clip.
        { "full-repeats-48k.f32",
          48000.0,
          2,
          plainWith(
              [](warbler::TapeEcho& e)
              {
                  e.echoTarget = 1.0;
                  e.delayTarget = 0.02;
              }),
          {},
          0.0,
          /* inputGain */ 2.5 },
        { "synced-crossfade-48k.f32", 48000.0, 2, plainWith([](warbler::TapeEcho& e) { e.synced = true; }),
          [](warbler::TapeEcho& e) { e.delayTarget = 0.06; } },
        { "free-glide-48k.f32", 48000.0, 2, plain, [](warbler::TapeEcho& e) { e.delayTarget = 0.12; } },
    };
    return table;
}

// A noise burst in the first 10 ms, then silence, then from the middle on a tone (another pitch on the right).
inline StereoBuffer input(double sampleRate, size_t frames)
{
    StereoBuffer x { noise(frames, 0.7f, 99u), noise(frames, 0.5f, 98u) };
    const auto toneL = sine(frames, 190.0, sampleRate, 0.4f);
    const auto toneR = sine(frames, 523.0, sampleRate, 0.5f);
    const auto burst = (size_t)(0.01 * sampleRate);
    for (size_t i = burst; i < frames; ++i)
    {
        const bool tone = i >= frames / 2;
        x.left[i] = tone ? toneL[i] : 0.0f;
        x.right[i] = tone ? toneR[i] : 0.0f;
    }
    return x;
}

// Renders a case with the given kernel; returns the stored frames, channels interleaved.
inline std::vector<float> render(const Case& c, warbler::KernelRequest kernel)
{
    warbler::TapeEcho engine;
    c.settings(engine);
    warbler::prepareTapeEcho(engine, c.sampleRate, kernel);

    const auto frames = (size_t)(renderSeconds * c.sampleRate);
    const auto skip = (size_t)(c.skipSeconds * c.sampleRate);
    const auto x = input(c.sampleRate, frames);
    std::vector<float> stored;
    for (size_t i = 0; i < skip + frames; ++i)
    {
        if (c.changeHalfway && i == skip + frames / 2 + 1)
            c.changeHalfway(engine);
        const float l = i < frames ? (float)c.inputGain * x.left[i] : 0.0f;
        const float r = c.sameSignalInBoth ? l : i < frames ? (float)c.inputGain * x.right[i] : 0.0f;
        // A mono bus feeds the same sample to both sides and keeps the left result.
        const auto y = c.channels == 1 ? engine.process(l, l) : engine.process(l, r);
        if (i < skip || (i - skip) % frameStride != 0)
            continue;
        stored.push_back(y.left);
        if (c.channels == 2)
            stored.push_back(y.right);
    }
    return stored;
}

// Float32 little-endian, whatever the machine's byte order.
inline bool write(const std::string& path, const std::vector<float>& samples)
{
    std::string bytes;
    for (const float v : samples)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b)
            bytes.push_back((char)((bits >> (8 * b)) & 0xffu));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

// Empty when the file is missing; a partial last sample is dropped (the comparison then fails on the length).
inline std::vector<float> read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= (std::uint32_t)(unsigned char)bytes[i + (size_t)b] << (8 * b);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        samples.push_back(v);
    }
    return samples;
}
} // namespace dsptest::golden
