// The label engine of the three label modules (tq_FloatLabel, tq_FloatLabel2,
// tq_BoolLabel). A change on one of sixteen input pins becomes one line of
// text on the two "Output" pins, built from the fields that belong to that
// input in comma-separated list pins; "Time-Out" host ticks later the outputs
// fall back to "Default Text". A label module is its pin table, its row of
// the parameter table below and its composeLabel; the rest is here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "se_sdk2/SEGUI_base.h"
#include "se_sdk2/SEModule_base.h"
#include "se_sdk2/pin_table.h"

namespace tq::labels {

inline constexpr int32_t kInputCount = 16;       // input positions 1 to 16
inline constexpr std::size_t kFieldLimit = 100;  // characters of a field that enter a label
inline constexpr std::size_t kMaxLists = 3;

// What start-up writes into an empty list pin (seventeen empty fields) and an
// empty "Default Text".
inline constexpr const char* kEmptyList = ",,,,,,,,,,,,,,,,";
inline constexpr const char* kDefaultText = "default text";

// One label module's pins, by index into its own pin table.
struct LabelRow {
    int32_t listCount;     // list pins 0 .. listCount - 1
    int32_t firstOutput;   // "Output" declared an input; always written first
    int32_t secondOutput;  // "Output" declared an output
    int32_t clear;
    int32_t firstInput;  // the input of position 1; the other fifteen follow it
    int32_t defaultText;
    int32_t timeOut;
};

// The parameter table of the label modules.
inline constexpr LabelRow kFloatLabelRow{3, 3, 4, 5, 6, 22, 23};
inline constexpr LabelRow kFloatLabel2Row{3, 3, 4, 5, 6, 22, 23};
inline constexpr LabelRow kBoolLabelRow{2, 2, 3, 4, 5, 21, 22};

// The pin table every label module has: its list pins, the two "Output" pins,
// "Clear", sixteen inputs of one name and datatype, "Default Text" and
// "Time-Out". Every pin is a GUI pin and nothing else.
template <std::size_t Lists>
constexpr std::array<PinInfo, Lists + 21> labelPinTable(const char* const (&listNames)[Lists], const char* inputName,
                                                        Datatype inputType) {
    std::array<PinInfo, Lists + 21> pins{};
    std::size_t i = 0;
    for (const char* name : listNames) pins[i++] = {name, DR_IN, DT_STRING, IO_UI_COMMUNICATION};
    pins[i++] = {"Output", DR_IN, DT_STRING, IO_UI_COMMUNICATION};
    pins[i++] = {"Output", DR_OUT, DT_STRING, IO_UI_COMMUNICATION};
    pins[i++] = {"Clear", DR_OUT, DT_BOOLEAN, IO_UI_COMMUNICATION};
    for (int32_t k = 0; k < kInputCount; ++k) pins[i++] = {inputName, DR_OUT, inputType, IO_UI_COMMUNICATION};
    pins[i++] = {"Default Text", DR_IN, DT_STRING, IO_UI_COMMUNICATION};
    pins[i++] = {"Time-Out", DR_IN, DT_INTEGER, IO_UI_COMMUNICATION};
    return pins;
}

// Whether a row names the pins of a pin table as the engine uses them.
constexpr bool rowFitsPins(const LabelRow& row, std::span<const PinInfo> pins) {
    const auto named = [&](int32_t index, std::string_view name, Direction direction) {
        return index >= 0 && static_cast<std::size_t>(index) < pins.size() && pins[index].name == name &&
               pins[index].direction == direction;
    };
    bool fits = row.listCount >= 1 && static_cast<std::size_t>(row.listCount) <= kMaxLists &&
                pins.size() == static_cast<std::size_t>(row.timeOut) + 1 && named(row.firstOutput, "Output", DR_IN) &&
                named(row.secondOutput, "Output", DR_OUT) && named(row.clear, "Clear", DR_OUT) &&
                named(row.defaultText, "Default Text", DR_IN) && named(row.timeOut, "Time-Out", DR_IN) &&
                row.firstInput + kInputCount <= row.defaultText;
    for (int32_t k = 0; fits && k < row.listCount; ++k) fits = pins[k].datatype == DT_STRING;
    for (int32_t k = 0; fits && k < kInputCount; ++k) fits = named(row.firstInput + k, pins[row.firstInput].name, DR_OUT);
    return fits;
}

// Field `position` (from 1) of a comma-separated list: the text between the
// (position - 1)-th comma (or the start) and the next comma (or the end);
// empty when the list has fewer than position - 1 commas. The comma is the
// only separator: no quoting, no trimming. Cut to its first kFieldLimit
// characters, as every field enters a label. A list is used whole, however long.
std::string_view listField(std::string_view list, int32_t position) noexcept;

// Field `position` of `first` directly followed by field `position` of `second`.
std::string joinedFields(std::string_view first, std::string_view second, int32_t position);

// A "%f" text cut after `decimals` decimals, never rounded: nothing for
// decimals < 0, the part before the point for 0, all six decimals for 6 or
// more. Only the first kFieldLimit characters of `full` are looked at; a text
// without a point ("inf", "-nan") is kept whole.
std::string_view formatDecimals(std::string_view full, int32_t decimals) noexcept;

// The tick count after one more tick of a time-out of `timeOut` ticks (1 or
// more): (count + 1) mod (timeOut + 1), worked out in 64 bits, since both sums
// pass the 32-bit range at a Time-Out of 2147483647. 0 ends the time-out.
int32_t nextTickCount(int32_t count, int32_t timeOut) noexcept;

// The GUI half of a label module. [ui thread]
class LabelGuiHalf : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;

    // Ticks off, then (flag false only) the start-up defaults in empty pins.
    void initialise(bool flag) override;
    // While any list pin is empty nothing is done; otherwise "Clear" turning
    // false and "Default Text" show the default text, and an input shows its label.
    void onGuiPinValueChange(SeGuiPin* pin) override;
    // The time-out step.
    bool onTick() override;

protected:
    using ListTexts = std::span<const std::string>;  // the list pins' texts, in table order

    virtual const LabelRow& row() const = 0;
    // The label for input `position` (1 to 16), whose pin `input` changed, from
    // the lists as they are now; no text leaves outputs, count and ticks alone.
    virtual std::optional<std::string> composeLabel(int32_t position, const SeGuiPin& input, ListTexts lists) = 0;

private:
    void fillEmptyDefaults();
    void showLabel(const std::string& label);
    void showDefaultText();

    int32_t m_tickCount = 0;  // ticks since the last label was shown
};

// The DSP half of a label module: declares the pins and sleeps for good.
// [audio thread]
template <const auto& Pins>
class LabelDspHalf : public IdleDspHalf {
public:
    using IdleDspHalf::IdleDspHalf;

    bool pinProperties(int32_t index, SEPinProperties* props) noexcept override {
        return describePin(Pins, index, props);
    }
};

}  // namespace tq::labels
