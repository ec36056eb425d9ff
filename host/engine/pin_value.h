// Values for pins as the tool's users write them: numbers, yes/no, list
// entry names; and the PIN=VALUE settings of the render and sweep verbs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/pin_table.h"

namespace tqhost {

class DspInstance;
class GuiInstance;

// A number for a pin: a number, yes/no, or the name of one of its list entries.
// It must be a value the pin can hold (see checkPinValue).
double parsePinValue(std::string_view text, const PinEntry& pin);

// The value, when the pin's member can hold it: integer, boolean and list
// pins whole numbers of their member's range; float pins any value but a
// finite one past the float range (NaN and infinities are values of a float).
// Else a HostError naming `token` (the value as the user wrote it) and the pin.
double checkPinValue(double value, std::string_view token, const PinEntry& pin);

// One PIN=VALUE of the command line; PIN is a name or a table index.
struct PinSetting {
    std::string pin;
    std::string value;
};
PinSetting parseSetting(std::string_view text);  // HostError without '='

// The table index a setting or a bare scenario word names: a name, or a
// number when no pin has that name.
int settingPin(const std::vector<PinEntry>& pins, const std::string& pin);

// HostError when two settings name one pin (by name or index alike): the
// later would silently win.
void refuseRepeatedSettings(const std::vector<PinEntry>& pins, const std::vector<PinSetting>& settings);

// Writes the value into the pin: texts as they are, other pins through parsePinValue.
void applySetting(DspInstance& dsp, const PinSetting& setting);
void applySetting(GuiInstance& gui, const PinSetting& setting);

}  // namespace tqhost
