// What the animated GUI controls cost per host tick: one tick of the lock, the
// stop timer and the peak hold (in the state that does the most: counting,
// falling), and one handle move of the magnet, which has no tick. Each goes
// through the module's record entry to a minimal GUI host (a 32-bit cell per
// pin and the tick switch), in the module code linked into this program; the
// millisecond clock is the system's. Beside them, one setValueFloat from a GUI
// half to that minimal host and to our host (tqhost::GuiInstance, which logs
// every request), and one tick of the lock sent by our host to the loaded pack.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "bench/bench_pack.h"
#include "host/engine/gui_instance.h"
#include "modules/countdown.h"
#include "modules/magnet.h"
#include "modules/peak_hold.h"

namespace {

// One GUI half and the least a host does for it. [ui thread]
class MinimalGuiHost {
public:
    template <class Module>
    Module* make() {
        auto* module = new Module(&callback, this);
        m_record = module->record();
        return module;
    }
    ~MinimalGuiHost() { dispatch(GM_CLOSE); }

    void setFloat(int pin, float value) {
        std::memcpy(&m_cells[pin], &value, 4);
        m_isFloat[pin] = true;
    }
    void setInt(int pin, int32_t value) { std::memcpy(&m_cells[pin], &value, 4); }
    int32_t dispatch(int32_t opcode, int32_t index = 0) {
        return m_record->dispatchEntry(m_record, opcode, index, 0, nullptr, 0.0f);
    }
    bool ticks() const { return m_ticks; }
    uint64_t writes() const { return m_writes; }

private:
    static int32_t TQ_CDECL callback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                     float floatValue) noexcept {
        MinimalGuiHost& host = *static_cast<MinimalGuiHost*>(static_cast<GuiPlugRecord*>(record)->hostCookie);
        switch (opcode) {
        case GH_GET_PIN_VALUE: std::memcpy(ptr, &host.m_cells[index], 4); return 0;
        case GH_SET_PIN_VALUE:
            if (host.m_isFloat[index]) std::memcpy(&host.m_cells[index], &floatValue, 4);
            else std::memcpy(&host.m_cells[index], &value, 4);
            ++host.m_writes;
            return 0;
        case GH_SET_TICKS: host.m_ticks = index != 0; return 0;
        default: return 0;
        }
    }

    GuiPlugRecord* m_record = nullptr;
    std::array<uint32_t, 8> m_cells{};
    std::array<bool, 8> m_isFloat{};
    bool m_ticks = false;
    uint64_t m_writes = 0;
};

// A countdown of 1000 s: every tick reads the clock and writes "Count".
template <class Countdown>
void countdownTick(benchmark::State& state) {
    MinimalGuiHost host;
    host.make<Countdown>();
    host.setFloat(0, 0.0f), host.setInt(1, 0), host.setInt(2, 1000), host.setInt(3, 0);
    host.dispatch(GM_INITIALISE);
    const uint64_t before = host.writes();
    for (auto _ : state) host.dispatch(GM_TICK);
    if (!host.ticks() || host.writes() - before != uint64_t(state.iterations()))
        state.SkipWithError("the countdown did not count on every tick");
    state.SetItemsProcessed(state.iterations());
}

// Falling by 1.0 from 0.5, so the fall never ends; with peakTime 0 (the reset's)
// a hold time of INT32_MIN puts the end of the hold at the earliest reading there is.
void peakHoldTick(benchmark::State& state) {
    MinimalGuiHost host;
    host.make<GUI_tq_PeakHold>();
    host.setFloat(0, 0.0f), host.setFloat(1, 0.0f), host.setFloat(2, 1.0f);
    host.setInt(3, std::numeric_limits<int32_t>::min());
    host.dispatch(GM_INITIALISE);
    host.setFloat(1, 0.5f);
    for (auto _ : state) host.dispatch(GM_TICK);
    if (host.writes() != 2 + uint64_t(state.iterations())) state.SkipWithError("a tick did not fall");
    state.SetItemsProcessed(state.iterations());
}

// M = 0.5, S = 0.25; the handle goes back and forth between the zone and below it.
void magnetHandleMove(benchmark::State& state) {
    MinimalGuiHost host;
    host.make<GUI_tq_Magnet>();
    for (int pin = 0; pin < 6; ++pin) host.setFloat(pin, 0.0f);
    host.setFloat(4, 0.5f), host.setFloat(5, 0.25f);
    host.dispatch(GM_INITIALISE);
    float handle = 0.125f;
    for (auto _ : state) {
        host.setFloat(2, handle);
        host.dispatch(GM_PIN_VALUE_CHANGED, 2);
        handle = 0.625f - handle;
    }
    state.SetItemsProcessed(state.iterations());
}

// One SeGuiPin::setValueFloat of a GUI half (a magnet's, writing its indicator).
void setValueFloatMinimal(benchmark::State& state) {
    MinimalGuiHost host;
    GUI_tq_Magnet* module = host.make<GUI_tq_Magnet>();
    host.setFloat(3, 0.0f);
    float value = 0.0f;
    for (auto _ : state) {
        module->getPin(3)->setValueFloat(value);
        value = 1.0f - value;
    }
    state.SetItemsProcessed(state.iterations());
}

// The same write answered by our host; its log is emptied every 1024 writes.
void setValueFloatOurHost(benchmark::State& state) {
    tqhost::GuiInstance gui(pack(), pack().module("tq_Magnet").index);
    gui.setValue(3, 0.0, false);
    GUI_tq_Magnet module(&tqhost::GuiInstance::hostCallback, &gui);  // asks `gui` as its host
    float value = 0.0f;
    uint32_t count = 0;
    for (auto _ : state) {
        module.getPin(3)->setValueFloat(value);
        value = 1.0f - value;
        if (++count % 1024 == 0) gui.log().clear();
    }
    if (gui.value(3) != value && gui.value(3) != 1.0f - value) state.SkipWithError("the write did not arrive");
    state.SetItemsProcessed(state.iterations());
}

// One tick of the pack's lock sent by our host, the log emptied every 1024 ticks.
void lockTickOurHost(benchmark::State& state) {
    tqhost::GuiInstance gui(pack(), pack().module("tq_Lock").index);
    gui.setValue(0, 0.0, false), gui.setValue(1, 0, false), gui.setValue(2, 1000, false), gui.setValue(3, 0, false);
    gui.initialise(0);
    uint32_t count = 0;
    for (auto _ : state) {
        if (gui.tick(1) != 1) {
            state.SkipWithError("the lock stopped ticking");
            break;
        }
        if (++count % 1024 == 0) gui.log().clear();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(countdownTick<GUI_tq_Lock>)->Name("animated/lock_tick");
BENCHMARK(countdownTick<GUI_tq_GStop>)->Name("animated/stop_timer_tick");
BENCHMARK(magnetHandleMove)->Name("animated/magnet_handle_move");
BENCHMARK(peakHoldTick)->Name("animated/peak_hold_tick");
BENCHMARK(setValueFloatMinimal)->Name("animated/set_value_float_minimal_host");
BENCHMARK(setValueFloatOurHost)->Name("animated/set_value_float_our_host");
BENCHMARK(lockTickOurHost)->Name("animated/lock_tick_our_host");

}  // namespace
