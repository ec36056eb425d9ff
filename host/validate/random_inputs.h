// Random inputs of the checks that drive a half: numbers, texts and values
// a pin can take, from the check's own generator.
#pragma once

#include <random>
#include <string>

#include "host/engine/dsp_drive.h"
#include "host/engine/pin_table.h"

namespace tqhost::checks {

// 0, 1, or uniform in ±1, ±10 or ±1000.
double randomNumber(std::mt19937& random);
// Texts of up to 64 KB, often full of commas and numbers, as value lists are.
std::string randomText(std::mt19937& random);
// A value for the pin: 0 or 1 for a boolean, one of the list's numbers (now
// and then one outside it) for a list, else a whole or random number.
double randomPinValue(const PinEntry& pin, std::mt19937& random);

// Gives the pin of a half (DSP or GUI) a random text or a random value.
template <class Half>
void setRandomInput(Half& half, const PinEntry& pin, std::mt19937& random) {
    if (pin.datatype == DT_STRING)
        half.setText(pin.tableIndex, randomText(random));
    else
        half.setValue(pin.tableIndex, randomPinValue(pin, random));
}

// One call in four: a random value or text on one control input of the
// drive, announced by a one-shot status a random 0 .. `within` - 1 frames
// from now. The pin changed, if any.
const PinEntry* changeAControlNowAndThen(DspDrive& drive, std::mt19937& random, uint32_t within);

}  // namespace tqhost::checks
