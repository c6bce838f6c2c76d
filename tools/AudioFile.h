#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

namespace newtlark
{
// Sample formats `--format` chooses between.
enum class SampleFormat
{
    float32,
    pcm24,
    pcm16,
};

// The file formats the tool writes, chosen by the output file's extension.
enum class FileFormat
{
    wav,
    aiff,
    flac,
    oggVorbis,
};

// What an output file will be: its container and (where it has one) its
// sample format.
struct OutputFormat
{
    FileFormat file = FileFormat::wav;
    SampleFormat sample = SampleFormat::float32;
};

// The file format an output name asks for (".wav", ".aif", ".aiff", ".flac",
// ".ogg", ".oga", any letter case), or nothing.
std::optional<FileFormat> fileFormatForName(const juce::File& file);

// Combines the file format with an optional --format choice, applying the
// defaults (32-bit float for WAV and AIFF, 24-bit for FLAC). Returns the
// message to print when the two do not fit together.
std::optional<juce::String> chooseOutputFormat(FileFormat file, std::optional<SampleFormat> requested,
                                               OutputFormat& chosen);

juce::String describeFileFormat(FileFormat format);

// An audio file open for reading through libsndfile.
class AudioFileReader
{
public:
    ~AudioFileReader();

    // Opens `file`; on failure returns nothing and sets `error` to the reason
    // (the OS's reason for missing files and permissions, the format's name
    // when it cannot be read).
    static std::unique_ptr<AudioFileReader> open(const juce::File& file, juce::String& error);

    int channels() const { return numChannels; }
    double sampleRate() const { return rate; }

    // The length the file's header announces, or nothing for a stream that
    // does not say (a FLAC with a total of 0). It is only a claim: the data
    // may end sooner (a cut file) and reading goes by the data, never by it.
    std::optional<juce::int64> announcedLength() const { return announced; }

    // Reads the next `count` frames into channels 0.. of `buffer` from
    // `startSample` on and returns how many the file still held; the rest of
    // the `count` frames are zero-filled. Fewer than `count` means the data
    // has ended.
    int readNext(juce::AudioBuffer<float>& buffer, int startSample, int count);

private:
    AudioFileReader() = default;
    struct SndFile;
    std::unique_ptr<SndFile> sound;
    std::vector<float> interleaved;
    int numChannels = 0;
    double rate = 0.0;
    std::optional<juce::int64> announced;
};

// An audio file written through a hidden temporary file next to the target,
// which replaces the target only when `commit` succeeds. Destroying an
// uncommitted writer removes the temporary file, so a failed or interrupted
// render leaves neither a partial file nor a changed target.
//
// A target that exists and is not a regular file is never replaced: a
// character device the user names (a link to /dev/null, say) is written
// into directly, when `devicesAllowed`; anything else (a FIFO, a socket, a
// block device, or a device met inside a batch folder) is refused.
class AudioFileWriter
{
public:
    ~AudioFileWriter();

    static std::unique_ptr<AudioFileWriter> create(const juce::File& target, OutputFormat format, int channels,
                                                   double sampleRate, bool devicesAllowed, juce::String& error);

    bool write(const juce::AudioBuffer<float>& buffer, int count, juce::String& error);

    // Closes the file and moves it over the target (or, for a device, just
    // closes it).
    bool commit(juce::String& error);

private:
    AudioFileWriter() = default;
    void discard();

    struct SndFile;
    std::unique_ptr<SndFile> sound;
    std::vector<float> interleaved;
    juce::File target;
    std::string temporaryPath; // empty when writing straight into a device
    int numChannels = 0;
    bool isFloatWav = false;
};
} // namespace newtlark
