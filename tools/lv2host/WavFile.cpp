/*
 * Converts between WAVE files and separate float channels, holding the whole file in memory both
 * ways. Reading walks the chunks once, notes the format fields and where the samples lie, and
 * decodes only after that combination has been accepted. Writing builds header and interleaved
 * samples in one string. Numbers pass through byte-wise little-endian helpers, so the byte order
 * of the machine does not matter.
 */
#include "WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lv2host
{
namespace
{
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xfffe;

uint32_t readLe(const unsigned char* p, int bytes)
{
    uint32_t value = 0;
    // Starts at the last byte, which is the most significant: the hex bytes 34 12 give 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

void appendLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

float decodeSample(const unsigned char* p, uint16_t format, int bits)
{
    if (format == formatFloat)
    {
        const uint32_t raw = readLe(p, 4);
        float value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    const int bytes = bits / 8;
    uint32_t raw = readLe(p, bytes);
    const uint32_t signBit = 1u << (bits - 1);
    // Values with the top bit set are moved down by the full range: at 16 bits 0x8000 is 32768 -
    // 65536 = -32768 and decodes to -1.0, while 0x7fff gives 32767/32768. The 64-bit type is
    // needed because 1 << 32 does not fit in 32 bits.
    const int64_t signedValue = (raw & signBit) ? int64_t(raw) - (int64_t(1) << bits) : int64_t(raw);
    return static_cast<float>(static_cast<double>(signedValue) / static_cast<double>(signBit));
}
} // namespace

bool readWav(const std::string& path, Audio& audio, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0)
    {
        error = path + " is not a WAVE file";
        return false;
    }

    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;

    for (size_t pos = 12; pos + 8 <= data.size();)
    {
        const unsigned char* chunk = data.data() + pos;
        const size_t size = readLe(chunk + 4, 4);
        // A chunk that claims more than the file holds is cut to what is there, so a truncated
        // file still yields its samples.
        const size_t available = std::min(size, data.size() - pos - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16)
        {
            format = static_cast<uint16_t>(readLe(chunk + 8, 2));
            channels = static_cast<uint16_t>(readLe(chunk + 10, 2));
            rate = readLe(chunk + 12, 4);
            bits = static_cast<uint16_t>(readLe(chunk + 22, 2));
            // The extensible layout keeps the actual format code in the first two bytes of its
            // sub-format field, 24 bytes into the chunk body.
            if (format == formatExtensible && available >= 26)
                format = static_cast<uint16_t>(readLe(chunk + 32, 2));
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            samples = chunk + 8;
            sampleBytes = available;
        }
        // Chunks start on even offsets: a body of 5 bytes is followed by one pad byte, a step of
        // 14 in all.
        pos += 8 + size + (size & 1);
    }

    const bool supported =
        (format == formatPcm && (bits == 16 || bits == 24 || bits == 32)) || (format == formatFloat && bits == 32);
    if (!supported || channels == 0 || rate == 0 || samples == nullptr)
    {
        error = path + ": unsupported WAVE layout";
        return false;
    }

    const size_t frameBytes = size_t(channels) * (bits / 8);
    // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames.
    const size_t frames = sampleBytes / frameBytes;
    audio.sampleRate = rate;
    audio.channels.assign(channels, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (size_t ch = 0; ch < channels; ++ch)
            audio.channels[ch][i] = decodeSample(samples + i * frameBytes + ch * (bits / 8), format, bits);
    return true;
}

bool writeWav(const std::string& path, const Audio& audio, std::string& error)
{
    const auto channels = static_cast<uint32_t>(audio.channels.size());
    const auto frames = static_cast<uint32_t>(audio.frames());
    const uint32_t dataBytes = frames * channels * 4;

    std::string out;
    out += "RIFF";
    // 36 is what follows the size field before the samples: 4 for WAVE, 8 + 16 for the format
    // chunk and 8 for the data chunk's header.
    appendLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    appendLe(out, 16, 4);
    appendLe(out, formatFloat, 2);
    appendLe(out, channels, 2);
    appendLe(out, static_cast<uint32_t>(audio.sampleRate), 4);
    appendLe(out, static_cast<uint32_t>(audio.sampleRate) * channels * 4, 4);
    appendLe(out, channels * 4, 2);
    appendLe(out, 32, 2);
    out += "data";
    appendLe(out, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t ch = 0; ch < channels; ++ch)
        {
            uint32_t raw;
            // frames() measures channel 0, so the other channels must be at least as long.
            std::memcpy(&raw, &audio.channels[ch][i], sizeof raw);
            appendLe(out, raw, 4);
        }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A failed open leaves the stream failed too, so this one test covers both.
    if (!file)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
} // namespace lv2host
