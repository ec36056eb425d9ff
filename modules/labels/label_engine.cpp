#include "modules/labels/label_engine.h"

#include <algorithm>

namespace tq::labels {

std::string_view listField(std::string_view list, int32_t position) noexcept {
    std::size_t start = 0;
    for (int32_t k = 1; k < position; ++k) {
        const std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    const std::size_t end = std::min(list.find(',', start), list.size());
    return list.substr(start, std::min(end - start, kFieldLimit));
}

std::string joinedFields(std::string_view first, std::string_view second, int32_t position) {
    std::string label(listField(first, position));
    label += listField(second, position);
    return label;
}

std::string_view formatDecimals(std::string_view full, int32_t decimals) noexcept {
    if (decimals < 0) return {};
    full = full.substr(0, kFieldLimit);
    const std::size_t point = full.find('.');
    if (point == std::string_view::npos) return full;
    if (decimals == 0) return full.substr(0, point);
    return full.substr(0, point + 1 + static_cast<std::size_t>(decimals));  // substr stops at the end
}

int32_t nextTickCount(int32_t count, int32_t timeOut) noexcept {
    return static_cast<int32_t>((int64_t{count} + 1) % (int64_t{timeOut} + 1));
}

void LabelGuiHalf::initialise(bool flag) {
    GuiHalf::initialise(flag);  // ticks off, then the base
    if (!flag) fillEmptyDefaults();
}

// A pin holding any text, a single blank included, keeps it.
void LabelGuiHalf::fillEmptyDefaults() {
    const LabelRow& pins = row();
    for (int32_t list = 0; list < pins.listCount; ++list)
        if (getPin(list)->getValueText().empty()) getPin(list)->setValueText(kEmptyList);
    if (getPin(pins.defaultText)->getValueText().empty()) getPin(pins.defaultText)->setValueText(kDefaultText);
}

// The module's own writes come back here as changes of the "Output" pins, of
// list pins or of "Default Text", all of which the dispatch makes harmless.
void LabelGuiHalf::onGuiPinValueChange(SeGuiPin* pin) {
    const LabelRow& pins = row();
    std::array<std::string, kMaxLists> lists;
    bool frozen = false;
    for (int32_t list = 0; list < pins.listCount; ++list) {
        lists[list] = getPin(list)->getValueText();
        frozen = frozen || lists[list].empty();
    }
    if (frozen) return;

    // "Clear" and "Default Text" leave the count and the ticks as they are.
    const int32_t changed = pin->pinIndex;
    if (changed == pins.clear) {
        if (pin->getValueInt() == 0) showDefaultText();
    } else if (changed == pins.defaultText) {
        showDefaultText();
    } else if (changed >= pins.firstInput && changed < pins.firstInput + kInputCount) {
        const std::optional<std::string> label =
            composeLabel(changed - pins.firstInput + 1, *pin, ListTexts(lists.data(), pins.listCount));
        if (label) showLabel(*label);
    }
    // List pins, the outputs, "Time-Out" and anything else: nothing. A new
    // list or time-out takes effect at the next input change or tick.
}

void LabelGuiHalf::showLabel(const std::string& label) {
    getPin(row().firstOutput)->setValueText(label);
    getPin(row().secondOutput)->setValueText(label);
    m_tickCount = 0;
    enableTicks(true);
}

// "Default Text" is used whole, however long.
void LabelGuiHalf::showDefaultText() {
    const std::string text = getPin(row().defaultText)->getValueText();
    getPin(row().firstOutput)->setValueText(text);
    getPin(row().secondOutput)->setValueText(text);
}

bool LabelGuiHalf::onTick() {
    const int32_t timeOutPin = row().timeOut;
    if (getPin(timeOutPin)->getValueInt() < 1) {  // no time-out: the label stays
        enableTicks(false);
        return true;
    }
    // The period takes "Time-Out" as read again. A host that answers below 1
    // this time ends the time-out now rather than dividing by zero.
    m_tickCount = nextTickCount(m_tickCount, std::max(getPin(timeOutPin)->getValueInt(), 0));
    if (m_tickCount != 0) return true;
    enableTicks(false);
    showDefaultText();
    return true;
}

}  // namespace tq::labels
