// The label engine through our host: one change of a tq_FloatLabel input and
// one tick of its running time-out, with its three lists at their full 1024
// bytes, each sent through the module's record as a host does; and, side by
// side, one getValueText round trip of one of those lists through the same
// host (the module's request, the host's answer, the copy), the unit that a
// label change is made of. The pack is the built library file next to this
// program, loaded by our host. bench_main prints change / round trip and
// tick / round trip.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "bench/bench_pack.h"
#include "host/engine/gui_instance.h"
#include "modules/labels/label_engine.h"
#include "se_sdk2/SEGUI_base.h"

namespace {

using tq::labels::kFloatLabelRow;

constexpr uint32_t kFloatLabelIndex = 3;
constexpr int32_t kLastInput = kFloatLabelRow.firstInput + tq::labels::kInputCount - 1;  // field 16: the longest walk
constexpr std::size_t kListBytes = 1024;

// Sixteen fields of equal length that start with `lead` (a prefix, a suffix
// or a count of decimals followed by letters), padded to kListBytes.
std::string fullList(const std::string& lead) {
    std::string list;
    const std::size_t fieldBytes = kListBytes / tq::labels::kInputCount;  // comma included
    for (int32_t p = 1; p <= tq::labels::kInputCount; ++p) {
        if (p > 1) list += ',';
        std::string field = lead + std::to_string(p);
        field.resize(fieldBytes - 1, 'x');
        list += field;
    }
    list.resize(kListBytes, 'x');
    return list;
}

// A started tq_FloatLabel on our host, reporting nothing back, with full
// lists, a time-out that never ends and every read pin given a value.
struct FloatLabelOnHost {
    tqhost::GuiInstance gui{pack(), kFloatLabelIndex};

    FloatLabelOnHost() {
        gui.setText(0, fullList("pre "), false);
        gui.setText(1, fullList(" post "), false);
        gui.setText(2, fullList("2 decimals "), false);
        gui.setText(kFloatLabelRow.defaultText, "idle", false);
        gui.setValue(kFloatLabelRow.timeOut, std::numeric_limits<int32_t>::max(), false);
        gui.setValue(kFloatLabelRow.clear, 1, false);
        gui.setValue(kLastInput, 0.0, false);
        gui.initialise(1);
    }
};

void floatLabelChange(benchmark::State& state) {
    FloatLabelOnHost host;
    double value = 0.0;
    for (auto _ : state) {
        value = value < 1000.0 ? value + 1.25 : 0.0;
        host.gui.setValue(kLastInput, value);
        host.gui.log().clear();
    }
    if (host.gui.text(kFloatLabelRow.secondOutput).compare(0, 5, "pre 1") != 0)
        state.SkipWithError("the label was not shown");
    state.SetItemsProcessed(state.iterations());
}

void floatLabelTick(benchmark::State& state) {
    FloatLabelOnHost host;
    host.gui.setValue(kLastInput, 1.5);
    for (auto _ : state) {
        if (host.gui.tick(1) != 1) {
            state.SkipWithError("ticks went off");
            break;
        }
        host.gui.log().clear();
    }
    state.SetItemsProcessed(state.iterations());
}

// The request comes from the label instance itself: its record's owner is
// the module's SEGUI_base, whose accessor calls the host callback it was made
// with. This program's copy of SEGUI_base is the same class, built the same way.
void hostGetValueText(benchmark::State& state) {
    FloatLabelOnHost host;
    auto* module = static_cast<SEGUI_base*>(host.gui.record()->owner);
    for (auto _ : state) {
        std::string text = module->getPin(2)->getValueText();
        benchmark::DoNotOptimize(text);
        host.gui.log().clear();
    }
    if (module->getPin(2)->getValueText().size() != kListBytes) state.SkipWithError("not the full list");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kListBytes));
}

BENCHMARK(floatLabelChange)->Name("label/float_label_change");
BENCHMARK(floatLabelTick)->Name("label/float_label_tick");
BENCHMARK(hostGetValueText)->Name("label/host_get_value_text");

}  // namespace
