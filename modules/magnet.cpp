#include "modules/magnet.h"

#include "modules/magnet_descriptor.h"
#include "se_sdk2/pin_table.h"

namespace {

enum GuiPin : int32_t {
    kValue = 0,      // "Animation Position", the value
    kValueCopy = 1,  // "Animation Position", written only
    kHandle = 2,
    kIndicator = 3,  // written only
    kMagnetPosition = 4,
    kMagnetStrength = 5,
};

constexpr PinInfo kPins[] = {
    {"Animation Position", DR_OUT, DT_REAL, IO_UI_COMMUNICATION},
    {"Animation Position", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
    {"Handle Image (AP)", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
    {"Indicator (AP)", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
    {"Magnet Position", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
    {"Magnet Strength", DR_IN, DT_REAL, IO_UI_COMMUNICATION},
};
static_assert(describedPins(kMagnet.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

}  // namespace

bool DSP_tq_Magnet::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    return describePin(kPins, index, props);
}

// The magnet as the pins hold it now, in double: its centre and the zone's
// edges. Nothing is clamped: a negative strength swaps the edges.
struct GUI_tq_Magnet::Zone {
    double centre, lower, upper;
};

GUI_tq_Magnet::Zone GUI_tq_Magnet::readZone() {
    const double centre = getPin(kMagnetPosition)->getValueFloat();
    const double strength = getPin(kMagnetStrength)->getValueFloat();
    return {centre, centre - strength, centre + strength};
}

void GUI_tq_Magnet::initialise(bool flag) {
    GuiHalf::initialise(flag);
    m_selfUpdate = 0;
    // A magnet never set (both 0.0) gets the defaults; the strength is read only then.
    if (getPin(kMagnetPosition)->getValueFloat() == 0.0f && getPin(kMagnetStrength)->getValueFloat() == 0.0f) {
        getPin(kMagnetPosition)->setValueFloat(0.5f);
        getPin(kMagnetStrength)->setValueFloat(0.1f);
    }
}

// The handle rule's value comes back as a report of pin 0, at once or late;
// either way it is not a value from outside. Without that, a late report
// would move the handle again, and where the two rules are not each other's
// inverse (a zone reaching past 0 or 1, a negative strength) the two would
// feed each other without end.
void GUI_tq_Magnet::onGuiPinValueChange(SeGuiPin* pin) {
    if (pin->pinIndex == kValue) {
        if (const auto value = m_ownValue.outsideValue(m_selfUpdate, *pin)) valueSet(*value);
        return;
    }
    if (m_selfUpdate == 1) return;
    if (pin->pinIndex == kHandle) handleMoved();
    // the value's copy, the indicator and the magnet itself take effect at the next move
}

// Within the zone (both edges included, and when a comparison is unordered)
// the value is the magnet's centre; below it [0, L) stretches onto [0, M),
// above it (U, 1] onto (M, 1]. A zero divisor gives infinity or NaN, written as it is.
void GUI_tq_Magnet::handleMoved() {
    const double handle = getPin(kHandle)->getValueFloat();
    const Zone zone = readZone();
    const bool outside = handle > zone.upper || handle < zone.lower;
    double value = zone.centre;
    if (outside && handle < zone.centre) value = zone.centre * handle / zone.lower;
    else if (outside) value = zone.centre + (1.0 - zone.centre) * (handle - zone.upper) / (1.0 - zone.upper);

    const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
    m_ownValue.write(*getPin(kValue), static_cast<float>(value));
    getPin(kValueCopy)->setValueFloat(static_cast<float>(value));
    getPin(kIndicator)->setValueFloat(outside ? 0.0f : 1.0f);
}

// The inverse mapping, for a value set from outside. The handle is written
// after the guard is down, so a host that reports that write runs the handle
// rule, which sets the indicator.
void GUI_tq_Magnet::valueSet(double value) {
    const Zone zone = readZone();
    double handle = zone.centre;  // value equal to the centre, or unordered
    {
        const tq::SelfUpdateScope selfUpdate(m_selfUpdate);
        if (value > zone.centre) handle = zone.upper + (1.0 - zone.upper) * (value - zone.centre) / (1.0 - zone.centre);
        else if (value < zone.centre) handle = zone.lower * value / zone.centre;
        const float current = getPin(kValue)->getValueFloat();
        getPin(kValueCopy)->setValueFloat(current);
    }
    getPin(kHandle)->setValueFloat(static_cast<float>(handle));
}
