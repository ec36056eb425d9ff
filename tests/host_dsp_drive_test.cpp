// The drive of a DSP half against the fixture engine (AUDIO OUT = AUDIO IN ×
// IN, a status report of LENGTH at each status event): its noise and its
// trace do not depend on how the frames are cut into calls, and two traces
// are told apart at the clock where they part.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/engine/dsp_drive.h"
#include "host_test_support.h"

namespace tqhost {
namespace {

struct Partition {
    const char* name;
    int32_t blockSize;
    std::vector<uint32_t> calls;   // frames of each run()
    std::vector<uint32_t> splits;  // of the first run()
};

class HostDspDrive : public ::testing::Test {
protected:
    // 256 frames from noise seed `seed`, IN set to 0.25 and announced at clock 100.
    DspTrace traceOf(const Partition& partition, uint32_t seed = 7) {
        auto dsp = std::make_unique<DspInstance>(library, testing::kEngine);
        dsp->setBlockSize(partition.blockSize);
        dsp->open();
        DspDrive drive(*dsp);
        drive.playNoise(seed);
        uint32_t clock = 0;
        for (size_t i = 0; i < partition.calls.size(); ++i) {
            if (clock == 100) changeIn(*dsp);
            drive.run(partition.calls[i], i == 0 ? partition.splits : std::vector<uint32_t>{});
            clock += partition.calls[i];
        }
        drive.close();
        EXPECT_TRUE(dsp->errors().empty()) << dsp->errors().front();
        EXPECT_EQ(clock, 256u) << partition.name;
        return drive.trace();
    }
    static void changeIn(DspInstance& dsp) {
        dsp.setValue(dsp.pinIndex("IN"), 0.25);
        dsp.sendStatus(dsp.pinIndex("IN"), PS_ONE_SHOT);
    }

    Library library{testing::fixturePack()};
};

TEST_F(HostDspDrive, TracesTheSameWhateverThePartition) {
    const DspTrace whole = traceOf({"blocks of 64", 64, {100, 156}, {}});
    EXPECT_EQ(whole.samples.size(), 256u);
    ASSERT_EQ(whole.reports.size(), 1u);  // LENGTH, at the status event
    EXPECT_EQ(whole.reports[0].status, PS_ONE_SHOT);
    EXPECT_EQ(whole.reports[0].clock, 100u);
    EXPECT_EQ(whole.reports[0].stamp, 100u);
    const Partition others[] = {{"blocks of 1000", 1000, {100, 156}, {}},
                                {"blocks of 1", 1, {100, 156}, {}},
                                {"blocks of 64 split", 64, {100, 156}, {1, 2, 63, 64, 65, 99}},
                                {"many calls", 16, {3, 97, 1, 155}, {}}};
    for (const Partition& other : others) {
        const DspTrace trace = traceOf(other);
        EXPECT_EQ(firstDifference(whole, trace), std::nullopt) << other.name << " parts at clock " << *firstDifference(whole, trace);
    }
}

TEST_F(HostDspDrive, TellsTheClockWhereTwoTracesPart) {
    const DspTrace seven = traceOf({"blocks of 64", 64, {100, 156}, {}});
    EXPECT_EQ(firstDifference(seven, traceOf({"another seed", 64, {100, 156}, {}}, 8)), 0u);
    // Without the change at clock 100, the samples from there on differ.
    EXPECT_EQ(firstDifference(seven, traceOf({"no change", 64, {256}, {}})), 100u);
    DspTrace shorter = seven;
    shorter.samples.resize(200);
    EXPECT_EQ(firstDifference(seven, shorter), 200u);
    shorter = seven;
    shorter.reports.clear();
    EXPECT_EQ(firstDifference(seven, shorter), 100u);
}

}  // namespace
}  // namespace tqhost
