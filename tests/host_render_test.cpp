// tqhost render: audio files through a DSP half of the pack, control outputs
// to CSV, and the errors that leave no output file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "four_point_shaper_reference.h"
#include "host/tool/cli.h"
#include "host/scenario/script.h"
#include "host/tool/verbs.h"
#include "pack.h"
#include "test_files.h"

namespace tqhost {
namespace {

int tool(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::ostringstream out, errors;
    const int code = runTool(args, out, errors);
    if (err != nullptr) *err = errors.str();
    return code;
}

std::string packPath() { return pack().path(); }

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
    const Breakpoints curve({-60, -45, -30, -15, 0}, {-60, -40, -25, -12, -3});
    for (size_t i = 0; i < input.frames(); ++i)
        ASSERT_EQ(output.samples[i], referenceSample(input.samples[i], curve)) << "frame " << i;
}

#ifdef TQ_HAVE_SNDFILE
TEST(HostRender, FlacAndAiffKeepRateChannelsAndSamples) {
    ScratchFolder folder("render_formats");
    const Audio input = ramp(96000, 2, 500);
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
    const RenderResult result = runRender(pack(), request, nullptr);
    ASSERT_EQ(result.output.channels, 32);
    ASSERT_EQ(result.outputPins.front(), "VOLTS 1");
    const size_t last = result.frames - 1;
    const float expected[] = {0.1f, -0.2f, -0.2f, 3.0f};  // an empty field repeats the one before
    for (int k = 0; k < 4; ++k) EXPECT_EQ(result.output.samples[last * 32 + k], expected[k]) << "channel " << k;
}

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
    const RenderResult result = runRender(pack(), request, nullptr);
    ASSERT_EQ(result.control.size(), c.switches.size());
    for (size_t i = 0; i < c.switches.size(); ++i) {
        EXPECT_EQ(result.control[i].clock, c.switches[i]) << "switch " << i;
        EXPECT_EQ(result.control[i].pin, "Float");
        EXPECT_EQ(result.control[i].value, i % 2 == 0 ? 10.0 : 0.0) << "switch " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Periods, HostRenderPulse,
    ::testing::Values(PulseCase{"Defaults", 44100, {}, {0, 220500, 264600}},
                      PulseCase{"ShortPeriodsAt48k", 48000, {{"On Period (S)", "1.5"}, {"2", "0.5"}},
                                {0, 72000, 96000, 168000, 192000, 264000, 288000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostRender, ControlCsvAndTheInputFilesRate) {
    ScratchFolder folder("render_control");
    writeAudio(folder.file("silence.wav"), Audio{22050, 1, std::vector<float>(22050 * 6)});
    ASSERT_EQ(tool({"render", packPath(), "9", "--in", folder.file("silence.wav"), "--control-out",
                    folder.file("c.csv")}),
              0);
    EXPECT_EQ(fileText(folder.file("c.csv")),
              "clock,seconds,pin,value\n0,0,\"Float\",10\n110250,5,\"Float\",0\n");
}

TEST(HostRender, ProgressLineOnlyForRendersLongerThanASecond) {
    ScratchFolder folder("render_progress");
    for (const char* seconds : {"0.9", "2.5"}) {
        std::string err;
        ASSERT_EQ(tool({"render", packPath(), "tq_Choke3", "--seconds", seconds, "--control-out", folder.file("c.csv")},
                       &err),
                  0);
        const bool longRender = std::string(seconds) == "2.5";
        EXPECT_EQ(err.find("render: 100% of 110250 frames") != std::string::npos, longRender) << seconds << ": " << err;
        EXPECT_EQ(err.find("render:") != std::string::npos, longRender) << seconds << ": " << err;
    }
}

// "-" as an output file is standard output; the summary line then goes to
// standard error, so that the output holds the file alone.
TEST(HostOutputs, DashIsStandardOutput) {
    ScratchFolder folder("render_to_standard_output");
    writeAudio(folder.file("in.wav"), ramp(44100, 1, 300));
    struct Case {
        std::vector<std::string> args;
        const char* outStart;  // the file's first bytes on standard output
        const char* summary;   // in standard error
    };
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
        EXPECT_EQ(err.str(), c.summary) << c.args[2];
    }
    // The audio on standard output is the file --out FILE writes.
    std::ostringstream out, err;
    ASSERT_EQ(runTool({"render", packPath(), "tq_4Shaping", "--in", folder.file("in.wav"), "--out", "-"}, out, err), 0);
    ASSERT_EQ(tool({"render", packPath(), "tq_4Shaping", "--in", folder.file("in.wav"), "--out", folder.file("f.wav")}), 0);
    std::ofstream(folder.file("piped.wav"), std::ios::binary) << out.str();
    EXPECT_EQ(readAudio(folder.file("piped.wav")).samples, readAudio(folder.file("f.wav")).samples);
}

struct RenderError {
    const char* name;
    std::vector<std::string> args;  // after LIB; IN is the input file, OUT... an output file
    const char* message;
};

class HostRenderErrors : public ::testing::TestWithParam<RenderError> {};

TEST_P(HostRenderErrors, ReportAndWriteNothing) {
    ScratchFolder folder(std::string("render_error_") + GetParam().name);
    writeAudio(folder.file("in.wav"), ramp(44100, 1, 100));
    std::vector<std::string> args = {"render", packPath()};
    for (const std::string& word : GetParam().args)
        args.push_back(word.rfind("OUT", 0) == 0 ? folder.file("out" + (word.size() > 3 ? word.substr(3) : ".wav"))
                       : word == "IN"            ? folder.file("in.wav")
                                                 : word);
    std::string err;
    EXPECT_EQ(tool(args, &err), kExitUsage);
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    const auto files = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    EXPECT_EQ(files, 1) << "only the input file should be there";
}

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
        RenderError{"UnknownFormat", {"tq_4Shaping", "--in", "IN", "--out", "OUT.mp9"}, "extension"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tqhost
