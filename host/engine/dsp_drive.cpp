/*
 * Drives a DSP half with repeatable noise and keeps what it gives back, so that two drives can be
 * compared bit for bit. The constructor sorts the pins and installs the status observer; run then
 * cuts the frames into process calls and copies each block's outputs into the trace. Status
 * reports reach the same trace through the observer while a process call is still running. The
 * instance must be open before run, since process refuses to work before DM_OPEN.
 */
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
    for (const PinEntry& pin : dsp.pins()) {
        if (!pin.isDspPin()) continue;
        if (pin.datatype == DT_FSAMPLE) (pin.direction == DR_IN ? audioIn : audioOut).push_back(pin.tableIndex);
        else if (pin.direction == DR_IN) controls.push_back(pin.tableIndex);
    }
}

std::optional<uint32_t> firstDifference(const DspTrace& a, const DspTrace& b) {
    // Traces with another start or number of outputs cannot be paired sample by sample, so they
    // differ from the earlier start on.
    if (a.start != b.start || a.outputs != b.outputs) return std::min(a.start, b.start);
    std::optional<uint32_t> clock;
    auto earliest = [&clock](uint32_t at) { clock = clock ? std::min(*clock, at) : at; };
    const auto [sampleA, sampleB] = std::mismatch(a.samples.begin(), a.samples.end(), b.samples.begin(), b.samples.end());
    // When one trace is a prefix of the other, the difference lies at the first clock the shorter
    // one lacks. With start 100 and 2 outputs, sample index 5 belongs to clock 100 + 5 / 2 = 102.
    if (sampleA != a.samples.end() || sampleB != b.samples.end())
        earliest(a.clockOfSample(static_cast<size_t>(sampleA - a.samples.begin())));
    const auto [reportA, reportB] = std::mismatch(a.reports.begin(), a.reports.end(), b.reports.begin(), b.reports.end());
    if (reportA != a.reports.end()) earliest(reportA->clock);
    if (reportB != b.reports.end()) earliest(reportB->clock);
    return clock;
}

DspDrive::DspDrive(DspInstance& dsp, bool keepTrace) : m_dsp(dsp), m_pins(dsp), m_keepTrace(keepTrace) {
    m_trace.start = dsp.clock();
    m_trace.outputs = m_pins.audioOut.size();
    if (!keepTrace) return;
    // [inside the module's request, on the thread that runs the drive]
    m_dsp.setStatusObserver([this](int pin, const ReportedStatus& status) {
        const PinEntry& info = m_dsp.pin(pin);
        // value() throws for a text pin, and an audio pin has no single number, so both are traced
        // as 0.
        const bool number = info.datatype != DT_STRING && info.datatype != DT_FSAMPLE;
        m_trace.reports.push_back({m_dsp.clock(), pin, status.status, status.clock,
                                   number ? std::bit_cast<uint32_t>(static_cast<float>(m_dsp.value(pin))) : 0u});
    });
}

DspDrive::~DspDrive() { m_dsp.setStatusObserver({}); }

void DspDrive::playNoise(uint32_t seed) {
    // One generator an input: a shared one would deal its numbers out by
    // blocks, so the samples would depend on the block size.
    for (size_t i = 0; i < m_pins.audioIn.size(); ++i)
        m_dsp.setSignal(m_pins.audioIn[i], noise(inputNoiseSeed(seed, i)));
}

void DspDrive::run(uint32_t frames, std::span<const uint32_t> splits) {
    DspInstance::requireSplits(frames, splits);
    if (frames == 0) m_dsp.process(0);  // only the events due now
    std::vector<std::span<const float>> outputs(m_pins.audioOut.size());
    for (uint32_t done = 0; done < frames;) {
        // At most one block a call, so that lastBlock afterwards covers the whole call.
        const uint32_t block = std::min(frames - done, static_cast<uint32_t>(m_dsp.blockSize()));
        // Picks the splits strictly inside this block; one on its edge is a cut already. With 100
        // frames, blocks of 64 and splits 10, 64 and 80, the first call gets 10 and the second
        // gets 80 - 64 = 16.
        const auto first = std::upper_bound(splits.begin(), splits.end(), done);
        const auto last = std::lower_bound(first, splits.end(), done + block);
        std::vector<uint32_t> inBlock(first, last);
        for (uint32_t& split : inBlock) split -= done;
        const uint32_t start = m_dsp.clock();
        m_dsp.process(block, inBlock);
        for (size_t k = 0; k < outputs.size(); ++k) outputs[k] = m_dsp.lastBlock(m_pins.audioOut[k]);
        for (uint32_t i = 0; i < block; ++i)
            for (size_t k = 0; k < outputs.size(); ++k) {
                const float sample = outputs[k][i];
                if (!std::isfinite(sample) && !m_firstNonFinite) m_firstNonFinite = {start + i, m_pins.audioOut[k], sample};
                // Compared as bits, a NaN equals itself and 0 differs from -0.
                if (m_keepTrace) m_trace.samples.push_back(std::bit_cast<uint32_t>(sample));
            }
        done += block;
    }
}

void DspDrive::close() { m_dsp.close(); }

}  // namespace tqhost
