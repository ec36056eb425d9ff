/*
 * Reads and writes audio as blocks of interleaved floats through one of two backends, chosen at
 * compile time by TQ_HAVE_SNDFILE: libsndfile or the built-in WAV codec. AudioReader and
 * AudioWriter each own a Backend and forward to it, so the functions after the #endif serve both
 * builds. A reader opens its file and collects its warnings while it is constructed. A writer
 * settles the file type and sample format from the extension and the request while it is
 * constructed, then takes blocks through write(). finish() must complete the header before the
 * file is put in place, and commit() does both in that order.
 */
#include "host/media/audio_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "host/base/host_error.h"
#include "host/base/text.h"
#include "host/media/wav_file.h"

#ifdef TQ_HAVE_SNDFILE
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#endif

namespace tqhost {

namespace {

// The file name's extension, lower case; "" without one.
std::string lowerExtension(const std::string& path) {
    // A dot counts only after the last separator: in "out.d/take" the dot at 3 lies before the
    // slash at 5, so there is no extension, while "a/b.WAV" gives "wav". A name ending in a dot
    // also gives "".
    const size_t name = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    const bool none = dot == std::string::npos || (name != std::string::npos && dot < name);
    std::string extension = none ? "" : path.substr(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::optional<SampleFormat> sampleFormatNamed(std::string_view name) {
    if (name == "float") return SampleFormat::Float;
    if (name == "pcm16") return SampleFormat::Pcm16;
    if (name == "pcm24") return SampleFormat::Pcm24;
    return std::nullopt;
}

#ifdef TQ_HAVE_SNDFILE

namespace {

int subtypeOf(SampleFormat format) {
    return format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16 : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
}

// The file type its extension names (a stream without one: WAV), and the
// sample format without --format.
int fileTypeOf(const OutputFile& output, std::optional<SampleFormat>& format) {
    // `format` is both input and output: only the FLAC branch fills in a missing one here. The
    // other types leave it empty for checkedInfo() to settle.
    const std::string& path = output.path();
    const std::string extension = lowerExtension(path);
    if (extension == "wav") return SF_FORMAT_WAV;
    if (extension == "aiff" || extension == "aif") return SF_FORMAT_AIFF;
    if (extension == "flac") {
        // An empty optional does not equal Float, so only an explicit request for float is
        // refused; no request falls through to 24-bit.
        if (format == SampleFormat::Float) throw HostError(path + ": FLAC holds no float samples (use pcm16 or pcm24)");
        format = format.value_or(SampleFormat::Pcm24);
        return SF_FORMAT_FLAC;
    }
    if (output.streamed() && extension.empty()) return SF_FORMAT_WAV;
    throw HostError(path + ": the output's extension must be .wav, .flac, .aiff or .aif");
}

// The chunks whose claimed size libsndfile's log corrects ("data : 4000 (should be 100)").
std::vector<std::string> overlongChunks(SNDFILE* file, const std::string& path) {
    // A log longer than this buffer is cut off, so a correction beyond it yields no warning.
    std::vector<char> log(16384);
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    std::vector<std::string> warnings;
    std::istringstream lines(log.data());
    for (std::string line; std::getline(lines, line);) {
        char chunk[8];
        unsigned long long claimed = 0, held = 0;
        // All three fields are converted only when the line carries the "(should be N)" part; an
        // ordinary "data : 4000" stops at two and is passed over. The %7s width leaves room in
        // chunk[8] for the terminator.
        if (std::sscanf(line.c_str(), "%7s : %llu (should be %llu)", chunk, &claimed, &held) == 3 && claimed > held &&
            (std::string(chunk) == "data" || std::string(chunk) == "SSND"))
            warnings.push_back(path + ": the data chunk claims " + std::to_string(claimed) + " bytes, the file holds " +
                               std::to_string(held));
    }
    return warnings;
}

// Takes at most 4 bytes, since more would shift the first ones out of the 32-bit value. The bytes
// AC 44 give 0xAC44 = 44100.
uint32_t bigEndian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// The format fields of an AIFF file's COMM chunk.
struct AiffFormat {
    uint32_t channels = 0, bits = 0;
    double rate = 0;  // stored as an 80-bit float
};

// Walks the chunks after the 12-byte FORM header until COMM turns up. Gives nothing for a file
// that cannot be opened, is not AIFF or AIFC, or has no complete COMM chunk, so callers must treat
// nothing as "no verdict", not as an error.
std::optional<AiffFormat> aiffFormat(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char form[12] = {};
    if (!file.read(form, sizeof form) || std::memcmp(form, "FORM", 4) != 0 ||
        (std::memcmp(form + 8, "AIFF", 4) != 0 && std::memcmp(form + 8, "AIFC", 4) != 0))
        return std::nullopt;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
        const uint32_t size = bigEndian(chunk + 4, 4);
        if (std::memcmp(chunk, "COMM", 4) != 0) {
            // Chunks are padded to an even length, and the size field leaves the pad byte out: a
            // size of 5 skips 6 bytes. Without this the next header would be read one byte off.
            file.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
            continue;
        }
        // The part of COMM common to AIFF and AIFC: channels at byte 0, frame count at 2, bits per
        // sample at 6, and the 10-byte rate at 8.
        unsigned char comm[18];
        if (size < sizeof comm || !file.read(reinterpret_cast<char*>(comm), sizeof comm)) return std::nullopt;
        // The top bit of these two bytes is the sign, masked off here and applied in the return
        // below; the other 15 bits are the exponent, biased by 16383.
        const int exponent = static_cast<int>(bigEndian(comm + 8, 2) & 0x7FFF);
        // The mantissa is a 64-bit integer with its leading bit explicit, hence the further 63
        // taken from the exponent. For 44100 Hz the exponent is 16398 and the mantissa 44100 *
        // 2^48; 16398 - 16383 - 63 = -48 scales it back to 44100.
        const double mantissa = bigEndian(comm + 10, 4) * 4294967296.0 + bigEndian(comm + 14, 4);
        return AiffFormat{bigEndian(comm, 2), bigEndian(comm + 6, 2),
                          (comm[8] & 0x80 ? -1 : 1) * std::ldexp(mantissa, exponent - 16383 - 63)};
    }
    return std::nullopt;
}

// libsndfile reads an AIFF sample rate below 1 Hz as 1 Hz: such a rate is refused before it opens the file.
void refuseAiffRate(const std::string& path) {
    // A huge exponent makes ldexp return infinity, which fails the upper bound and is refused too.
    // A file that aiffFormat() cannot interpret passes and is left to sf_open.
    const std::optional<AiffFormat> aiff = aiffFormat(path);
    if (aiff && !(aiff->rate >= 1 && aiff->rate <= 0x7FFFFFFF))
        throw HostError(path + ": the COMM chunk's sample rate, " + shortestText(aiff->rate) +
                        " Hz, is out of range (1 to 2147483647 Hz)");
}

// libsndfile's reason for refusing a file names no field ("SF_INFO struct
// incomplete"): a WAV file is read once more by our codec, and an AIFF
// file's format fields are looked at, so that the refusal names the field
// at fault. Nothing when they find none.
void refuseNamingTheField(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char riff[12] = {};
    // The WavReader is a temporary, made only so that its constructor can throw on a bad field; it
    // is dropped at once if it does not.
    if (file.read(riff, sizeof riff) && std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0)
        WavReader{file, path};
    if (const std::optional<AiffFormat> aiff = aiffFormat(path)) {
        if (aiff->channels < 1) throw HostError(path + ": the COMM chunk gives 0 channels");
        if (aiff->bits < 1 || aiff->bits > 32)
            throw HostError(path + ": the COMM chunk's sample size, " + std::to_string(aiff->bits) +
                            " bits, is out of range (1 to 32)");
    }
}

}  // namespace

class AudioReader::Backend {
public:
    explicit Backend(const std::string& path) : m_path(path) {
        // Must come before sf_open, after which m_info would show only the substituted rate.
        refuseAiffRate(path);
        m_file = sf_open(path.c_str(), SFM_READ, &m_info);
        if (m_file == nullptr) {
            // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
            // This general message is used only if refuseNamingTheField() returns without
            // throwing.
            const std::string reason = sf_strerror(nullptr);
            refuseNamingTheField(path);
            throw HostError("cannot read " + path + ": " + reason);
        }
        m_warnings = overlongChunks(m_file, path);
    }
    ~Backend() { sf_close(m_file); }

    // Zeroed because libsndfile expects the format field to be 0 when a file is opened for
    // reading; sf_open then fills the struct in.
    SF_INFO m_info{};
    SNDFILE* m_file = nullptr;
    std::string m_path;
    std::vector<std::string> m_warnings;
};

AudioReader::AudioReader(const std::string& path) : m_backend(std::make_unique<Backend>(path)) {}
// Defined here, where Backend is complete: the header only declares it, and unique_ptr needs the
// full type to delete it.
AudioReader::~AudioReader() = default;
int AudioReader::sampleRate() const { return m_backend->m_info.samplerate; }
int AudioReader::channels() const { return m_backend->m_info.channels; }
uint64_t AudioReader::frames() const { return static_cast<uint64_t>(m_backend->m_info.frames); }
const std::vector<std::string>& AudioReader::warnings() const { return m_backend->m_warnings; }

// `count` and the result are frames, not floats. Reaching the end gives a short count without an
// error, so sf_error is what tells a failed read from the end of the file.
size_t AudioReader::read(float* interleaved, size_t count) {
    const sf_count_t read = sf_readf_float(m_backend->m_file, interleaved, static_cast<sf_count_t>(count));
    if (read < 0 || sf_error(m_backend->m_file) != SF_ERR_NO_ERROR)
        throw HostError("cannot read " + m_backend->m_path + ": " + sf_strerror(m_backend->m_file));
    return static_cast<size_t>(read);
}

class AudioWriter::Backend {
public:
    Backend(const std::string& path, int sampleRate, int channels, std::optional<SampleFormat>& format,
            std::ostream* standardOutput)
        : m_output(path, OutputFile::Access::seekable, standardOutput),
          m_info(checkedInfo(m_output, sampleRate, channels, format)) {
        // SF_FALSE keeps sf_close from closing the descriptor, which still belongs to m_output and
        // is needed to put the file in place.
        m_file = sf_open_fd(static_cast<int>(m_output.handle()), SFM_WRITE, &m_info, SF_FALSE);
        if (m_file == nullptr) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
        // Without clipping, samples beyond full scale could wrap round to the opposite sign when
        // converted to integers.
        sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // checkedInfo() has filled the optional by now, whatever the caller passed.
        m_format = *format;
    }
    ~Backend() {
        // Runs when finish() was never called. m_output is destroyed after this body, so the
        // descriptor is still open while libsndfile closes.
        if (m_file != nullptr) sf_close(m_file);
    }

    SampleFormat format() const { return m_format; }
    OutputFile& output() { return m_output; }
    void write(const float* interleaved, size_t count) {
        if (sf_writef_float(m_file, interleaved, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            throw HostError("cannot write " + m_output.path() + ": " + sf_strerror(m_file));
    }
    // The header completed; HostError with libsndfile's reason (a system error's words in it).
    void finish() {
        // Makes a repeated call harmless, as when commit() follows an explicit finish().
        if (m_file == nullptr) return;
        const int failed = sf_error(m_file);
        const std::string why = sf_strerror(m_file);  // read before the close frees it
        const int closed = sf_close(m_file);
        // Cleared before either throw, so that the destructor does not close the handle a second
        // time.
        m_file = nullptr;
        // An error from an earlier write is reported ahead of the close's own, as it came first.
        if (failed != SF_ERR_NO_ERROR) throw HostError("cannot write " + m_output.path() + ": " + why);
        if (closed != 0) throw HostError("cannot write " + m_output.path() + ": " + sf_error_number(closed));
    }

private:
    static SF_INFO checkedInfo(const OutputFile& output, int sampleRate, int channels,
                               std::optional<SampleFormat>& format) {
        const std::string& path = output.path();
        SF_INFO info{};
        info.samplerate = sampleRate;
        info.channels = channels;
        // fileTypeOf() has to run before the Float default on the next line, or FLAC without a
        // requested format would be refused as float.
        info.format = fileTypeOf(output, format);
        format = format.value_or(SampleFormat::Float);
        // More than two channels or more than 16 bits take the extensible format chunk, as in our codec.
        if (info.format == SF_FORMAT_WAV && (channels > 2 || *format != SampleFormat::Pcm16)) info.format = SF_FORMAT_WAVEX;
        info.format |= subtypeOf(*format);
        if (!sf_format_check(&info))
            throw HostError(path + ": " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
                            " Hz do not fit this format");
        return info;
    }

    // Declared before m_info, because checkedInfo() reads m_output during construction and members
    // are initialised in declaration order.
    OutputFile m_output;
    SF_INFO m_info;
    SNDFILE* m_file = nullptr;
    SampleFormat m_format = SampleFormat::Float;
};

std::string audioFileBackend() { return sf_version_string(); }

#else

class AudioReader::Backend {
public:
    explicit Backend(const std::string& path) : m_file(openFile(path)), m_wav(m_file, path) {}

    static std::ifstream openFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw HostError("cannot read " + path + ": the file cannot be opened");
        return file;
    }

    // Must stay declared before m_wav, which is constructed on this stream; openFile() thus also
    // throws before the codec sees an unopened file.
    std::ifstream m_file;
    WavReader m_wav;
};

AudioReader::AudioReader(const std::string& path) : m_backend(std::make_unique<Backend>(path)) {}
AudioReader::~AudioReader() = default;
int AudioReader::sampleRate() const { return m_backend->m_wav.sampleRate(); }
int AudioReader::channels() const { return m_backend->m_wav.channels(); }
uint64_t AudioReader::frames() const { return m_backend->m_wav.frames(); }
const std::vector<std::string>& AudioReader::warnings() const { return m_backend->m_wav.warnings(); }
size_t AudioReader::read(float* interleaved, size_t count) { return m_backend->m_wav.read(interleaved, count); }

class AudioWriter::Backend {
public:
    Backend(const std::string& path, int sampleRate, int channels, std::optional<SampleFormat>& format,
            std::ostream* standardOutput)
        : m_output(path, OutputFile::Access::seekable, standardOutput),
          m_format(checkedFormat(m_output, format)),
          m_wav(m_output.stream(), sampleRate, channels, m_format) {}

    SampleFormat format() const { return m_format; }
    OutputFile& output() { return m_output; }
    void write(const float* interleaved, size_t count) { m_wav.write(interleaved, count); }
    void finish() { m_wav.finish(); }  // a failed stream is reported when the file is put in place

private:
    // WAV, also for a stream (standard output, a device, a FIFO) without an extension.
    static SampleFormat checkedFormat(const OutputFile& output, std::optional<SampleFormat> format) {
        const std::string extension = lowerExtension(output.path());
        if (extension != "wav" && !(output.streamed() && extension.empty()))
            throw HostError(output.path() + ": the output's extension must be .wav (the Windows tool writes WAV only)");
        return format.value_or(SampleFormat::Float);
    }

    // The order of these three matters: the path is checked against m_output, and m_wav needs both
    // the stream and the settled format.
    OutputFile m_output;
    SampleFormat m_format;
    WavWriter m_wav;
};

std::string audioFileBackend() { return "the built-in WAV codec"; }

#endif

// `format` may be empty, so m_integer asks the backend for the format it settled on. That relies
// on m_backend being declared first in the class.
AudioWriter::AudioWriter(const std::string& path, int sampleRate, int channels, std::optional<SampleFormat> format,
                         std::ostream* standardOutput)
    : m_backend(std::make_unique<Backend>(path, sampleRate, channels, format, standardOutput)),
      m_integer(m_backend->format() != SampleFormat::Float),
      m_channels(channels) {}

AudioWriter::~AudioWriter() = default;

void AudioWriter::write(const float* interleaved, size_t count) {
    // The negated comparison also counts NaN, for which every comparison is false. Exactly 1.0 or
    // -1.0 is not counted; 1.5 is. Each channel's sample counts separately.
    if (m_integer)
        m_clipped += static_cast<uint64_t>(std::count_if(interleaved, interleaved + count * m_channels,
                                                         [](float sample) { return !(std::fabs(sample) <= 1.0f); }));
    m_backend->write(interleaved, count);
}

void AudioWriter::finish() { m_backend->finish(); }

OutputFile& AudioWriter::file() { return m_backend->output(); }

void AudioWriter::commit() {
    finish();
    file().commit();
}

Audio readAudio(const std::string& path) {
    AudioReader reader(path);
    Audio audio{reader.sampleRate(), reader.channels(), {}};
    audio.samples.resize(static_cast<size_t>(reader.frames()) * reader.channels());
    // The buffer is sized for the frames the header promises, then cut to those read: a stereo
    // file promising 100 frames but yielding 60 goes from 200 floats to 120.
    audio.samples.resize(reader.read(audio.samples.data(), static_cast<size_t>(reader.frames())) * reader.channels());
    return audio;
}

void writeAudio(const std::string& path, const Audio& audio, std::optional<SampleFormat> format) {
    AudioWriter writer(path, audio.sampleRate, audio.channels, format);
    // frames() rounds down, so an incomplete last frame is not written: 5 samples in 2 channels
    // make 2 frames.
    writer.write(audio.samples.data(), audio.frames());
    writer.commit();
}

}  // namespace tqhost
