// The Windows tool's WAV codec: every sample format it reads, held against
// libsndfile where the build has it, and the files it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "host/engine/pin_table.h"
#include "host/media/wav_file.h"
#include "test_files.h"

#ifdef TQ_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace tqhost {
namespace {

// Values that every format below holds exactly: multiples of 1/128 in [-1, 1).
Audio testAudio(int channels) {
    // A buffer of 64 frames whatever the channel count. The modulo runs on integers before the one
    // division, so no rounding creeps in: i = 0 gives -128/128 = -1.0 and i = 1 gives (37 -
    // 128)/128 = -91/128. As 37 is odd, 256 samples in a row take 256 different values, so swapped
    // or shifted samples show up in a comparison.
    Audio audio;
    audio.sampleRate = 48000;
    audio.channels = channels;
    for (int i = 0; i < 64 * channels; ++i) audio.samples.push_back(static_cast<float>((i * 37 % 256) - 128) / 128.0f);
    return audio;
}

// Encodes into memory. A false finish() marks the test as failed but does not stop it, so the
// bytes are still returned and the caller's own checks run too.
std::string wavBytes(const Audio& audio, SampleFormat format) {
    std::ostringstream out;
    WavWriter writer(out, audio.sampleRate, audio.channels, format);
    writer.write(audio.samples.data(), audio.frames());
    EXPECT_TRUE(writer.finish());
    return out.str();
}

// The whole file, read in blocks of 7 frames; its warnings to `warnings`.
Audio readWavBytes(const std::string& bytes, std::vector<std::string>* warnings = nullptr) {
    std::istringstream in(bytes);
    WavReader reader(in, "b.wav");
    Audio audio{reader.sampleRate(), reader.channels(), {}};
    // Seven does not divide 64, so a 64-frame file takes nine full blocks and then a last one of a
    // single frame, which exercises the short read.
    std::vector<float> block(7 * static_cast<size_t>(reader.channels()));
    // A return of 0 ends the loop. Only frames * channels values are appended, because after a
    // short read the rest of the block still holds samples of the block before.
    while (const size_t frames = reader.read(block.data(), 7))
        audio.samples.insert(audio.samples.end(), block.begin(), block.begin() + frames * reader.channels());
    EXPECT_EQ(audio.frames(), reader.frames());
    // Copied after the last read, so that warnings raised while reading are included as well.
    if (warnings != nullptr) *warnings = reader.warnings();
    return audio;
}

TEST(WavFile, OwnFilesReadBackUnchanged) {
    for (int channels : {1, 2, 5}) {
        Audio audio = testAudio(channels);
        // Float has to stay first in the format list: this value does not survive 16 bits
        // (0.123456789 * 32768 is about 4045.43), and the 0.0f stored for the PCM formats stays in
        // place for the rest of the loop.
        audio.samples[1] = 0.123456789f;  // float files keep any value
        for (SampleFormat format : {SampleFormat::Float, SampleFormat::Pcm16, SampleFormat::Pcm24}) {
            if (format != SampleFormat::Float) audio.samples[1] = 0.0f;  // PCM holds the multiples of 1/128 exactly
            const Audio back = readWavBytes(wavBytes(audio, format));
            EXPECT_EQ(back.sampleRate, 48000);
            EXPECT_EQ(back.channels, channels);
            EXPECT_EQ(back.samples, audio.samples);
        }
    }
}

uint32_t littleAt(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Where the body of the first chunk of that name starts (npos: no such chunk), and its size.
std::pair<size_t, uint32_t> findChunk(const std::string& bytes, const char* name) {
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + littleAt(bytes, at + 4, 4) + (littleAt(bytes, at + 4, 4) & 1))
        if (bytes.compare(at, 4, name) == 0) return {at + 8, littleAt(bytes, at + 4, 4)};
    return {std::string::npos, 0};
}

// The format chunk as common tools expect it: the extensible form for more
// than two channels or more than 16 bits, with its sub-format, valid bits
// and speaker mask, and a fact chunk; the RIFF size counts the file. Our
// codec and the tool's writer (libsndfile on Linux) alike.
TEST(WavFile, WritesTheExtensibleFormatWhereTheFormatCallsForIt) {
    ScratchFolder folder("wav_extensible");
    struct Case {
        int channels;
        SampleFormat format;
        uint16_t tag;        // 1 PCM, 3 float, 0xFFFE extensible
        uint16_t subFormat;  // of the extensible form
        uint32_t mask;
    };
    const Case cases[] = {
        {1, SampleFormat::Pcm16, 1, 0, 0},           {2, SampleFormat::Pcm16, 1, 0, 0},
        {3, SampleFormat::Pcm16, 0xFFFE, 1, 0},      {2, SampleFormat::Pcm24, 0xFFFE, 1, 0x3},
        {1, SampleFormat::Float, 0xFFFE, 3, 0x4},    {6, SampleFormat::Float, 0xFFFE, 3, 0x3F},
    };
    for (const Case& c : cases) {
        const Audio audio = testAudio(c.channels);
        writeAudio(folder.file("w.wav"), audio, c.format);
        const std::pair<const char*, std::string> written[] = {{"codec", wavBytes(audio, c.format)},
                                                               {"tool's writer", fileText(folder.file("w.wav"))}};
        for (const auto& [writer, bytes] : written) {
            SCOPED_TRACE(std::string(writer) + ", " + std::to_string(c.channels) + " channels, format " +
                         std::to_string(static_cast<int>(c.format)));
            const int bits = c.format == SampleFormat::Pcm16 ? 16 : c.format == SampleFormat::Pcm24 ? 24 : 32;
            EXPECT_EQ(littleAt(bytes, 4, 4), bytes.size() - 8) << "the RIFF size";
            const auto [fmt, fmtSize] = findChunk(bytes, "fmt ");
            ASSERT_NE(fmt, std::string::npos);
            EXPECT_EQ(littleAt(bytes, fmt, 2), c.tag);
            EXPECT_EQ(littleAt(bytes, fmt + 14, 2), static_cast<uint32_t>(bits));
            if (c.tag != 0xFFFE) {
                EXPECT_EQ(fmtSize, 16u);
                continue;
            }
            ASSERT_EQ(fmtSize, 40u);
            EXPECT_EQ(littleAt(bytes, fmt + 16, 2), 22u) << "the extension's size";
            EXPECT_EQ(littleAt(bytes, fmt + 18, 2), static_cast<uint32_t>(bits)) << "valid bits";
            EXPECT_EQ(littleAt(bytes, fmt + 20, 4), c.mask) << "channel mask";
            EXPECT_EQ(littleAt(bytes, fmt + 24, 2), c.subFormat);
            EXPECT_EQ(bytes.substr(fmt + 26, 14), std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
            const auto [fact, factSize] = findChunk(bytes, "fact");
            ASSERT_NE(fact, std::string::npos);
            EXPECT_EQ(littleAt(bytes, fact, 4), audio.frames());
            EXPECT_EQ(readWavBytes(bytes).samples, audio.samples);
        }
    }
}

TEST(WavFile, IntegerFormatsClipAtFullScale) {
    // In 16 bits, 1.0 would be 32768, one more than the largest code, so it reads back as
    // 32767/32768, while -1.0 is exactly -32768. NaN has to become 0, and 0.5 shows that values in
    // range pass unchanged.
    const Audio audio{44100, 1, {1.0f, -1.0f, 2.0f, -3.0f, NAN, 0.5f}};
    const float k16 = 1.0f / 32768;
    EXPECT_EQ(readWavBytes(wavBytes(audio, SampleFormat::Pcm16)).samples,
              (std::vector<float>{32767 * k16, -1.0f, 32767 * k16, -1.0f, 0.0f, 0.5f}));
}

// A format whose frame or byte rate its header fields cannot hold is refused
// rather than written as a file that reads back as another format.
TEST(WavFile, RefusesToWriteWhatItsHeaderCannotHold) {
    struct Case {
        int rate, channels;
        SampleFormat format;
        bool fits;
    };
    // The block size is a 16-bit field: 16383 float channels need 65532 bytes and fit, 16384 need
    // 65536 and do not. The byte rate has 32 bits: 8000000 * 200 * 4 = 6400000000 is too large
    // although its block size of 800 is fine. The first case's byte rate, 2889961200, fits only as
    // an unsigned number.
    for (const Case& c : {Case{44100, 16383, SampleFormat::Float, true}, Case{44100, 16384, SampleFormat::Float, false},
                          Case{44100, 17476, SampleFormat::Pcm16, true}, Case{8000000, 200, SampleFormat::Float, false}}) {
        std::ostringstream out;
        // Nothing is written or finished here, so the refusal has to come from the constructor
        // itself.
        auto make = [&] { WavWriter writer(out, c.rate, c.channels, c.format); };
        if (c.fits) EXPECT_NO_THROW(make()) << c.channels << " channels at " << c.rate << " Hz";
        else EXPECT_THROW(make(), HostError) << c.channels << " channels at " << c.rate << " Hz";
    }
}

// A data chunk that claims more than the file holds: the frames there are read, and a warning says so.
TEST(WavFile, WarnsOfADataChunkLongerThanTheFile) {
    std::string bytes = wavBytes(testAudio(2), SampleFormat::Pcm16);  // 64 frames, 256 bytes
    // Offset 40 is 12 bytes of RIFF header, 24 of format chunk and the 4 of the "data" tag. The
    // explicit length 4 is needed because the literal starts with a zero byte and would otherwise
    // make an empty string.
    bytes.replace(40, 4, std::string("\x00\x10\x00\x00", 4));        // the data chunk's size: 4096 bytes
    std::vector<std::string> warnings;
    EXPECT_EQ(readWavBytes(bytes, &warnings).frames(), 64u);
    EXPECT_EQ(warnings, std::vector<std::string>{"b.wav: the data chunk claims 4096 bytes, the file holds 256"});
}

// `message` is a part of the expected error text, not the whole of it.
struct BrokenFile {
    const char* name;
    std::string bytes;
    const char* message;
};

std::string header(uint16_t format, uint16_t channels, uint16_t bits, uint16_t blockAlign, uint32_t rate = 44100) {
    std::string h;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    h += "RIFF", put(36, 4), h += "WAVEfmt ", put(16, 4);
    put(format, 2), put(channels, 2), put(rate, 4), put(rate * blockAlign, 4), put(blockAlign, 2), put(bits, 2);
    return h;
}

// A RIFF file of these chunks, each padded to an even length.
std::string riffFile(const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string body = "WAVE";
    for (const auto& [name, content] : chunks) {
        body += name;
        for (int i = 0; i < 4; ++i) body += static_cast<char>(content.size() >> (8 * i) & 0xFF);
        body += content;
        if (content.size() % 2 != 0) body += '\0';
    }
    std::string file = "RIFF";
    for (int i = 0; i < 4; ++i) file += static_cast<char>(body.size() >> (8 * i) & 0xFF);
    return file + body;
}

// Chunks the reader does not know are walked past, a pad byte after an odd
// length included, wherever they stand.
TEST(WavFile, WalksPastOtherChunksAndTheirPadBytes) {
    const std::string fmt = header(1, 1, 16, 2).substr(20);               // mono 16-bit PCM
    const std::string data("\x00\x40\x00\xC0\xFF\x7F", 6);             // 0.5, -0.5, 32767/32768
    const std::vector<float> samples = {0.5f, -0.5f, 32767.0f / 32768};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"odd chunk before the format", riffFile({{"LIST", "abc"}, {"fmt ", fmt}, {"data", data}})},
        {"odd chunk between format and data", riffFile({{"fmt ", fmt}, {"junk", std::string(5, 'd')}, {"data", data}})},
        {"empty chunk, then odd ones", riffFile({{"fact", ""}, {"fmt ", fmt}, {"LIST", "x"}, {"bext", "y"}, {"data", data}})},
        {"odd chunk after the data", riffFile({{"fmt ", fmt}, {"data", data}, {"id3 ", "tag"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readWavBytes(c.bytes).samples, samples);
    }
}

TEST(WavFile, RefusesWhatItCannotRead) {
    const BrokenFile cases[] = {
        {"not RIFF", "OggS and more bytes than a header", "not a WAV file"},
        {"no format chunk", std::string("RIFF\x04\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20), "no format chunk"},
        {"no data chunk", header(1, 1, 16, 2), "no data chunk"},
        {"A-law", header(6, 1, 8, 1) + std::string("data\x00\x00\x00\x00", 8), "unsupported sample format 6"},
        {"12-bit PCM", header(1, 1, 12, 2) + std::string("data\x00\x00\x00\x00", 8), "unsupported sample format 1 with 12 bits"},
        {"block size wrong", header(1, 2, 16, 2) + std::string("data\x00\x00\x00\x00", 8),
         "the format chunk's block align, 2 bytes, is not 2 channels of 16 bits (4 bytes)"},
        {"no channels", header(1, 0, 16, 0) + std::string("data\x00\x00\x00\x00", 8), "the format chunk gives 0 channels"},
        {"rate 0", header(1, 1, 16, 2, 0) + std::string("data\x00\x00\x00\x00", 8),
         "the format chunk's sample rate, 0 Hz, is out of range (1 to 2147483647 Hz)"},
        // Once read as 2147483647 Hz, which the writer then refused as the output's fault.
        {"rate 4294967295", header(1, 1, 16, 2, 0xFFFFFFFF) + std::string("data\x00\x00\x00\x00", 8),
         "the format chunk's sample rate, 4294967295 Hz, is out of range"},
        {"format chunk short", std::string("RIFF\x1a\x00\x00\x00WAVEfmt \x0e\x00\x00\x00", 20) + std::string(14, '\1'),
         "the format chunk holds 14 bytes; its fields take 16"},
        // A chunk size near 4 GiB once wrapped the walk round to its start, for ever.
        {"chunk size 0xFFFFFFF8", std::string("RIFF\x0c\x00\x00\x00WAVEfmt \xf8\xff\xff\xff", 20),
         "the format chunk holds 0 bytes"},
        {"chunk size 0xFFFFFFFF after the format",
         header(1, 1, 16, 2) + std::string("LIST\xff\xff\xff\xff", 8), "no data chunk"},
        {"empty", "", "not a WAV file"},
    };
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readWavBytes(c.bytes);
            ADD_FAILURE() << "read without complaint";
        } catch (const HostError& failure) {
            EXPECT_EQ(std::string(failure.what()).rfind("b.wav: ", 0), 0u) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
}

#ifdef TQ_HAVE_SNDFILE

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // caller opens the file. Binary mode keeps Windows from turning each 0x0A byte into two.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// `name` becomes part of the test's name and of its scratch folder's, so it must be unique and
// hold only letters, digits or underscores.
struct SndfileFormat {
    const char* name;
    int format;
};

class WavAgainstLibsndfile : public ::testing::TestWithParam<SndfileFormat> {};

TEST_P(WavAgainstLibsndfile, ReadsTheSameSamplesAsLibsndfile) {
    ScratchFolder folder(std::string("wav_sndfile_") + GetParam().name);
    const Audio audio = testAudio(2);
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = GetParam().format;
    SNDFILE* file = sf_open(folder.file("s.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.frames())),
              static_cast<sf_count_t>(audio.frames()));
    // Closing completes the file, so it has to come before either reader opens it.
    sf_close(file);

    // Both readers must give the same floats (scaling to PCM is libsndfile's own).
    file = sf_open(folder.file("s.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> theirs(audio.samples.size());
    sf_readf_float(file, theirs.data(), info.frames);
    sf_close(file);

    const Audio ours = readWavBytes(fileText(folder.file("s.wav")));
    EXPECT_EQ(ours.sampleRate, audio.sampleRate);
    EXPECT_EQ(ours.channels, audio.channels);
    EXPECT_EQ(ours.samples, theirs);
    // Agreement alone would not notice both readers returning the same wrong data, so the samples
    // are also held against the source, within two steps of 1/128, which leaves room for 8-bit
    // rounding.
    for (size_t i = 0; i < ours.samples.size(); ++i)
        ASSERT_NEAR(ours.samples[i], audio.samples[i], 1.0 / 64) << "sample " << i;
}

// The two WAVEX entries store the extensible format tag, with the real sample format in a further
// field of the chunk, so the reader has to look beyond the tag.
INSTANTIATE_TEST_SUITE_P(Formats, WavAgainstLibsndfile,
                         ::testing::Values(SndfileFormat{"pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                                           SndfileFormat{"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           SndfileFormat{"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                                           SndfileFormat{"pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                                           SndfileFormat{"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                           SndfileFormat{"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
                                           SndfileFormat{"extensible24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
                                           SndfileFormat{"extensiblefloat", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavFile, LibsndfileReadsWhatWeWrite) {
    ScratchFolder folder("wav_to_sndfile");
    Audio audio = testAudio(3);
    // The first frame holds the hard cases: 0.3 falls between two 16-bit codes (0.3 * 32768 =
    // 9830.4), and -1.0 is the lowest code.
    audio.samples[0] = 0.3f;
    audio.samples[1] = 1.5f;   // clipped by the integer formats
    audio.samples[2] = -1.0f;
    for (SampleFormat format : {SampleFormat::Float, SampleFormat::Pcm16, SampleFormat::Pcm24}) {
        SCOPED_TRACE(static_cast<int>(format));
        writeFile(folder.file("w.wav"), wavBytes(audio, format));
        SF_INFO info{};
        SNDFILE* file = sf_open(folder.file("w.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<float> samples(static_cast<size_t>(info.frames) * info.channels);
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.channels, 3);
        // The same words as libsndfile writes for these samples: what it reads back is what it would have written.
        std::vector<float> theirs = audio.samples;
        // Float files must return the source samples themselves, 1.5 included. Integer formats
        // round and clip, so there the expected values come from a round trip through writeAudio
        // and readAudio in the same format.
        if (format != SampleFormat::Float) {
            writeAudio(folder.file("t.wav"), audio, format);
            theirs = readAudio(folder.file("t.wav")).samples;
        }
        // Fatal on purpose: the loop below indexes both vectors by the size of one.
        ASSERT_EQ(samples.size(), theirs.size());
        for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], theirs[i]) << "sample " << i;
    }
}

#endif

}  // namespace
}  // namespace tqhost
