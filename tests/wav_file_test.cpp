// The Windows tool's WAV codec: every sample format it reads, held against
// libsndfile where the build has it, and the files it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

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
    Audio audio;
    audio.sampleRate = 48000;
    audio.channels = channels;
    for (int i = 0; i < 64 * channels; ++i) audio.samples.push_back(static_cast<float>((i * 37 % 256) - 128) / 128.0f);
    return audio;
}

TEST(WavFile, OwnFilesReadBackUnchanged) {
    ScratchFolder folder("wav_round_trip");
    for (int channels : {1, 2, 5}) {
        Audio audio = testAudio(channels);
        audio.samples[1] = 0.123456789f;  // float files keep any value
        writeWav(folder.file("a.wav"), audio);
        const Audio back = readWav(folder.file("a.wav"));
        EXPECT_EQ(back.sampleRate, 48000);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.samples, audio.samples);
    }
}

struct BrokenFile {
    const char* name;
    std::string bytes;
    const char* message;
};

std::string header(uint16_t format, uint16_t channels, uint16_t bits, uint16_t blockAlign) {
    std::string h;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    h += "RIFF", put(36, 4), h += "WAVEfmt ", put(16, 4);
    put(format, 2), put(channels, 2), put(44100, 4), put(44100 * blockAlign, 4), put(blockAlign, 2), put(bits, 2);
    return h;
}

TEST(WavFile, RefusesWhatItCannotRead) {
    const BrokenFile cases[] = {
        {"not RIFF", "OggS and more bytes than a header", "not a WAV file"},
        {"no format chunk", std::string("RIFF\x04\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20), "no format chunk"},
        {"no data chunk", header(1, 1, 16, 2), "no data chunk"},
        {"A-law", header(6, 1, 8, 1) + std::string("data\x00\x00\x00\x00", 8), "unsupported sample format 6"},
        {"12-bit PCM", header(1, 1, 12, 2) + std::string("data\x00\x00\x00\x00", 8), "unsupported sample format 1 with 12 bits"},
        {"block size wrong", header(1, 2, 16, 2) + std::string("data\x00\x00\x00\x00", 8), "inconsistent"},
    };
    ScratchFolder folder("wav_broken");
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream(folder.file("b.wav"), std::ios::binary) << c.bytes;
        }
        try {
            readWav(folder.file("b.wav"));
            ADD_FAILURE() << "read without complaint";
        } catch (const HostError& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
    EXPECT_THROW(readWav(folder.file("missing.wav")), HostError);
}

#ifdef TQ_HAVE_SNDFILE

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
    sf_close(file);

    // Both readers must give the same floats (scaling to PCM is libsndfile's own).
    file = sf_open(folder.file("s.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> theirs(audio.samples.size());
    sf_readf_float(file, theirs.data(), info.frames);
    sf_close(file);

    const Audio ours = readWav(folder.file("s.wav"));
    EXPECT_EQ(ours.sampleRate, audio.sampleRate);
    EXPECT_EQ(ours.channels, audio.channels);
    EXPECT_EQ(ours.samples, theirs);
    for (size_t i = 0; i < ours.samples.size(); ++i)
        ASSERT_NEAR(ours.samples[i], audio.samples[i], 1.0 / 64) << "sample " << i;
}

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
    audio.samples[0] = 0.3f;
    writeWav(folder.file("w.wav"), audio);
    SF_INFO info{};
    SNDFILE* file = sf_open(folder.file("w.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(samples, audio.samples);
}

#endif

}  // namespace
}  // namespace tqhost
