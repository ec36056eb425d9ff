// Block-split invariance: real hosts cut their blocks where events fall and
// where their own buffers end, so a DSP half must give the same bits however
// a block is cut into process calls. One drive (noise, and random control
// changes at the same clocks) runs twice on fresh instances, in whole blocks
// of the announced size and with every block cut at random points into calls
// of 1 frame up to the block size, and the two traces must match sample for
// sample and status report for status report.
#include <bit>
#include <cmath>
#include <optional>

#include "host/engine/protocol_names.h"
#include "host/validate/checks.h"
#include "host/validate/random_inputs.h"
#include "host/validate/repro.h"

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

std::string withBits(uint32_t bits) { return textWithBits(std::bit_cast<float>(bits)); }

// A fresh instance at 44.1 kHz, streaming noise, driven block by block; its
// steps go into `recording`, if given, until a fault.
class BlockDrive {
public:
    BlockDrive(CheckContext& c, int32_t block, Recording* recording = nullptr)
        : m_dsp(makeDsp(c)), m_drive(*m_dsp), m_block(block), m_recording(recording) {
        m_dsp->setSampleRate(kRate);
        m_dsp->setBlockSize(block);
        m_dsp->open();
        if (m_recording != nullptr) recordOpened(*m_recording, *m_dsp, c.module);
        noteFault();
    }

    // Up to `blocks` blocks, each after a control change now and then drawn
    // from `seed`, cut into calls by `cuts` (none: whole blocks); with a
    // `bound`, fewer once it is over (3 at least). Returns the blocks driven.
    int run(uint32_t seed, int blocks, std::mt19937* cuts, const TimeBound* bound) {
        m_drive.playNoise(seed);
        for (int pin : m_drive.pins().audioIn) m_dsp->sendStatus(pin, PS_STREAMING);
        if (m_recording != nullptr) recordStreamingNoise(*m_recording, m_drive, seed);
        std::mt19937 changes(~seed);  // not the noise's sequence
        const uint32_t frames = static_cast<uint32_t>(m_block);
        int done = 0;
        for (; done < blocks && (done < 3 || bound == nullptr || !bound->over()); ++done) {
            const PinEntry* changed = changeAControlNowAndThen(m_drive, changes, frames);
            const std::vector<uint32_t> splits = cuts != nullptr ? randomCuts(frames, *cuts) : std::vector<uint32_t>{};
            m_drive.run(frames, splits);
            if (m_recording != nullptr) {
                // The scenario announces the change at once: it compares itself with itself, uncut.
                if (changed != nullptr) recordChange(*m_recording, *m_dsp, *changed);
                recordProcess(*m_recording, frames, splits);
                m_blockEnds.push_back(m_recording->steps.size());
            }
            noteFault();
        }
        m_drive.close();
        if (m_recording != nullptr) m_recording->add("close");
        noteFault();
        return done;
    }

    const std::string& fault() const { return m_fault; }

    // Ends the recording at the block where this drive's output first differs
    // from `whole`'s, with the expectation that shows it; the difference.
    std::string recordDifference(const BlockDrive& whole) {
        const std::string found = difference(whole);
        if (m_recording == nullptr || found.empty()) return found;
        const uint32_t clock = *firstDifference(m_drive.trace(), whole.m_drive.trace());
        const size_t block = (clock - m_drive.trace().start) / static_cast<uint32_t>(m_block);
        if (const std::optional<size_t> output = differingOutput(whole, clock); output && block < m_blockEnds.size()) {
            m_recording->steps.resize(m_blockEnds[block]);
            m_recording->expect("expect-same-unsplit", {scenario::pinWord(m_dsp->pin(m_drive.pins().audioOut[*output]))});
        }
        return found;
    }

    // Where this drive first differs from `whole`, for a reason; empty when it does not.
    std::string difference(const BlockDrive& whole) const {
        const DspTrace& mine = m_drive.trace();
        const DspTrace& theirs = whole.m_drive.trace();
        const std::optional<uint32_t> clock = firstDifference(mine, theirs);
        if (!clock) return "";
        const size_t first = static_cast<size_t>(*clock - mine.start) * mine.outputs;
        if (const std::optional<size_t> k = differingOutput(whole, *clock))
            return pinLabel(m_dsp->pin(m_drive.pins().audioOut[*k])) + " at clock " + std::to_string(*clock) + " is " +
                   withBits(mine.samples[first + *k]) + ", in whole blocks " + withBits(theirs.samples[first + *k]);
        const auto [report, wholeReport] =
            std::mismatch(mine.reports.begin(), mine.reports.end(), theirs.reports.begin(), theirs.reports.end());
        return "the first status report that differs is " +
               describe(report == mine.reports.end() ? nullptr : &*report) + "; in whole blocks " +
               describe(wholeReport == theirs.reports.end() ? nullptr : &*wholeReport);
    }

private:
    // The audio output (its place among them) whose sample at `clock` differs from `whole`'s, if any.
    std::optional<size_t> differingOutput(const BlockDrive& whole, uint32_t clock) const {
        const DspTrace& mine = m_drive.trace();
        const DspTrace& theirs = whole.m_drive.trace();
        const size_t first = static_cast<size_t>(clock - mine.start) * mine.outputs;
        for (size_t k = 0; k < mine.outputs; ++k)
            if (first + k < mine.samples.size() && first + k < theirs.samples.size() &&
                mine.samples[first + k] != theirs.samples[first + k])
                return k;
        return std::nullopt;
    }

    void noteFault() {
        if (m_fault.empty() && !m_dsp->errors().empty()) {
            m_fault = m_dsp->errors().front() + " at clock " + std::to_string(m_dsp->clock());
            if (m_recording != nullptr) m_recording->faultAtTheLastStep();
            m_recording = nullptr;
        }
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
    Recording* m_recording;
    std::vector<size_t> m_blockEnds;  // the steps recorded up to the end of each block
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
        BlockDrive split(c, block, c.recording);  // made once the first is closed: never two at once
        split.run(seed, blocks, &c.random, nullptr);
        const std::string how = place + " cut into calls at random points, ";
        if (!split.fault().empty()) fail(how + "a fault that whole blocks do not cause: " + split.fault());
        if (const std::string difference = split.recordDifference(whole); !difference.empty()) fail(how + difference);
    }
}

}  // namespace tqhost::checks
