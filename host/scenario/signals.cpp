/*
 * Builds functions that fill audio blocks with a test signal, and reads sample values from CSV
 * text. Each generator supplies only a formula of n, the samples elapsed since `start`; counted()
 * wraps it in the loop that derives n from the clock passed with each block. The formulas keep no
 * running state, so a signal continues across blocks of whatever size. readCsv() returns a flat
 * list of floats, the form samples() takes.
 */
#include "host/scenario/signals.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/base/numbers.h"
#include "host/engine/pin_table.h"

namespace tqhost::signals {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Fills a block from a function of the sample's position since `start`.
template <class Value>
DspInstance::Signal counted(uint32_t start, Value value) {
    return [start, value](std::span<float> block, uint32_t clock) {
        // The cast keeps the difference modulo 2^32, so a clock that wraps past zero still counts
        // on: start 4294967290 and clock 4 give n = 10.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<float>(value(static_cast<uint32_t>(clock + i - start)));
    };
}

}  // namespace

// Holds `dsp` by reference and asks its rate at every sample, so the half must outlive the signal.
// The phase is in radians.
DspInstance::Signal sine(const DspInstance& dsp, uint32_t start, double frequency, double amplitude, double phase) {
    return counted(start, [&dsp, frequency, amplitude, phase](uint32_t n) {
        return amplitude * std::sin(kTwoPi * frequency * n / dsp.sampleRate() + phase);
    });
}

// Reaches `to` exactly on the last frame, then holds it: 0 to 1 over 5 frames gives 0.5 at n = 2
// and 1 from n = 4. The early return also keeps frames - 1 from being zero or wrapping.
DspInstance::Signal ramp(uint32_t start, uint32_t frames, double from, double to) {
    return counted(start, [frames, from, to](uint32_t n) {
        if (frames <= 1 || n >= frames - 1) return n == 0 ? from : to;
        return from + (to - from) * n / (frames - 1);
    });
}

DspInstance::Signal impulse(uint32_t start) {
    return counted(start, [](uint32_t n) { return n == 0 ? 1.0 : 0.0; });
}

// Copies of the signal share one buffer; past its end they give silence.
DspInstance::Signal samples(uint32_t start, std::vector<float> values) {
    auto held = std::make_shared<const std::vector<float>>(std::move(values));
    return counted(start, [held](uint32_t n) { return n < held->size() ? (*held)[n] : 0.0f; });
}

std::vector<float> readCsv(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw HostError(path + " is a directory, not a CSV file");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw HostError("cannot open " + path);
    std::vector<float> values;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (const size_t nul = line.find('\0'); nul != std::string::npos)
            throw HostError(where + "the line holds a NUL byte (column " + std::to_string(nul + 1) + ")");
        // Blank lines add no samples but still count in the line numbers of errors.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) {
            const size_t first = field.find_first_not_of(" \t");
            const size_t last = field.find_last_not_of(" \t");
            const std::string trimmed = first == std::string::npos ? "" : field.substr(first, last - first + 1);
            try {
                values.push_back(static_cast<float>(readFloat(trimmed, "sample")));
            } catch (const HostError& refused) {
                throw HostError(where + refused.what());
            }
        }
    }
    return values;
}

}  // namespace tqhost::signals
