/*
 * Draws the values, texts and pin changes with which checks drive a half. Every choice comes from
 * the caller's generator, so the number and order of draws matter: adding or moving one changes
 * all that follows from the same seed. changeAControlNowAndThen builds on the rest, setting a
 * control through setRandomInput and then queueing the event that announces it.
 */
#include "host/validate/random_inputs.h"

#include <iterator>
#include <vector>

namespace tqhost::checks {

// Each of the five ranges is equally likely; a draw of 4 matches no case and falls through to
// ±1000.
double randomNumber(std::mt19937& random) {
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0: return 0.0;
        case 1: return 1.0;
        case 2: return std::uniform_real_distribution<double>(-1.0, 1.0)(random);
        case 3: return std::uniform_real_distribution<double>(-10.0, 10.0)(random);
    }
    return std::uniform_real_distribution<double>(-1000.0, 1000.0)(random);
}

std::string randomText(std::mt19937& random) {
    static constexpr size_t kLengths[] = {0, 1, 5, 40, 300, 4000, 65536};
    static constexpr char kAlphabet[] = "0123456789,,,,,.-+ abcXYZ";  // no exponent: numbers stay within float range
    const size_t length = kLengths[std::uniform_int_distribution<size_t>(0, std::size(kLengths) - 1)(random)];
    // The array's size counts the closing NUL, so the last usable index is two less: 26 - 2 = 24
    // for 25 characters, five of them commas.
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string text(length, ' ');
    for (char& ch : text) ch = kAlphabet[pick(random)];
    return text;
}

double randomPinValue(const PinEntry& pin, std::mt19937& random) {
    switch (pin.datatype) {
        case DT_BOOLEAN: return random() % 2;
        case DT_INTEGER: return std::uniform_int_distribution<int>(-100, 1000)(random);
        case DT_LIST: {
            std::string problem;
            const std::vector<long long> values = pin.listItems ? listValues(*pin.listItems, problem) : std::vector<long long>{};
            // The test for an empty list comes first and also keeps the modulo below from dividing
            // by zero.
            if (values.empty() || random() % 8 == 0) return std::uniform_int_distribution<int>(-1, 16)(random);
            return static_cast<double>(values[random() % values.size()]);
        }
    }
    return randomNumber(random);
}

const PinEntry* changeAControlNowAndThen(DspDrive& drive, std::mt19937& random, uint32_t within) {
    const std::vector<int>& controls = drive.pins().controls;
    if (controls.empty() || random() % 4 != 0) return nullptr;
    DspInstance& dsp = drive.dsp();
    const PinEntry& pin = dsp.pin(controls[random() % controls.size()]);
    // The value is set at once, even when the event that announces it is stamped some frames
    // later.
    setRandomInput(dsp, pin, random);
    ModuleEvent event{};
    // `within` must not be 0, being a modulus; with 1 the offset is always 0 and the event is due
    // at the current clock.
    event.time_stamp = dsp.clock() + static_cast<uint32_t>(random() % within);
    event.eventType = EV_PIN_STATUS;
    event.intParam1 = PS_ONE_SHOT;
    event.ptrParam = pin.dspIndex;
    dsp.queueEvent(event);
    return &pin;
}

}  // namespace tqhost::checks
