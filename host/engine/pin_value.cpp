#include "host/engine/pin_value.h"

#include <algorithm>

#include "host/engine/dsp_instance.h"
#include "host/engine/gui_instance.h"

namespace tqhost {

double parsePinValue(std::string_view text, const PinInfo& pin) {
    if (auto number = parseNumber(text)) return *number;
    if (auto truth = parseYesNo(text)) return *truth ? 1.0 : 0.0;
    if (pin.listItems) {
        for (const ListItem& item : splitListItems(*pin.listItems))
            if (item.hasNumber && item.name == text)
                if (auto number = parseNumber(item.number)) return *number;
    }
    throw HostError("\"" + std::string(text) + "\" is not a value for \"" + pin.name + "\" (" +
                    datatypeName(pin.datatype) + ")");
}

PinSetting parseSetting(std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        throw HostError("\"" + std::string(text) + "\" is not PIN=VALUE");
    return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

int settingPin(const std::vector<PinInfo>& pins, const std::string& pin) {
    const bool named = std::any_of(pins.begin(), pins.end(), [&](const PinInfo& p) { return p.name == pin; });
    if (auto index = integerText(pin); index && !named) {
        if (*index < 0 || static_cast<size_t>(*index) >= pins.size())
            throw HostError("no pin " + pin + " (the module has " + counted(pins.size(), "pin") + ")");
        return static_cast<int>(*index);
    }
    return findPin(pins, pin);
}

namespace {

template <class Instance>
void applyTo(Instance& instance, const PinSetting& setting) {
    const int index = settingPin(instance.pins(), setting.pin);
    const PinInfo& pin = instance.pins()[index];
    if (pin.datatype == DT_STRING)
        instance.setText(index, setting.value);
    else
        instance.setValue(index, parsePinValue(setting.value, pin));
}

}  // namespace

void applySetting(DspInstance& dsp, const PinSetting& setting) { applyTo(dsp, setting); }
void applySetting(GuiInstance& gui, const PinSetting& setting) { applyTo(gui, setting); }

}  // namespace tqhost
