// A module pack built on the framework itself (se_sdk2), for tests that drive
// the framework's rules through our host. Every row is one probe module with
// a pin table of its own; the probe binds a 32-bit integer member to every
// entry and makes what the framework does visible in the request log:
//   - a status event on a pin is answered with HM_PIN_STATUS on that same pin
//     object, carrying the value read through the pin's member as the status;
//   - DM_HOOK_8 reaches dspHook8, which asks to sleep, and dspHook8Index,
//     which reports its index as the status of DSP pin 0.
#include <cstdint>
#include <new>
#include <span>

#include "se_sdk2/SEModule_base.h"
#include "se_sdk2/pin_table.h"
#include "tests/host_fixture/fixture_export.h"

namespace {

constexpr int32_t kGui = IO_UI_COMMUNICATION;
constexpr int32_t kDual = IO_UI_COMMUNICATION | IO_UI_DUAL;

// Default texts are the values the probe echoes: 11 for the first entry, 22
// for the second, and so on.
constexpr PinInfo kGuiDualPlain[] = {
    {"G", DR_IN, DT_INTEGER, kGui, "11"}, {"D", DR_IN, DT_INTEGER, kDual, "22"}, {"P", DR_IN, DT_INTEGER, 0, "33"}};
constexpr PinInfo kDualGuiPlain[] = {
    {"D", DR_IN, DT_INTEGER, kDual, "11"}, {"G", DR_IN, DT_INTEGER, kGui, "22"}, {"P", DR_IN, DT_INTEGER, 0, "33"}};
constexpr PinInfo kGuiDualGui[] = {
    {"G1", DR_IN, DT_INTEGER, kGui, "11"}, {"D", DR_IN, DT_INTEGER, kDual | IO_FLAG_4, "22"},
    {"G2", DR_IN, DT_INTEGER, kGui, "33"}, {"P", DR_IN, DT_INTEGER, 0, "44"}};
constexpr PinInfo kDualAloneIsPlain[] = {
    {"U", DR_IN, DT_INTEGER, IO_UI_DUAL, "11"}, {"G", DR_IN, DT_INTEGER, kGui, "22"}, {"P", DR_IN, DT_INTEGER, 0, "33"}};

constexpr PinInfo kStoreInput[] = {{"S", DR_IN, DT_INTEGER, IO_PATCH_STORE, "11"}};
constexpr PinInfo kStoreGui[] = {{"S", DR_IN, DT_INTEGER, IO_PATCH_STORE | kGui, "11"}};
constexpr PinInfo kStoreDual[] = {{"S", DR_IN, DT_INTEGER, IO_PATCH_STORE | kDual, "11"}};
constexpr PinInfo kStorePrivate[] = {{"S", DR_IN, DT_INTEGER, IO_PATCH_STORE | IO_PRIVATE, "11"}};
constexpr PinInfo kStoreOutput[] = {{"S", DR_OUT, DT_INTEGER, IO_PATCH_STORE}};

constexpr PinInfo kOnePin[] = {{"P", DR_IN, DT_INTEGER, 0, "11"}};

constexpr size_t kMaxPins = 4;

struct Row {
    const char* id;
    std::span<const PinInfo> pins;
};

// The ids are what the tests name the rows by.
constexpr Row kRows[] = {
    {"fw_GuiDualPlain", kGuiDualPlain}, {"fw_DualGuiPlain", kDualGuiPlain},
    {"fw_GuiDualGui", kGuiDualGui},     {"fw_DualAloneIsPlain", kDualAloneIsPlain},
    {"fw_StoreInput", kStoreInput},     {"fw_StoreGui", kStoreGui},
    {"fw_StoreDual", kStoreDual},       {"fw_StorePrivate", kStorePrivate},
    {"fw_StoreOutput", kStoreOutput},   {"fw_Hook8", kOnePin},
};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];

class Probe final : public SEModule_base {
public:
    Probe(HostCallback hostCallback, void* hostCookie, std::span<const PinInfo> pins) noexcept
        : SEModule_base(hostCallback, hostCookie), m_table(pins) {}

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override {
        void* members[kMaxPins];
        for (size_t i = 0; i < kMaxPins; ++i) members[i] = &m_values[i];
        return describePin(m_table, index, props, std::span<void* const>(members, m_table.size()));
    }
    void open() noexcept override {
        setProcessFunction(processFunction<&Probe::processIdle>());
        SEModule_base::open();
    }
    void onPinStatusChange(SEPin* pin) noexcept override {
        pin->transmitStatus(SampleClock(), *static_cast<const int32_t*>(pin->variable()));
    }
    void dspHook8() noexcept override { requestSleep(); }
    void dspHook8Index(int32_t index) noexcept override { getPin(0)->transmitStatus(SampleClock(), index); }

private:
    std::span<const PinInfo> m_table;
    int32_t m_values[kMaxPins];
};

}  // namespace

FIXTURE_EXPORT int32_t TQ_CDECL getModuleProperties(uint32_t index, ModuleProperties* properties) {
    properties->sdkVersion = SDK_VERSION;
    if (index >= kRowCount) return 0;
    properties->name = kRows[index].id;
    properties->id = kRows[index].id;
    properties->about = "framework probe";
    properties->flags1 = MODULE_FLAGS1;
    properties->flags2 = MODULE_FLAGS2;
    return 1;
}

FIXTURE_EXPORT void* TQ_CDECL makeModule(uint32_t index, int32_t kind, HostCallback hostCallback, void* hostCookie) {
    if (index >= kRowCount || kind != MODULE_KIND_DSP) return nullptr;
    auto* probe = new (std::nothrow) Probe(hostCallback, hostCookie, kRows[index].pins);
    return probe != nullptr ? probe->record() : nullptr;
}
