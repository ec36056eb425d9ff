#include "host/engine/dsp_drive.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>

namespace tqhost {

DspInstance::Signal noise(uint32_t seed) {
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator](std::span<float> block, uint32_t) {
        // 24 random bits give every float step of [-1, 1) with the same chance.
        for (float& sample : block) sample = static_cast<float>((*generator)() >> 8) * (2.0f / 16777216.0f) - 1.0f;
    };
}

DrivenPins::DrivenPins(const DspInstance& dsp) {
    for (const PinInfo& pin : dsp.pins()) {
        if (!pin.isDspPin()) continue;
        if (pin.datatype == DT_FSAMPLE) (pin.direction == DR_IN ? audioIn : audioOut).push_back(pin.tableIndex);
        else if (pin.direction == DR_IN) controls.push_back(pin.tableIndex);
    }
}

float TraceEntry::sample() const { return std::bit_cast<float>(bits); }

std::optional<uint32_t> firstDifference(const DspTrace& a, const DspTrace& b) {
    const auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (inA == a.end() && inB == b.end()) return std::nullopt;
    if (inA == a.end()) return inB->clock;
    if (inB == b.end()) return inA->clock;
    return std::min(inA->clock, inB->clock);
}

DspDrive::DspDrive(DspInstance& dsp) : m_dsp(dsp), m_pins(dsp) {
    // [inside the module's request, on the thread that runs the drive]
    m_dsp.setStatusObserver([this](int pin, const ReportedStatus& status) {
        const PinInfo& info = m_dsp.pin(pin);
        const bool number = info.datatype != DT_STRING && info.datatype != DT_FSAMPLE;
        m_trace.push_back({m_dsp.clock(), pin, status.status, status.clock,
                           number ? std::bit_cast<uint32_t>(static_cast<float>(m_dsp.value(pin))) : 0u});
    });
}

DspDrive::~DspDrive() { m_dsp.setStatusObserver({}); }

void DspDrive::playNoise(uint32_t seed) {
    // One generator an input: a shared one would deal its numbers out by
    // blocks, so the samples would depend on the block size.
    for (size_t i = 0; i < m_pins.audioIn.size(); ++i)
        m_dsp.setSignal(m_pins.audioIn[i], noise(seed + static_cast<uint32_t>(i) * 0x9E3779B9u));
}

void DspDrive::run(uint32_t frames, std::span<const uint32_t> splits) {
    DspInstance::requireSplits(frames, splits);
    if (frames == 0) m_dsp.process(0);  // only the events due now
    for (uint32_t done = 0; done < frames;) {
        const uint32_t block = std::min(frames - done, static_cast<uint32_t>(m_dsp.blockSize()));
        const auto first = std::upper_bound(splits.begin(), splits.end(), done);
        const auto last = std::lower_bound(first, splits.end(), done + block);
        std::vector<uint32_t> inBlock(first, last);
        for (uint32_t& split : inBlock) split -= done;
        const uint32_t start = m_dsp.clock();
        const size_t reports = m_trace.size();
        m_dsp.process(block, inBlock);
        for (int pin : m_pins.audioOut) {
            const std::span<const float> samples = m_dsp.lastBlock(pin);
            for (uint32_t i = 0; i < block; ++i) {
                const TraceEntry entry{start + i, pin, TraceEntry::kSample, 0, std::bit_cast<uint32_t>(samples[i])};
                if (!std::isfinite(samples[i]) && !m_firstNonFinite) m_firstNonFinite = entry;
                m_trace.push_back(entry);
            }
        }
        // By clock, counted from the block's start so that a block across the
        // clock's wrap keeps its order; reports stay ahead of the samples.
        std::stable_sort(m_trace.begin() + static_cast<std::ptrdiff_t>(reports), m_trace.end(),
                         [start](const TraceEntry& a, const TraceEntry& b) { return a.clock - start < b.clock - start; });
        done += block;
    }
}

void DspDrive::close() { m_dsp.close(); }

}  // namespace tqhost
