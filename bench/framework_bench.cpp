// What the framework costs per event: a float scaler status change (recompute
// and report) and one pulse generator switch (report and schedule the next),
// each delivered through the module's own record entry to a minimal host that
// only answers the requests these modules make.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "modules/float_scaler.h"
#include "modules/pulse_generator.h"
#include "se_sdk2/protocol.h"

namespace {

// One module instance on a host that keeps a sample clock, the pin count, the
// last queued event and a count of status reports. [audio thread]
class MinimalHost {
public:
    template <class Module>
    explicit MinimalHost(Module* module) : m_record(module->record()) {
        s_current = this;
        for (SEPinProperties props{}; dispatch(DM_PIN_PROPERTIES, m_pinCount, &props) != 0; props = {}) {
            m_members.push_back(props.variableAddress);
            ++m_pinCount;
        }
    }
    ~MinimalHost() {
        dispatch(DM_CLOSE);
        s_current = nullptr;
    }

    int32_t dispatch(int32_t opcode, int32_t index = 0, void* ptr = nullptr) {
        return m_record->dispatchEntry(m_record, opcode, index, 0, ptr, 0.0f);
    }
    void setReal(int32_t pin, float value) { *static_cast<float*>(m_members[size_t(pin)]) = value; }
    void deliver(ModuleEvent event) {
        m_clock = event.time_stamp;
        m_record->eventEntry(m_record->owner, &event);
    }

    uint32_t clock() const { return m_clock; }
    bool hasQueued() const { return m_hasQueued; }
    ModuleEvent takeQueued() {
        m_hasQueued = false;
        return m_queued;
    }
    uint64_t statusReports() const { return m_statusReports; }

    static int32_t TQ_CDECL callback(void*, int32_t opcode, int32_t, int32_t, void* ptr, float) noexcept {
        MinimalHost& host = *s_current;
        switch (opcode) {
        case HM_PIN_COUNT: return host.m_pinCount;
        case HM_SAMPLE_CLOCK: return static_cast<int32_t>(host.m_clock);
        case HM_PIN_STATUS: ++host.m_statusReports; return 0;
        case HM_QUEUE_EVENT:
            host.m_queued = *static_cast<const ModuleEvent*>(ptr);
            host.m_hasQueued = true;
            return 0;
        default: return 0;  // HM_SLEEP, HM_PROCESS_FUNCTION_CHANGED: nothing to do here
        }
    }

private:
    static inline MinimalHost* s_current = nullptr;

    DspPlugRecord* m_record;
    int32_t m_pinCount = 0;
    std::vector<void*> m_members;
    uint32_t m_clock = 0;
    ModuleEvent m_queued{};
    bool m_hasQueued = false;
    uint64_t m_statusReports = 0;
};

void floatScalerStatusChange(benchmark::State& state) {
    MinimalHost host(new DSP_tq_DSPFloatScaler(&MinimalHost::callback, nullptr));
    host.dispatch(DM_OPEN);
    host.setReal(0, 2.0f), host.setReal(1, 3.0f), host.setReal(2, 1.0f);
    ModuleEvent change{};
    change.eventType = EV_PIN_STATUS;
    change.intParam1 = PS_ONE_SHOT;
    change.ptrParam = 0;  // INPUT
    for (auto _ : state) {
        change.time_stamp = host.clock() + 1;
        host.deliver(change);
    }
    if (host.statusReports() != uint64_t(state.iterations())) state.SkipWithError("a status change went unreported");
    state.SetItemsProcessed(state.iterations());
}

void pulseGeneratorSwitch(benchmark::State& state) {
    MinimalHost host(new DSP_tq_Choke3(&MinimalHost::callback, nullptr));
    host.setReal(1, 0.001f), host.setReal(2, 0.001f);  // 44-sample phases: the clock lasts 97 million switches
    host.dispatch(DM_OPEN);
    for (auto _ : state) {
        if (!host.hasQueued()) {
            state.SkipWithError("no switch was scheduled");
            break;
        }
        host.deliver(host.takeQueued());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(floatScalerStatusChange)->Name("framework/float_scaler_status_change");
BENCHMARK(pulseGeneratorSwitch)->Name("framework/pulse_generator_switch");

}  // namespace
