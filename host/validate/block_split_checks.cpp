// Block-split invariance: real hosts cut their blocks where events fall and
// where their own buffers end, so a DSP half must give the same bits however
// a block is cut into process calls. One drive (noise, and random control
// changes at the same clocks) runs twice on fresh instances, in whole blocks
// of the announced size and with every block cut at random points into calls
// of 1 frame up to the block size, and the two traces must match sample for
// sample and status report for status report.
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>

#include "host/engine/protocol_names.h"
#include "host/validate/checks.h"
#include "host/validate/random_inputs.h"

namespace tqhost::checks {

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kBlockSizes[] = {16, 64, 512, 4096};  // a block of 1 frame cannot be cut

// Offsets that cut a block of `frames` into calls of 1 up to `frames` frames,
// the lengths spread evenly over the orders of magnitude: calls of a frame or
// two are as common as calls of most of the block.
std::vector<uint32_t> randomCuts(uint32_t frames, std::mt19937& random) {
    std::uniform_real_distribution<double> magnitude(0.0, std::log(frames + 1.0));
    std::vector<uint32_t> cuts;
    for (uint32_t at = static_cast<uint32_t>(std::exp(magnitude(random))); at < frames;
         at += static_cast<uint32_t>(std::exp(magnitude(random))))
        cuts.push_back(at);
    return cuts;
}

// "0.5 (0x3F000000)"
std::string withBits(uint32_t bits) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(bits));
    return shortestText(std::bit_cast<float>(bits)) + " (" + hex + ")";
}

// A fresh instance at 44.1 kHz, streaming noise, driven block by block.
class BlockDrive {
public:
    BlockDrive(CheckContext& c, int32_t block) : m_dsp(makeDsp(c)), m_drive(*m_dsp), m_block(block) {
        m_dsp->setSampleRate(kRate);
        m_dsp->setBlockSize(block);
        m_dsp->open();
    }

    // Up to `blocks` blocks, each after a control change now and then drawn
    // from `seed`, cut into calls by `cuts` (none: whole blocks); with a
    // `bound`, fewer once it is over (3 at least). Returns the blocks driven.
    int run(uint32_t seed, int blocks, std::mt19937* cuts, const TimeBound* bound) {
        m_drive.playNoise(seed);
        for (int pin : m_drive.pins().audioIn) m_dsp->sendStatus(pin, PS_STREAMING);
        std::mt19937 changes(~seed);  // not the noise's sequence
        const uint32_t frames = static_cast<uint32_t>(m_block);
        int done = 0;
        for (; done < blocks && (done < 3 || bound == nullptr || !bound->over()); ++done) {
            changeAControlNowAndThen(m_drive, changes, frames);
            m_drive.run(frames, cuts != nullptr ? randomCuts(frames, *cuts) : std::vector<uint32_t>{});
            noteFault();
        }
        m_drive.close();
        noteFault();
        return done;
    }

    const std::string& fault() const { return m_fault; }

    // Where this drive first differs from `whole`, for a reason; empty when it does not.
    std::string difference(const BlockDrive& whole) const {
        const DspTrace& mine = m_drive.trace();
        const DspTrace& theirs = whole.m_drive.trace();
        const std::optional<uint32_t> clock = firstDifference(mine, theirs);
        if (!clock) return "";
        const size_t first = static_cast<size_t>(*clock - mine.start) * mine.outputs;
        for (size_t k = 0; k < mine.outputs; ++k)
            if (first + k < mine.samples.size() && first + k < theirs.samples.size() &&
                mine.samples[first + k] != theirs.samples[first + k])
                return pinLabel(m_dsp->pin(m_drive.pins().audioOut[k])) + " at clock " + std::to_string(*clock) +
                       " is " + withBits(mine.samples[first + k]) + ", in whole blocks " +
                       withBits(theirs.samples[first + k]);
        const auto [report, wholeReport] =
            std::mismatch(mine.reports.begin(), mine.reports.end(), theirs.reports.begin(), theirs.reports.end());
        return "the first status report that differs is " +
               describe(report == mine.reports.end() ? nullptr : &*report) + "; in whole blocks " +
               describe(wholeReport == theirs.reports.end() ? nullptr : &*wholeReport);
    }

private:
    void noteFault() {
        if (m_fault.empty() && !m_dsp->errors().empty())
            m_fault = m_dsp->errors().front() + " at clock " + std::to_string(m_dsp->clock());
        m_dsp->clearErrors();
        m_dsp->log().clear();
    }

    std::string describe(const TracedReport* report) const {
        if (report == nullptr) return "none";
        return statusName(report->status) + " for " + pinLabel(m_dsp->pin(report->pin)) + " at clock " +
               std::to_string(report->clock) + ", stamped " + std::to_string(report->stamp) + ", value " +
               withBits(report->valueBits);
    }

    std::unique_ptr<DspInstance> m_dsp;
    DspDrive m_drive;
    int32_t m_block;
    std::string m_fault;  // the first the host recorded, with its clock
};

}  // namespace

void dspBlockSplitInvariant(CheckContext& c) {
    for (int32_t block : kBlockSizes) {
        if (c.quick && block != 64 && block != 4096) continue;
        const uint32_t seed = c.random();
        const std::string place = "with blocks of " + std::to_string(block) + " frames at 44100 Hz";
        BlockDrive whole(c, block);
        const TimeBound bound(kGridDriveSeconds);
        const int blocks = whole.run(seed, std::max(3, (c.quick ? 2048 : 8192) / block), nullptr, &bound);
        if (!whole.fault().empty())
            skip("the drive in whole blocks finds a fault (see dsp-process-protocol) " + place + ": " + whole.fault());
        BlockDrive split(c, block);  // made once the first is closed: never two at once
        split.run(seed, blocks, &c.random, nullptr);
        const std::string how = place + " cut into calls at random points, ";
        if (!split.fault().empty()) fail(how + "a fault that whole blocks do not cause: " + split.fault());
        if (const std::string difference = split.difference(whole); !difference.empty()) fail(how + difference);
    }
}

}  // namespace tqhost::checks
