// tqhost render: audio files through a DSP half of the pack, control outputs
// to CSV, and the errors that leave no output file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "four_point_shaper_reference.h"
#include "host/platform/platform.h"
#include "host/tool/cli.h"
#include "host/base/exit_code.h"
#include "host/media/csv_file.h"
#include "host/tool/render.h"
#include "pack.h"
#include "test_files.h"

namespace tqhost {
namespace {

// Runs the tool in this process and returns its exit code. Standard output is dropped; standard
// error is handed back only if the caller gives a string for it.
int tool(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::ostringstream out, errors;
    const int code = runTool(args, out, errors);
    if (err != nullptr) *err = errors.str();
    return code;
}

std::string packPath() { return pack().path(); }

// Fills the interleaved samples with a rising ramp from -0.8 to just under 0.1 that starts again
// every 1000 samples. Neighbouring samples differ, so swapped channels or shifted frames show up,
// and no value comes near ±1, where an integer format would clip.
Audio ramp(int rate, int channels, size_t frames) {
    Audio audio;
    audio.sampleRate = rate;
    audio.channels = channels;
    for (size_t i = 0; i < frames * channels; ++i)
        audio.samples.push_back(-0.8f + 0.9f * static_cast<float>(i % 1000) / 1000.0f);
    return audio;
}

TEST(HostRender, ShaperOutputIsTheCurveSampleBySample) {
    ScratchFolder folder("render_shaper");
    // 3000 frames are three runs of the ramp, and with --blocksize 100 they take 30 blocks, so a
    // fault at a block's edge would show.
    const Audio input = ramp(48000, 1, 3000);
    writeAudio(folder.file("in.wav"), input);
    ASSERT_EQ(tool({"render", packPath(), "tq_4Shaping", "--in", folder.file("in.wav"), "--out",
                    folder.file("out.wav"), "--set", "Y2=-40", "--set", "Y3=-25", "--set", "Y4=-12", "--set",
                    "Y5=-3", "--blocksize", "100"}),
              0);
    const Audio output = readAudio(folder.file("out.wav"));
    EXPECT_EQ(output.sampleRate, 48000);
    ASSERT_EQ(output.channels, 1);
    ASSERT_EQ(output.frames(), input.frames());
    // The first list holds the curve's X values, which the command leaves at their defaults. In
    // the second, -60 is the default of the first point and the other four are the Y2 to Y5 set
    // above.
    const Breakpoints curve({-60, -45, -30, -15, 0}, {-60, -40, -25, -12, -3});
    // Equality is exact, with no tolerance: the reference has to compute the very same float as
    // the module, and both files have to keep the floats bit for bit.
    for (size_t i = 0; i < input.frames(); ++i)
        ASSERT_EQ(output.samples[i], referenceSample(input.samples[i], curve)) << "frame " << i;
}

#ifdef TQ_HAVE_SNDFILE
TEST(HostRender, FlacAndAiffKeepRateChannelsAndSamples) {
    ScratchFolder folder("render_formats");
    const Audio input = ramp(96000, 2, 500);
    // Both spellings of the AIFF extension are tried, since the file name alone selects the format
    // here.
    for (const char* name : {"a.flac", "a.aiff", "a.aif"}) {
        SCOPED_TRACE(name);
        writeAudio(folder.file(name), input);
        const Audio back = readAudio(folder.file(name));
        EXPECT_EQ(back.sampleRate, 96000);
        ASSERT_EQ(back.channels, 2);
        ASSERT_EQ(back.samples.size(), input.samples.size());
        for (size_t i = 0; i < input.samples.size(); ++i)
            ASSERT_NEAR(back.samples[i], input.samples[i], 1e-6) << "sample " << i;  // FLAC holds 24 bits
    }
}
#endif

TEST(HostRender, AudioOutputsFillTheFileChannelsInPinOrder) {
    RenderRequest request;
    request.module = "tq_DSPTeP2V";
    request.seconds = 0.01;
    request.settings = {{"INPUT", "1,-2,,30,"}};
    std::vector<float> lastFrame;
    uint64_t frames = 0;
    RenderSinks sinks;
    // The sink is called once per block with count frames of 32 interleaved samples. It keeps a
    // copy of the block's last frame, which begins at (count - 1) * 32, and adds up the frames so
    // that the total can be checked against the result.
    sinks.audio = [&](const float* interleaved, size_t count) {
        lastFrame.assign(interleaved + (count - 1) * 32, interleaved + count * 32);
        frames += count;
    };
    const RenderResult result = runRender(pack(), request, sinks);
    ASSERT_EQ(result.outputPins.size(), 32u);
    ASSERT_EQ(result.outputPins.front(), "VOLTS 1");
    EXPECT_EQ(frames, result.frames);
    // Volts become samples by a division by 10: 1 gives 0.1, and 30 gives 3.0, since nothing clips
    // on the way to the sink.
    const float expected[] = {0.1f, -0.2f, -0.2f, 3.0f};  // an empty field repeats the one before
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lastFrame.at(k), expected[k]) << "channel " << k;
}

// One pulse setting and the frame numbers at which its output has to switch, counted from 0 at the
// case's own sample rate.
struct PulseCase {
    const char* name;
    int rate;
    std::vector<PinSetting> settings;
    std::vector<uint32_t> switches;
};

class HostRenderPulse : public ::testing::TestWithParam<PulseCase> {};

TEST_P(HostRenderPulse, ControlOutputIsReportedAtEverySwitch) {
    const PulseCase& c = GetParam();
    RenderRequest request;
    request.module = "tq_Choke3";
    request.sampleRate = c.rate;
    request.seconds = 7.5;
    request.settings = c.settings;
    std::vector<ControlReport> control;
    RenderSinks sinks;
    sinks.control = [&](const ControlReport& report) { control.push_back(report); };
    runRender(pack(), request, sinks);
    // The reports are indexed by the expected switches below, so a missing one has to stop the
    // test here; a surplus report fails it as well.
    ASSERT_EQ(control.size(), c.switches.size());
    for (size_t i = 0; i < c.switches.size(); ++i) {
        EXPECT_EQ(control[i].clock, c.switches[i]) << "switch " << i;
        EXPECT_EQ(control[i].pin, "Float");
        // The output starts high at clock 0, so even entries are the 10 of the on period and odd
        // ones the 0 of the off period.
        EXPECT_EQ(control[i].value, i % 2 == 0 ? 10.0 : 0.0) << "switch " << i;
    }
}

// In the second case on takes 1.5 × 48000 = 72000 frames and off 24000, which gives 72000, 96000,
// 168000 and so on. The switch after 288000 would be at 360000, exactly the end of 7.5 s, so it is
// not expected. That case also sets one pin by name and the other by its index, "2".
INSTANTIATE_TEST_SUITE_P(
    Periods, HostRenderPulse,
    ::testing::Values(PulseCase{"Defaults", 44100, {}, {0, 220500, 264600}},
                      PulseCase{"ShortPeriodsAt48k", 48000, {{"On Period (S)", "1.5"}, {"2", "0.5"}},
                                {0, 72000, 96000, 168000, 192000, 264000, 288000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostRender, ControlCsvAndTheInputFilesRate) {
    ScratchFolder folder("render_control");
    // Six seconds of silence at 22050 Hz. The off switch at 5 s has to appear at clock 110250,
    // which proves that the file's rate is used and not 44100. The next one, at 6 s, lies just
    // past the last frame.
    writeAudio(folder.file("silence.wav"), Audio{22050, 1, std::vector<float>(22050 * 6)});
    // The module is given by its index in the catalogue here, not by its id.
    ASSERT_EQ(tool({"render", packPath(), "9", "--in", folder.file("silence.wav"), "--control-out",
                    folder.file("c.csv")}),
              0);
    EXPECT_EQ(fileText(folder.file("c.csv")),
              "clock,seconds,pin,value\n0,0,\"Float\",10\n110250,5,\"Float\",0\n");
}

// Every pin name of the control CSV is quoted, a quote in it doubled, so that
// any name (a pack's names are its own) leaves the row's four fields intact.
TEST(HostRender, ControlCsvQuotesPinNamesTheStandardWay) {
    std::ostringstream out;
    {
        // The rate of 2 Hz makes the seconds column easy to follow: clock 1 is written as 0.5.
        ControlCsvFile control("-", 2, out);
        for (const char* pin : {"Float", "Say \"hi\"", "\"", "a,b", "two\nlines"}) control.add(1, pin, 0.5);
        control.file().commit();
    }
    EXPECT_EQ(out.str(),
              "clock,seconds,pin,value\n"
              "1,0.5,\"Float\",0.5\n"
              "1,0.5,\"Say \"\"hi\"\"\",0.5\n"
              "1,0.5,\"\"\"\",0.5\n"
              "1,0.5,\"a,b\",0.5\n"
              "1,0.5,\"two\nlines\",0.5\n");
    // csvField puts quotes only around a text that needs them: one with a comma, a quote or a line
    // ending. The pin names in the control file are quoted in any case, as "Float" above shows.
    struct FieldCase {
        const char* text;
        const char* field;
    } fields[] = {{"plain", "plain"}, {"", ""}, {"a,b", "\"a,b\""}, {"x\"y", "\"x\"\"y\""},
                  {"cr\r", "\"cr\r\""}, {"lf\n", "\"lf\n\""}};
    for (const FieldCase& c : fields) EXPECT_EQ(csvField(c.text), c.field) << c.text;
}

#if !defined(_WIN32) && !defined(TQ_SANITIZE)  // sanitizers hold freed memory back for a while
// The peak resident memory, in KiB, of the tool run with these arguments.
long toolPeakKiB(const std::vector<std::string>& args) {
    std::vector<std::string> words = {toolExecutable()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not change from here until execv.
    // The list is built before the fork, which leaves only plain system calls to the child.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the test program's
        // exit handlers or flushing the output buffers it inherited, and the nonzero status makes
        // the parent return -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would mix in the other children
    // waited for.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    // Linux gives this figure in KiB.
    return usage.ru_maxrss;
}

// A render reads and writes in blocks; a scenario's process keeps only the
// latest entries of its log: neither grows with the length.
TEST(HostRender, MemoryDoesNotGrowWithTheLength) {
    ScratchFolder folder("render_memory");
    auto render = [&](const char* seconds) {
        return toolPeakKiB({"render", packPath(), "tq_4Shaping", "--seconds", seconds, "--out", folder.file("out.wav"),
                            "--format", "pcm16"});
    };
    auto scenario = [&](const char* frames) {
        const std::string path = folder.file(std::string("process_") + frames + ".run");
        // The stream is a temporary and is closed at the end of the statement, so the whole script
        // is on disk before the tool reads it.
        std::ofstream(path) << "dsp tq_4Shaping\nopen\nprocess " << frames << "\n";
        return toolPeakKiB({"run", packPath(), path});
    };
    // The runs take place while this array is filled, one after the other; the loop below only
    // compares their figures.
    const struct {
        const char* what;
        long shortRun, longRun;
    } cases[] = {
        {"render 10 s and 600 s", render("10"), render("600")},  // 600 s in memory would be 106 MB of floats
        {"process 1e8 and 1e9 frames", scenario("100000000"), scenario("1000000000")},  // a million process calls
    };
    for (const auto& c : cases) {
        ASSERT_GT(c.shortRun, 0) << c.what;
        ASSERT_GT(c.longRun, 0) << c.what;
        // The margin of 2048 KiB absorbs the small differences between two runs. Holding the
        // longer render in memory, even as 16-bit samples, would go over it many times.
        EXPECT_LT(c.longRun, c.shortRun + 2048) << c.what << ", peak KiB: " << c.shortRun << " and " << c.longRun;
    }
}
#endif

TEST(HostRender, NothingButTheSummaryWhenStandardErrorIsNoTerminal) {
    // The question is put to the process's own standard error, not to the string stream that
    // tool() hands over.
    if (platform::standardErrorIsTerminal()) GTEST_SKIP() << "standard error is a terminal here";
    ScratchFolder folder("render_quiet");
    std::string err;
    ASSERT_EQ(tool({"render", packPath(), "tq_Choke3", "--seconds", "30", "--control-out", folder.file("c.csv")}, &err), 0);
    // The summary goes to standard output when the result goes to a file, so standard error has to
    // stay empty.
    EXPECT_EQ(err, "");
}

// Integer formats clip at ±1 and the summary counts what they clipped; float keeps every value.
TEST(HostRender, IntegerFormatsClipAndCountTheClippedSamples) {
    ScratchFolder folder("render_clip");
    struct Case {
        std::vector<std::string> format;
        const char* summary;
        std::vector<float> written;  // the first seven channels
    };
    // One step of each integer format as a float: 16-bit samples are read back as n / 32768 and
    // 24-bit ones as n / 8388608.
    const float k16 = 1.0f / 32768, k24 = 1.0f / 8388608;
    // A sample of 1.0 would be 32768, one step above the largest 16-bit value. It is stored as
    // 32767 but not counted, while -1.0 fits exactly. The three counted are 1.5, -2 and -1.25,
    // which lie past ±1.
    const Case cases[] = {
        {{}, "(channels: 32)\n", {0.5f, 1.0f, 1.5f, -1.0f, -2.0f, 0.25f, -1.25f}},
        {{"--format", "float"}, "(channels: 32)\n", {0.5f, 1.0f, 1.5f, -1.0f, -2.0f, 0.25f, -1.25f}},
        {{"--format", "pcm16"}, "(channels: 32, 3 samples clipped)\n",
         {16384 * k16, 32767 * k16, 32767 * k16, -1.0f, -1.0f, 8192 * k16, -1.0f}},
        {{"--format", "pcm24"}, "(channels: 32, 3 samples clipped)\n",
         {4194304 * k24, 8388607 * k24, 8388607 * k24, -1.0f, -1.0f, 2097152 * k24, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.empty() ? "default" : c.format[1]);
        // One frame of the volts 0.5, 1, 1.5, -1, -2, 0.25, -1.25, then silence.
        std::vector<std::string> args = {"render",   packPath(), "tq_DSPTeP2V", "--seconds", "0.0001", "--samplerate",
                                         "10000",    "--set",    "INPUT=5,10,15,-10,-20,2.5,-12.5,",   "--out",
                                         folder.file("out.wav")};
        args.insert(args.end(), c.format.begin(), c.format.end());
        std::ostringstream out, err;
        ASSERT_EQ(runTool(args, out, err), 0) << err.str();
        EXPECT_TRUE(out.str().ends_with(c.summary)) << out.str();
        const Audio written = readAudio(folder.file("out.wav"));
        // One frame of 32 channels: 0.0001 s at 10000 Hz. The first seven samples are read just
        // below, so the size has to be right before that.
        ASSERT_EQ(written.samples.size(), 32u);
        EXPECT_EQ(std::vector<float>(written.samples.begin(), written.samples.begin() + 7), c.written);
    }
}

// A data chunk (WAV "data", AIFF "SSND") that claims 4000 bytes more than
// the file holds is read as far as it goes, with a warning.
TEST(HostRender, WarnsOfADataChunkThatClaimsMoreThanTheFileHolds) {
    ScratchFolder folder("render_overlong");
    const struct {
        const char* file;
        const char* chunk;
        // The explicit length of 4 is needed because the bytes include zeros, at which a plain
        // literal would be cut off. 4000 is 0x0FA0, hence A0 0F in WAV and 0F A0 in AIFF.
        std::string claimed;  // the chunk's size field: 4000, little- or big-endian
        const char* held;
    } cases[] = {
        {"in.wav", "data", std::string("\xA0\x0F\x00\x00", 4), "200"},
#ifdef TQ_HAVE_SNDFILE
        {"in.aiff", "SSND", std::string("\x00\x00\x0F\xA0", 4), "208"},  // with its offset and block size fields
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeAudio(folder.file(c.file), ramp(44100, 1, 100), SampleFormat::Pcm16);
        std::string bytes = fileText(folder.file(c.file));
        const size_t data = bytes.find(c.chunk);
        ASSERT_NE(data, std::string::npos);
        // A chunk starts with a four-letter name followed by its four-byte size, so the size field
        // lies 4 bytes after the name that was found.
        bytes.replace(data + 4, 4, c.claimed);
        std::ofstream(folder.file(c.file), std::ios::binary | std::ios::trunc) << bytes;
        std::string err;
        ASSERT_EQ(tool({"render", packPath(), "tq_4Shaping", "--in", folder.file(c.file), "--out", folder.file("out.wav")},
                       &err),
                  0);
        // 100 mono frames of 16 bits are 200 bytes. The AIFF chunk counts 8 more for the two
        // fields in front of its samples.
        EXPECT_EQ(err, "render: warning: " + folder.file(c.file) + ": the data chunk claims 4000 bytes, the file holds " +
                           c.held + "\n");
        // The wrong size costs no audio: each of the 100 frames that are there is still rendered.
        EXPECT_EQ(readAudio(folder.file("out.wav")).frames(), 100u);
    }
}

// The clipped samples the summary counts: those past ±1 and NaN, which an
// integer format cannot hold either; float holds them all.
TEST(HostRender, WriterCountsWhatAnIntegerFormatClips) {
    ScratchFolder folder("render_clip_count");
    // Three stereo frames. NaN, -3 and infinity are the three an integer format clips; 1.0 and
    // -1.0 lie on the limit and are not counted.
    const float samples[] = {NAN, 0.5f, -3.0f, 1.0f, -1.0f, INFINITY};
    const struct {
        SampleFormat format;
        // Float reports no count at all, which is not the same as a count of 0.
        std::optional<uint64_t> clipped;
    } cases[] = {{SampleFormat::Pcm16, 3}, {SampleFormat::Pcm24, 3}, {SampleFormat::Float, std::nullopt}};
    for (const auto& c : cases) {
        AudioWriter writer(folder.file("out.wav"), 44100, 2, c.format);
        writer.write(samples, 3);
        writer.commit();
        EXPECT_EQ(writer.clippedSamples(), c.clipped) << static_cast<int>(c.format);
    }
}

// A render that fails half-way never commits its output: nothing of it is left.
TEST(HostRender, AnOutputNotCommittedLeavesNoFile) {
    ScratchFolder folder("render_uncommitted");
    {
        AudioWriter writer(folder.file("out.wav"), 44100, 2, SampleFormat::Pcm16);
        const std::vector<float> frames(2 * 4096, 0.5f);
        writer.write(frames.data(), 4096);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "the staging file";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

TEST(HostRender, AFailedRenderLeavesAnOlderOutputAsItWas) {
    ScratchFolder folder("render_keep_old");
    std::ofstream(folder.file("out.wav")) << "older";
    std::string err;
    // The audio path is valid and only the control output, a folder, is not. The run has to fail
    // as a whole and leave the valid output untouched as well.
    EXPECT_EQ(tool({"render", packPath(), "tq_4Shaping", "--seconds", "1", "--out", folder.file("out.wav"),
                    "--control-out", folder.path().string()},
                   &err),
              kExitUsage);
    EXPECT_NE(err.find("it is a folder"), std::string::npos) << err;
    EXPECT_EQ(fileText(folder.file("out.wav")), "older");
    // A single entry means that no staging file was left beside the older one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// Points the system's temporary folder (where the audio for standard output
// is staged) at a folder of the test's while it lives.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::filesystem::path& folder) : m_folder(folder) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            // The value is copied because the pointer from getenv may no longer hold once the
            // variable is set. A variable that was not set is remembered as nullopt, apart from
            // one that was set to an empty text.
            m_old.push_back(old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            set(name, folder.string().c_str());
        }
    }
    ~TemporaryFolderOverride() {
        // Goes through the names in the constructor's order, so each old value returns to its own
        // variable; one that did not exist before is removed again.
        for (size_t i = 0; i < std::size(kNames); ++i) set(kNames[i], m_old[i] ? m_old[i]->c_str() : nullptr);
    }
    // Whether the system's temporary folder is now the given one.
    bool holds() const {
        // Appending "" ends both paths with a separator, so a trailing slash in only one of them
        // makes no difference.
        return (std::filesystem::temp_directory_path() / "").lexically_normal() == (m_folder / "").lexically_normal();
    }

private:
#ifdef _WIN32
    static constexpr const char* kNames[] = {"TMP", "TEMP"};
    // On Windows, _putenv_s with an empty value removes the variable.
    static void set(const char* name, const char* value) { _putenv_s(name, value != nullptr ? value : ""); }
#else
    static constexpr const char* kNames[] = {"TMPDIR"};
    static void set(const char* name, const char* value) {
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
#endif
    std::filesystem::path m_folder;
    // One entry for each name in kNames, in the same order.
    std::vector<std::optional<std::string>> m_old;
};

// "-" as an output file is standard output; the summary line then goes to
// standard error, so that the output holds the file alone. The audio staged
// in the temporary folder is gone afterwards.
TEST(HostOutputs, DashIsStandardOutput) {
    ScratchFolder folder("render_to_standard_output");
    ScratchFolder temporary("render_to_standard_output_temporary");
    // Declared after the temporary folder and so destroyed before it: the variables no longer
    // point to that folder when it goes away.
    const TemporaryFolderOverride staging(temporary.path());
    // Were the override without effect, the checks for an empty folder below would pass without
    // having tested anything.
    ASSERT_TRUE(staging.holds());
    writeAudio(folder.file("in.wav"), ramp(44100, 1, 300));
    struct Case {
        std::vector<std::string> args;
        const char* outStart;  // the file's first bytes on standard output
        const char* summary;   // in standard error
    };
    // The second case joins option and value with "=", which has to work like two separate words.
    // Its half second is 22050 frames and ends long before the pulse's first switch off at 5 s, so
    // the value at clock 0 is its one report.
    const Case cases[] = {
        {{"render", packPath(), "tq_4Shaping", "--in", folder.file("in.wav"), "--out", "-"}, "RIFF",
         "render: 300 frames at 44100 Hz, audio outputs to standard output (channels: 1)\n"},
        {{"render", packPath(), "tq_Choke3", "--seconds", "0.5", "--control-out=-"}, "clock,seconds,pin,value\n",
         "render: 22050 frames at 44100 Hz, 1 control report to standard output\n"},
        {{"sweep", packPath(), "tq_DSPFloatScaler", "--pin", "INPUT", "--from", "0", "--to", "1", "--steps", "2", "--out",
          "-"},
         "INPUT,OUTPUT\n0,", "sweep: 2 steps of \"INPUT\", 1 output, written to standard output\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        ASSERT_EQ(runTool(c.args, out, err), kExitOk) << c.args[2] << ": " << err.str();
        EXPECT_EQ(out.str().rfind(c.outStart, 0), 0u) << c.args[2] << ": " << out.str().substr(0, 80);
        // The whole of standard error is compared, so the summary must be the only line there.
        EXPECT_EQ(err.str(), c.summary) << c.args[2];
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << c.args[2] << ": a staged file is left";
    }
    // The audio on standard output is the file --out FILE writes.
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"render", packPath(), "tq_4Shaping", "--in", folder.file("in.wav"), "--out", "-"}, out, err), 0);
    ASSERT_EQ(tool({"render", packPath(), "tq_4Shaping", "--in", folder.file("in.wav"), "--out", folder.file("f.wav")}), 0);
    std::ofstream(folder.file("piped.wav"), std::ios::binary) << out.str();
    // The samples are compared and not the raw bytes, because a float file holds the time it was
    // written and two runs may differ in it.
    EXPECT_EQ(readAudio(folder.file("piped.wav")).samples, readAudio(folder.file("f.wav")).samples);
}

// Standard output that takes the bytes but fails when flushed, as a full
// disk or a closed pipe may.
class FailingFlush : public std::stringbuf {
protected:
    // std::ostream::flush turns this -1 into the stream's bad state, while the writes before it
    // went well. The failure can thus be noticed only by flushing and looking at the stream
    // afterwards.
    int sync() override { return -1; }
};

// A standard output that fails is an error (exit 2), named as such, and
// leaves nothing staged behind.
TEST(HostOutputs, AFailedStandardOutputIsAnError) {
    ScratchFolder folder("render_failed_standard_output");
    ScratchFolder temporary("render_failed_standard_output_temporary");
    const TemporaryFolderOverride staging(temporary.path());
    ASSERT_TRUE(staging.holds());
    writeAudio(folder.file("in.wav"), ramp(44100, 1, 300));
    const std::vector<std::string> cases[] = {
        {"render", packPath(), "tq_Choke3", "--seconds", "0.5", "--control-out", "-"},
        {"render", packPath(), "tq_4Shaping", "--in", folder.file("in.wav"), "--out", "-"},
        {"sweep", packPath(), "tq_DSPFloatScaler", "--pin", "INPUT", "--from", "0", "--to", "1", "--steps", "2", "--out", "-"},
    };
    for (const std::vector<std::string>& args : cases) {
        // Buffer and stream are made anew for each case, since a stream stays in its failed state
        // and would carry it into the next run.
        FailingFlush buffer;
        std::ostream out(&buffer);
        std::ostringstream err;
        EXPECT_EQ(runTool(args, out, err), kExitUsage) << args[2] << ": " << err.str();
        EXPECT_NE(err.str().find("standard output"), std::string::npos) << args[2] << ": " << err.str();
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << args[2] << ": a staged file is left";
    }
}

// One command that has to fail. The name also becomes the test's name and part of its scratch
// folder's, so it has to be unique and made of letters and digits. The message need only occur
// somewhere in the error text.
struct RenderError {
    const char* name;
    std::vector<std::string> args;  // after LIB; IN is the input file, OUT... an output file
    const char* message;
};

class HostRenderErrors : public ::testing::TestWithParam<RenderError> {};

TEST_P(HostRenderErrors, ReportAndWriteNothing) {
    ScratchFolder folder(std::string("render_error_") + GetParam().name);
    writeAudio(folder.file("in.wav"), ramp(44100, 1, 100));
    writeAudio(folder.file("empty.wav"), Audio{44100, 1, {}});
    // The format chunk claims 0xFFFFFFF8 bytes. Added to its 8-byte header that is exactly 2^32,
    // which is 0 in 32-bit arithmetic, so a walk adding them that way would stay where it is. The
    // length of 20 keeps the zero bytes in the string.
    std::ofstream(folder.file("huge.wav"), std::ios::binary) << std::string("RIFF\x0c\x00\x00\x00WAVEfmt \xf8\xff\xff\xff", 20);
    // A WAV file of 10 frames whose format chunk gives these bytes as its sample rate.
    auto writeRate = [&](const char* name, const std::string& rate) {
        // The sizes agree with each other: 0x38 = 56 is "WAVE" (4), the format chunk (24), the
        // data chunk's header (8) and 20 bytes of samples, which are 10 mono frames of 16 bits.
        // Only the rate is odd. The literal is split before "data" because d and a are hexadecimal
        // digits and would be read as part of the escape \x00.
        std::string bytes = std::string("RIFF\x38\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00", 24) + rate +
                            std::string("\x00\x00\x00\x00\x02\x00\x10\x00" "data\x14\x00\x00\x00", 16) + std::string(20, '\0');
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
    };
    writeRate("rate0.wav", std::string(4, '\0'));
    // Little-endian 0x7FFFFFFF, or 2147483647: the largest rate the format check accepts, yet far
    // above what a render does. The next file, with 4294967295, already fails the format check.
    writeRate("rate2g.wav", "\xff\xff\xff\x7f");
    writeRate("rate4g.wav", "\xff\xff\xff\xff");
    std::vector<std::string> args = {"render", packPath()};
    // Placeholder words are replaced by paths in the scratch folder: OUT becomes out.wav, OUT.csv
    // becomes out.csv and RATE-4g becomes rate4g.wav. A word that matches none of them is passed
    // on as it is, such as the "-" of standard output.
    for (const std::string& word : GetParam().args)
        args.push_back(word.rfind("OUT", 0) == 0 ? folder.file("out" + (word.size() > 3 ? word.substr(3) : ".wav"))
                       : word == "IN"            ? folder.file("in.wav")
                       : word == "EMPTY"         ? folder.file("empty.wav")
                       : word == "HUGE-CHUNK"    ? folder.file("huge.wav")
                       : word.rfind("RATE-", 0) == 0 ? folder.file("rate" + word.substr(5) + ".wav")
                       : word == "FOLDER"        ? folder.path().string()
                       : word == "NO-FOLDER"     ? folder.file("missing/out.wav")
                                                 : word);
    std::string err;
    EXPECT_EQ(tool(args, &err), kExitUsage);
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    const auto files = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    // The six are in.wav, empty.wav, huge.wav and the three rate files. An input added above has
    // to be added to this number too.
    EXPECT_EQ(files, 6) << "only the input files should be there";
}

#ifdef TQ_HAVE_SNDFILE
// An AIFF input that libsndfile refuses is named with the field at fault,
// not in libsndfile's words ("Unspecified internal error").
TEST(HostRender, AnAiffInputsFaultNamesTheField) {
    ScratchFolder folder("render_aiff_fields");
    writeAudio(folder.file("good.aiff"), ramp(44100, 1, 10), SampleFormat::Pcm16);
    const std::string good = fileText(folder.file("good.aiff"));
    const size_t comm = good.find("COMM");
    ASSERT_NE(comm, std::string::npos);
    const struct {
        // Offsets into the COMM chunk's content: the channels at 0, the sample size at 6 and the
        // sample rate at 8, a ten-byte floating-point number.
        size_t field;  // after the chunk's size
        std::string bytes;
        const char* message;
    } cases[] = {
        {0, std::string(2, '\0'), "the COMM chunk gives 0 channels"},
        {6, std::string(2, '\0'), "the COMM chunk's sample size, 0 bits, is out of range (1 to 32)"},
        {8, std::string(10, '\0'), "the COMM chunk's sample rate, 0 Hz, is out of range (1 to 2147483647 Hz)"},
    };
    for (const auto& c : cases) {
        std::string bytes = good;
        // The 8 skips the chunk's name and its size. The replacement is as long as the field, so
        // the rest of the file keeps its place and only this field is wrong.
        bytes.replace(comm + 8 + c.field, c.bytes.size(), c.bytes);
        std::ofstream(folder.file("in.aiff"), std::ios::binary | std::ios::trunc) << bytes;
        std::string err;
        EXPECT_EQ(tool({"render", packPath(), "tq_4Shaping", "--in", folder.file("in.aiff"), "--out", folder.file("out.wav")},
                       &err),
                  kExitUsage);
        EXPECT_EQ(err, "tqhost: " + folder.file("in.aiff") + ": " + c.message + "\n");
    }
}
#endif

// PinSetTwice names one pin in two ways, X1 and its index 2, so the clash shows only after the
// names are resolved. The last case depends on whether libsndfile is built in, and the commas
// stand in front of the later cases so that the list stays valid either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostRenderErrors,
    ::testing::Values(
        RenderError{"UnreadableInput", {"tq_4Shaping", "--in", "no-such.wav", "--out", "OUT"}, "cannot read no-such.wav"},
        RenderError{"UnknownPin", {"tq_4Shaping", "--in", "IN", "--out", "OUT", "--set", "X9=1"}, "X9"},
        RenderError{"WrongValue", {"tq_4Shaping", "--in", "IN", "--out", "OUT", "--set", "X1=abc"}, "\"abc\" is not a value for \"X1\""},
        RenderError{"NotASetting", {"tq_4Shaping", "--in", "IN", "--out", "OUT", "--set", "X1"}, "is not PIN=VALUE"},
        RenderError{"NoAudioOutput", {"tq_Choke3", "--seconds", "1", "--out", "OUT"}, "has no audio output"},
        RenderError{"NothingToWrite", {"tq_4Shaping", "--in", "IN"}, "give --out or --control-out"},
        RenderError{"BothToStandardOutput", {"tq_4Shaping", "--in", "IN", "--out", "-", "--control-out", "-"},
                    "--out and --control-out cannot both be standard output"},
        RenderError{"BothSources", {"tq_4Shaping", "--in", "IN", "--seconds", "1", "--out", "OUT"}, "give --in or --seconds"},
        RenderError{"UnknownModule", {"tq_Nothing", "--seconds", "1", "--out", "OUT"}, "tq_Nothing"},
        RenderError{"UnknownFormat", {"tq_4Shaping", "--in", "IN", "--out", "OUT.mp9"}, "extension"},
        RenderError{"InIsOut", {"tq_4Shaping", "--in", "IN", "--out", "IN"}, "--in and --out name the same file"},
        RenderError{"OutIsControlOut", {"tq_4Shaping", "--seconds", "1", "--out", "OUT", "--control-out", "OUT"},
                    "--out and --control-out name the same file"},
        RenderError{"EmptyInput", {"tq_4Shaping", "--in", "EMPTY", "--out", "OUT"}, "empty.wav: the file holds no frames"},
        RenderError{"SetAnOutput", {"tq_4Shaping", "--in", "IN", "--out", "OUT", "--set", "1=1"},
                    "--set \"1\": \"OUTPUT\" is an output; --set takes the module's control inputs"},
        RenderError{"SetAnAudioInput", {"tq_4Shaping", "--in", "IN", "--out", "OUT", "--set", "0=1"},
                    "--set \"0\": \"INPUT\" is an audio input, fed from --in or silence"},
        RenderError{"SetAGuiPin", {"tq_StrConcat", "--seconds", "1", "--control-out", "OUT.csv", "--set", "A=x"},
                    "is a GUI pin, which the DSP half does not read"},
        // A day of audio would take minutes: the unwritable output must fail before the first frame.
        RenderError{"OutIsAFolder", {"tq_4Shaping", "--seconds", "86400", "--out", "FOLDER"}, "it is a folder"},
        RenderError{"OutInAMissingFolder", {"tq_4Shaping", "--seconds", "86400", "--out", "NO-FOLDER"}, "cannot write"},
        RenderError{"ControlOutUnwritable", {"tq_4Shaping", "--seconds", "86400", "--out", "OUT", "--control-out", "NO-FOLDER"},
                    "cannot write"},
        RenderError{"SecondsShorterThanAFrame", {"tq_4Shaping", "--seconds", "1e-9", "--out", "OUT"},
                    "--seconds 1e-9 is less than one frame at 44100 Hz"},
        RenderError{"SampleRateWithAnInput", {"tq_4Shaping", "--in", "IN", "--samplerate", "48000", "--out", "OUT"},
                    "--samplerate is the rate of the silence of --seconds; --in renders at its file's rate"},
        RenderError{"PinSetTwice", {"tq_4Shaping", "--in", "IN", "--out", "OUT", "--set", "X1=-50", "--set", "2=-40"},
                    "--set \"2=-40\": \"X1\" is already set by --set \"X1=-50\""},
        RenderError{"FormatUnknown", {"tq_4Shaping", "--in", "IN", "--out", "OUT", "--format", "pcm8"},
                    "--format: \"pcm8\" is not float, pcm16 or pcm24"},
        RenderError{"FormatWithoutOut", {"tq_Choke3", "--seconds", "1", "--control-out", "OUT.csv", "--format", "pcm16"},
                    "--format is the sample format of --out"}
        // The codec's chunk walk once wrapped round at this size and never ended.
        , RenderError{"ChunkSizeNear4GiB", {"tq_4Shaping", "--in", "HUGE-CHUNK", "--out", "OUT"},
                      "huge.wav: the format chunk holds 0 bytes; its fields take 16"}
        // The input's fault is named as the input's, with the field at fault.
        , RenderError{"InputRate0", {"tq_4Shaping", "--in", "RATE-0", "--out", "OUT"},
                      "rate0.wav: the format chunk's sample rate, 0 Hz, is out of range (1 to 2147483647 Hz)\n"}
        , RenderError{"InputRate4G", {"tq_4Shaping", "--in", "RATE-4g", "--out", "OUT"},
                      "rate4g.wav: the format chunk's sample rate, 4294967295 Hz, is out of range (1 to 2147483647 Hz)\n"}
        , RenderError{"InputRatePastARender", {"tq_4Shaping", "--in", "RATE-2g", "--out", "OUT"},
                      "rate2g.wav: its sample rate, 2147483647 Hz, is out of range (1 to 1000000 Hz, as for --samplerate)\n"}
#ifdef TQ_HAVE_SNDFILE
        , RenderError{"FloatFlac", {"tq_4Shaping", "--in", "IN", "--out", "OUT.flac", "--format", "float"},
                    "FLAC holds no float samples"}
#else
        , RenderError{"FlacOnWindows", {"tq_4Shaping", "--in", "IN", "--out", "OUT.flac"},
                    "the Windows tool writes WAV only"}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tqhost
