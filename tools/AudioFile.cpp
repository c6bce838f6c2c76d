#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace newtlark
{
namespace
{
// Vorbis quality on libsndfile's 0..1 scale; high, since a render is usually
// the last step before listening.
constexpr double vorbisQuality = 0.8;

// Callers pass errno straight after the failed call, since a later library call may overwrite it.
juce::String systemReason(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}

// libsndfile's messages end in a full stop and sometimes start with "System
// error : "; trim both so they read as the tail of our own line.
juce::String libraryReason(SNDFILE* handle)
{
    // A null handle asks for the error of the last failed open, the one case where there is no
    // handle to ask. When the prefix below is absent, fromLastOccurrenceOf returns the whole text,
    // so other messages pass through unchanged.
    auto text = juce::String::fromUTF8(sf_strerror(handle)).trim();
    text = text.fromLastOccurrenceOf("System error : ", false, false);
    if (text.endsWithChar('.'))
        text = text.dropLastCharacters(1);
    return text;
}

struct FormatName
{
    const char* extension;
    FileFormat format;
};

// The extensions are lower case and keep their dot, to match what fileFormatForName looks up.
constexpr FormatName formatNames[] = {
    { ".wav", FileFormat::wav },       { ".wave", FileFormat::wav },      { ".aif", FileFormat::aiff },
    { ".aiff", FileFormat::aiff },     { ".aifc", FileFormat::aiff },     { ".flac", FileFormat::flac },
    { ".ogg", FileFormat::oggVorbis }, { ".oga", FileFormat::oggVorbis },
};

// Combines the container with a sample type. Vorbis is compressed and has no such choice, so it
// ignores the sample field, which chooseOutputFormat leaves unset for it.
int libraryFormat(OutputFormat format)
{
    const int subtype = format.sample == SampleFormat::float32 ? SF_FORMAT_FLOAT
                        : format.sample == SampleFormat::pcm24 ? SF_FORMAT_PCM_24
                                                               : SF_FORMAT_PCM_16;
    switch (format.file)
    {
    case FileFormat::wav:
        return SF_FORMAT_WAV | subtype;
    case FileFormat::aiff:
        return SF_FORMAT_AIFF | subtype;
    case FileFormat::flac:
        return SF_FORMAT_FLAC | subtype;
    case FileFormat::oggVorbis:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    // Reached only for a value outside the enum; create then rejects the 0 in its format check.
    return 0;
}

// Each byte is widened before the shift, so a high top byte cannot run into the sign bit of an
// int. The bytes 18, 0, 0, 0 give 18.
std::uint32_t readLittle32(const unsigned char* bytes)
{
    return (std::uint32_t)bytes[0] | (std::uint32_t)bytes[1] << 8 | (std::uint32_t)bytes[2] << 16 |
           (std::uint32_t)bytes[3] << 24;
}

void writeLittle32(unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (unsigned char)(value >> (8 * i));
}

// A WAV fmt chunk for anything but plain PCM should end in a two-byte size of
// its extension (zero for float); libsndfile leaves it out of float files and
// sox warns about every such file. libsndfile also writes a PAD chunk before
// the audio, so the two bytes fit by taking them from the padding: the header
// is rewritten in place and the audio does not move. Files laid out otherwise
// are left as they are (readable, just not to sox's taste).
void addFloatWavExtensionSize(int descriptor)
{
    constexpr size_t headerLimit = 4096;
    unsigned char header[headerLimit];
    // A failed read gives -1 and so falls under the same test as a file too short for the 12-byte
    // RIFF header.
    const auto got = ::pread(descriptor, header, headerLimit, 0);
    if (got < 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return;

    // The chunks before "data": fmt must be the plain 16-byte form and a PAD
    // chunk must have at least two bytes to give.
    std::vector<unsigned char> rebuilt(header, header + 12);
    // Both flags must be set before anything is written: the two bytes that fmt gains have to be
    // the two that PAD loses. That also keeps the total length, so the RIFF size copied at the
    // front stays right.
    bool fmtExtended = false;
    bool padShrunk = false;
    for (size_t offset = 12; offset + 8 <= (size_t)got;)
    {
        const auto size = readLittle32(header + offset + 4);
        if (std::memcmp(header + offset, "data", 4) == 0)
        {
            // The rebuilt chunks must end exactly where the data chunk begins. With fmt at 12 and
            // a 100-byte PAD at 36, data starts at 144 and the rebuilt length is 38 + 8 + 98 =
            // 144. A PAD of odd size comes out one byte short, because its alignment byte is not
            // copied, and the file is left alone.
            if (!fmtExtended || !padShrunk || rebuilt.size() != offset)
                return;
            if (::pwrite(descriptor, rebuilt.data(), rebuilt.size(), 0) != (ssize_t)rebuilt.size())
                return;
            return;
        }
        // RIFF chunks start on even offsets, so an odd size is followed by one byte that the size
        // does not count. A chunk that runs past the bytes read ends the attempt, since it could
        // not be copied whole.
        const size_t next = offset + 8 + size + (size & 1u);
        if (next > (size_t)got)
            return;
        if (std::memcmp(header + offset, "fmt ", 4) == 0)
        {
            // Any other size, such as 18, means that the chunk already has an extension or a
            // different form.
            if (size != 16)
                return;
            // 18 is the original 16 bytes plus the two-byte extension size, whose zero value is
            // pushed after the copied body.
            const unsigned char chunk[8] = { 'f', 'm', 't', ' ', 18, 0, 0, 0 };
            rebuilt.insert(rebuilt.end(), chunk, chunk + 8);
            rebuilt.insert(rebuilt.end(), header + offset + 8, header + offset + 24);
            rebuilt.push_back(0);
            rebuilt.push_back(0);
            fmtExtended = true;
        }
        else if (std::memcmp(header + offset, "PAD ", 4) == 0 && fmtExtended && !padShrunk && size >= 2)
        {
            // Only a PAD that follows fmt is shortened, and only the first one. Its contents are
            // padding, so zeros replace them.
            unsigned char chunk[8] = { 'P', 'A', 'D', ' ', 0, 0, 0, 0 };
            writeLittle32(chunk + 4, size - 2);
            rebuilt.insert(rebuilt.end(), chunk, chunk + 8);
            rebuilt.insert(rebuilt.end(), (size_t)size - 2, (unsigned char)0);
            padShrunk = true;
        }
        else
        {
            // Other chunks are copied with their header and alignment byte, so they only shift by
            // two bytes when they lie between fmt and PAD.
            rebuilt.insert(rebuilt.end(), header + offset, header + next);
        }
        offset = next;
    }
}

// Permission bits for a new output: those of the file it replaces, else what
// the user's umask gives a freshly created file.
mode_t outputMode(const std::string& targetPath)
{
    struct stat existing
    {
    };
    // The mask keeps the set-id and sticky bits as well as the ordinary permissions, and drops the
    // file type bits.
    if (::stat(targetPath.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    // umask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
} // namespace

// Judges by the name alone and ignores case, so "Take.WAV" is a WAV. The reader uses the answer
// only to word its error message; libsndfile decides from the content what it can open.
std::optional<FileFormat> fileFormatForName(const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    for (const auto& name : formatNames)
        if (extension == name.extension)
            return name.format;
    return std::nullopt;
}

juce::String describeFileFormat(FileFormat format)
{
    switch (format)
    {
    case FileFormat::wav:
        return "WAV";
    case FileFormat::aiff:
        return "AIFF";
    case FileFormat::flac:
        return "FLAC";
    case FileFormat::oggVorbis:
        return "Ogg Vorbis";
    }
    return {};
}

// The returned string is the error, so an empty optional means success. Without a request, WAV and
// AIFF get float and FLAC gets 24-bit. The file field is set even when the request is refused, so
// the result must not be used then.
std::optional<juce::String> chooseOutputFormat(FileFormat file, std::optional<SampleFormat> requested,
                                               OutputFormat& chosen)
{
    chosen.file = file;
    switch (file)
    {
    case FileFormat::wav:
    case FileFormat::aiff:
        chosen.sample = requested.value_or(SampleFormat::float32);
        return std::nullopt;
    case FileFormat::flac:
        // An empty request does not compare equal to float32, so it passes on to the 24-bit
        // default below.
        if (requested == SampleFormat::float32)
            return juce::String("--format float does not fit FLAC, which holds 16 or 24-bit samples "
                                "(use --format 24 or 16, or a .wav/.aiff output)");
        chosen.sample = requested.value_or(SampleFormat::pcm24);
        return std::nullopt;
    case FileFormat::oggVorbis:
        if (requested)
            return juce::String("--format does not apply to Ogg Vorbis, which has no sample format "
                                "(leave it out, or use a .wav/.aiff/.flac output)");
        return std::nullopt;
    }
    return std::nullopt;
}

// Owns the libsndfile handle, so destroying a reader closes its file.
struct AudioFileReader::SndFile
{
    SNDFILE* handle = nullptr;
    ~SndFile()
    {
        if (handle != nullptr)
            sf_close(handle);
    }
};

// Defined here because the SndFile it destroys is complete only in this file.
AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::open(const juce::File& file, juce::String& error)
{
    // Opened without blocking and checked on the open descriptor itself: a
    // FIFO would otherwise hold open() until some writer came (deaf to
    // SIGTERM meanwhile), and a check on the path before opening could be
    // answered by another file than the one then opened.
    const auto path = file.getFullPathName().toStdString();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
    {
        error = errno == EISDIR ? juce::String("is a folder, not an audio file") : systemReason(errno);
        return {};
    }
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        error = S_ISDIR(status.st_mode) ? "is a folder, not an audio file"
                                        : "not a regular file (a FIFO, device or socket); the tool reads audio files";
        ::close(descriptor);
        return {};
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);

    SF_INFO info {};
    SNDFILE* handle = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (handle == nullptr)
    {
        const auto reason = libraryReason(nullptr);
        if (const auto known = fileFormatForName(file))
            error = "not a readable " + describeFileFormat(*known) + " file (" + reason + ")";
        else
            error = "unsupported format \"" + file.getFileExtension().trimCharactersAtStart(".") +
                    "\" (the tool reads WAV, AIFF, FLAC and Ogg Vorbis; " + reason + ")";
        return {};
    }

    std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
    reader->sound = std::make_unique<SndFile>();
    reader->sound->handle = handle;
    reader->numChannels = info.channels;
    reader->rate = (double)info.samplerate;
    // libsndfile gives the largest count there is for a stream of unknown length.
    if (info.frames >= 0 && info.frames != SF_COUNT_MAX)
        reader->announced = (juce::int64)info.frames;
    return reader;
}

int AudioFileReader::readNext(juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    interleaved.resize((size_t)count * (size_t)numChannels);
    const auto got = (int)std::clamp<sf_count_t>(sf_readf_float(sound->handle, interleaved.data(), count), 0, count);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* destination = buffer.getWritePointer(channel, startSample);
        for (int i = 0; i < got; ++i)
            destination[i] = interleaved[(size_t)i * (size_t)numChannels + (size_t)channel];
        std::fill(destination + got, destination + count, 0.0f);
    }
    return got;
}

// Has no closing destructor, unlike the reader's, because commit needs the result of sf_close.
// Other paths close the handle in discard.
struct AudioFileWriter::SndFile
{
    SNDFILE* handle = nullptr;
};

AudioFileWriter::~AudioFileWriter()
{
    discard();
}

// Can be called in any state and more than once: each step checks that there is something left to
// release. After a successful commit nothing is, so the destructor does not touch the finished
// file.
void AudioFileWriter::discard()
{
    if (sound != nullptr && sound->handle != nullptr)
        sf_close(sound->handle);
    sound.reset();
    if (!temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
}

namespace
{
enum class TargetKind
{
    absent,
    regular,
    characterDevice,
    otherSpecial,
};

// What the target is, through any links (a link to a regular file is
// replaced as a regular file always was).
TargetKind kindOfTarget(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return TargetKind::absent;
    if (S_ISREG(status.st_mode))
        return TargetKind::regular;
    return S_ISCHR(status.st_mode) ? TargetKind::characterDevice : TargetKind::otherSpecial;
}

// Opens the target device for writing. Non-blocking only for the open, so a
// device that waits for a peer cannot hold the tool.
int openDevice(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor >= 0)
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}
} // namespace

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const juce::File& target, OutputFormat format, int channels,
                                                         double sampleRate, bool devicesAllowed, juce::String& error)
{
    if (target.isDirectory())
    {
        error = "is a folder";
        return {};
    }

    const auto targetPath = target.getFullPathName().toStdString();
    const auto kind = kindOfTarget(targetPath);
    if (kind == TargetKind::otherSpecial || (kind == TargetKind::characterDevice && !devicesAllowed))
    {
        error = kind == TargetKind::characterDevice
                    ? "it is a device; name it as the only output to write into it"
                    : "not a regular file (a FIFO, socket or block device), which the tool never replaces";
        return {};
    }

    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter());
    writer->target = target;
    writer->numChannels = channels;
    int descriptor = -1;
    if (kind == TargetKind::characterDevice)
    {
        descriptor = openDevice(targetPath);
        if (descriptor < 0)
        {
            error = systemReason(errno);
            return {};
        }
    }
    else
    {
        std::string pattern = target.getParentDirectory()
                                  .getChildFile("." + target.getFileName() + ".newtlark-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0)
        {
            error = systemReason(errno);
            return {};
        }
        writer->temporaryPath = pattern;
        ::fchmod(descriptor, outputMode(targetPath));
    }

    SF_INFO info {};
    info.samplerate = (int)std::lround(sampleRate);
    info.channels = channels;
    info.format = libraryFormat(format);
    if (sf_format_check(&info) == SF_FALSE)
    {
        ::close(descriptor);
        error = describeFileFormat(format.file) + " cannot hold " + juce::String(channels) + " channels at " +
                juce::String(info.samplerate) + " Hz";
        return {};
    }

    SNDFILE* handle = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (handle == nullptr)
    {
        error = libraryReason(nullptr);
        return {};
    }
    writer->sound = std::make_unique<SndFile>();
    writer->sound->handle = handle;
    writer->isFloatWav =
        format.file == FileFormat::wav && format.sample == SampleFormat::float32 && !writer->temporaryPath.empty();

    // Integer formats clip at full scale instead of wrapping round; floats
    // carry no PEAK chunk, which some readers warn about.
    sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (format.file == FileFormat::oggVorbis)
    {
        double quality = vorbisQuality;
        sf_command(handle, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    }
    return writer;
}

// Takes the first count samples of each channel and appends them as frames. The buffer must have
// at least the channel count given to create. The comparison is in frames, not single samples, and
// a short write counts as failure.
bool AudioFileWriter::write(const juce::AudioBuffer<float>& buffer, int count, juce::String& error)
{
    interleaved.resize((size_t)count * (size_t)numChannels);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = buffer.getReadPointer(channel);
        for (int i = 0; i < count; ++i)
            interleaved[(size_t)i * (size_t)numChannels + (size_t)channel] = source[i];
    }
    if (sf_writef_float(sound->handle, interleaved.data(), count) != count)
    {
        error = libraryReason(sound->handle);
        return false;
    }
    return true;
}

bool AudioFileWriter::commit(juce::String& error)
{
    const int closed = sf_close(sound->handle);
    sound->handle = nullptr;
    if (closed != 0)
    {
        error = juce::String::fromUTF8(sf_error_number(closed));
        discard();
        return false;
    }
    // A device has nothing to mend or move into place.
    if (temporaryPath.empty())
        return true;
    // libsndfile writes its header last, on closing; mend it after that.
    if (isFloatWav)
    {
        const int descriptor = ::open(temporaryPath.c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor >= 0)
        {
            addFloatWavExtensionSize(descriptor);
            ::close(descriptor);
        }
    }
    if (std::rename(temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = systemReason(errno);
        discard();
        return false;
    }
    temporaryPath.clear();
    return true;
}
} // namespace newtlark
