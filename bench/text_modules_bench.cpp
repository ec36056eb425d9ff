// The two hot paths of the text-to-values modules: the value-text parse
// (bytes per second; the same figure at every size shows linear cost) and
// tq_DSPTeP2V's block fill of 32 constant buffers, timed against a memset of
// the same buffers in the same iterations (counter "ratio" = fill / memset).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modules/common/value_text.h"
#include "modules/text_to_volts.h"

namespace {

// 32 fields of equal length, each one long decimal number, so that every byte
// goes through the field search and the number reader; padded to `bytes` with
// digits after the last comma, which only the length count reads.
std::string valueText(size_t bytes) {
    const size_t fieldBytes = std::max<size_t>(bytes / tq::kValueCount, 3);  // comma included
    std::string text;
    for (int32_t k = 0; k < tq::kValueCount && text.size() + fieldBytes <= bytes; ++k) {
        std::string field = std::to_string(k + 1) + ".";
        while (field.size() + 1 < fieldBytes) field += char('0' + field.size() % 10);
        text += field + ",";
    }
    text.resize(bytes, '7');
    return text;
}

void valueTextParse(benchmark::State& state) {
    const std::string text = valueText(size_t(state.range(0)));
    float values[tq::kValueCount] = {};
    for (auto _ : state) {
        const char* hostText = text.c_str();
        benchmark::DoNotOptimize(hostText);
        tq::parseValueFields(tq::textOrEmpty(hostText), 10.0, values);  // the module's own call
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(valueTextParse)->Name("value_text/parse")->Arg(100)->Arg(10 << 10)->Arg(1 << 20);

// The least a host does for the fill: a pin count, and zero for everything else.
int32_t TQ_CDECL benchHost(void*, int32_t opcode, int32_t, int32_t, void*, float) {
    return opcode == HM_PIN_COUNT ? tq::kValueCount + 1 : 0;
}

// An open tq_DSPTeP2V whose 32 outputs are bound to buffers of `frames` samples.
struct VoltsModule {
    DSP_tq_DSPTeP2V module{&benchHost, nullptr};
    std::vector<std::vector<float>> buffers;
    std::string text;

    explicit VoltsModule(int32_t frames) : buffers(tq::kValueCount, std::vector<float>(size_t(frames))) {
        for (int32_t k = 1; k <= tq::kValueCount; ++k) text += std::to_string(k) + ".5,";
        for (int32_t index = 0; index <= tq::kValueCount; ++index) {
            SEPinProperties pin{};
            module.pinProperties(index, &pin);
            if (index == 0)
                *static_cast<const char**>(pin.variableAddress) = text.c_str();
            else
                *static_cast<float**>(pin.variableAddress) = buffers[size_t(index - 1)].data();
        }
        module.setBlockSize(frames);
        module.open();
        module.onPinStatusChange(nullptr);  // parse the text
    }
};

// One iteration fills `blocks` blocks, then memsets them as often; the time
// reported is that of the fills, the counters give both per block.
void voltsFill(benchmark::State& state) {
    const int32_t frames = int32_t(state.range(0));
    VoltsModule volts(frames);
    // Enough blocks per timed stretch to keep the clock reads out of the figure.
    const int32_t blocks = std::max<int32_t>(1, 65536 / frames);
    using Clock = std::chrono::steady_clock;
    double fillSeconds = 0.0, memsetSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int32_t b = 0; b < blocks; ++b) {
            volts.module.processVolts(0, frames);
            benchmark::ClobberMemory();
        }
        const auto filled = Clock::now();
        for (int32_t b = 0; b < blocks; ++b) {
            for (auto& buffer : volts.buffers) std::memset(buffer.data(), 0, size_t(frames) * sizeof(float));
            benchmark::ClobberMemory();
        }
        const auto cleared = Clock::now();
        const double fill = std::chrono::duration<double>(filled - start).count();
        fillSeconds += fill;
        memsetSeconds += std::chrono::duration<double>(cleared - filled).count();
        state.SetIterationTime(fill);
    }
    const double allBlocks = double(state.iterations()) * blocks;
    state.counters["fill_ns"] = fillSeconds / allBlocks * 1e9;
    state.counters["memset_ns"] = memsetSeconds / allBlocks * 1e9;
    state.counters["ratio"] = fillSeconds / memsetSeconds;
    state.SetBytesProcessed(int64_t(allBlocks) * frames * tq::kValueCount * int64_t(sizeof(float)));
    state.SetLabel(std::to_string(blocks) + " blocks per iteration");
}

BENCHMARK(voltsFill)->Name("text_to_volts/fill_vs_memset")->UseManualTime()->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

}  // namespace
