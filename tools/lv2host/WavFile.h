#pragma once

#include <string>
#include <vector>

namespace lv2host
{
// Audio as deinterleaved float channels.
struct Audio
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Reads RIFF WAVE files with 16-, 24- or 32-bit integer or 32-bit float
// samples. Returns false (with a reason in `error`) for anything else.
bool readWav(const std::string& path, Audio& audio, std::string& error);

// Writes 32-bit float WAVE.
bool writeWav(const std::string& path, const Audio& audio, std::string& error);
} // namespace lv2host
