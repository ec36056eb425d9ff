#include "host/engine/pin_value.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"
#include "host/base/numbers.h"

namespace tqhost {

double checkPinValue(double value, std::string_view token, const PinEntry& pin) {
    const std::string what = quotedText(pin.name) + ", " + datatypeName(pin.datatype);
    switch (pin.datatype) {
        case DT_INTEGER:
            return static_cast<double>(requireWhole(value, token, what, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
        case DT_LIST:
            return static_cast<double>(requireWhole(value, token, what, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
        case DT_BOOLEAN: return static_cast<double>(requireWhole(value, token, what, 0, 1));
        case DT_REAL:
        case DT_FSAMPLE: return requireFloat(value, token, what);
    }
    throw HostError(quotedText(pin.name) + " is a " + datatypeName(pin.datatype) + " pin; it takes no number");
}

double parsePinValue(std::string_view text, const PinEntry& pin) {
    if (auto number = parseNumber(text)) return checkPinValue(*number, text, pin);
    if (auto truth = parseYesNo(text)) return *truth ? 1.0 : 0.0;
    if (pin.listItems) {
        for (const ListItem& item : splitListItems(*pin.listItems))
            if (item.hasNumber && item.name == text)
                if (auto number = parseNumber(item.number)) return checkPinValue(*number, item.number, pin);
    }
    throw HostError(echoText(text) + " is not a value for " + quotedText(pin.name) + " (" +
                    datatypeName(pin.datatype) + ")");
}

PinSetting parseSetting(std::string_view text) {
    const size_t equals = text.find('=');
    // The first '=' splits, so "Gain=a=b" has the value "a=b" and "Gain=" an empty one. An empty
    // pin part is refused.
    if (equals == std::string_view::npos || equals == 0)
        throw HostError(echoText(text) + " is not PIN=VALUE");
    return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

int settingPin(const std::vector<PinEntry>& pins, const std::string& pin) {
    const bool named = std::any_of(pins.begin(), pins.end(), [&](const PinEntry& p) { return p.name == pin; });
    if (!named && parseNumber(pin)) return pinIndex(pins, pin);
    return findPin(pins, pin);
}

void refuseRepeatedSettings(const std::vector<PinEntry>& pins, const std::vector<PinSetting>& settings) {
    for (size_t i = 0; i < settings.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (settingPin(pins, settings[i].pin) == settingPin(pins, settings[j].pin))
                throw HostError("--set " + echoText(settings[i].pin + "=" + settings[i].value) + ": " +
                                quotedText(pins[settingPin(pins, settings[i].pin)].name) + " is already set by --set " +
                                echoText(settings[j].pin + "=" + settings[j].value));
}

namespace {

template <class Instance>
void applyTo(Instance& instance, const PinSetting& setting) {
    const int index = settingPin(instance.pins(), setting.pin);
    const PinEntry& pin = instance.pins()[index];
    if (pin.datatype == DT_STRING)
        instance.setText(index, setting.value);
    else
        instance.setValue(index, parsePinValue(setting.value, pin));
}

}  // namespace

void applySetting(DspInstance& dsp, const PinSetting& setting) { applyTo(dsp, setting); }
void applySetting(GuiInstance& gui, const PinSetting& setting) { applyTo(gui, setting); }

}  // namespace tqhost
