/*
 * Carries traffic both ways between the host and one GUI instance. Requests enter at
 * dispatchEntry, which finds the object through the record's owner field, and dispatch turns each
 * opcode into a virtual call that a module may override. In the other direction, pin reads, pin
 * writes and the tick switch go through callHost, which hands the host this instance's record.
 * Closing deletes the object, so nothing may use it after that request.
 */
#include "se_sdk2/SEGUI_base.h"

#include <cstring>
#include <vector>

#include "se_sdk2/fatal_assertion.h"

namespace {
// One cell for all GUI instances, rewritten by each getPin; this holds only while they share a
// single thread.
SeGuiPin g_sharedPin{0, nullptr};
}

// ---- SeGuiPin -----------------------------------------------------------------

// The cell starts at 0, so a host that leaves it unwritten gives 0, not
// whatever the stack held.
int32_t SeGuiPin::getValueInt() const {
    int32_t cell = 0;
    owner->callHost(GH_GET_PIN_VALUE, pinIndex, 0, &cell, 0.0f);
    return cell;
}

float SeGuiPin::getValueFloat() const {
    float cell = 0.0f;
    owner->callHost(GH_GET_PIN_VALUE, pinIndex, 0, &cell, 0.0f);
    return cell;
}

void SeGuiPin::setValueInt(int32_t value) const { owner->callHost(GH_SET_PIN_VALUE, pinIndex, value, nullptr, 0.0f); }

void SeGuiPin::setValueFloat(float value) const { owner->callHost(GH_SET_PIN_VALUE, pinIndex, 0, nullptr, value); }

std::string SeGuiPin::getValueText() const {
    // The host answers with the text's address in its 32-bit result, so this needs a target whose
    // pointers fit in 32 bits.
    const auto* text = reinterpret_cast<const char*>(
        static_cast<intptr_t>(owner->callHost(GH_GET_PIN_TEXT, pinIndex, 0, nullptr, 0.0f)));
    // The characters are copied here, so the caller's string no longer depends on the host's
    // memory; a null answer reads as empty text.
    return text != nullptr ? std::string(text) : std::string();
}

std::u16string SeGuiPin::getValueWideText() const {
    // Two calls are needed: without a buffer the host answers with the number of characters to
    // provide room for, and the second call fills them in.
    const int32_t count = owner->callHost(GH_GET_PIN_WIDE_TEXT, pinIndex, 0, nullptr, 0.0f);
    if (count <= 0) return {};
    std::vector<char16_t> buffer(static_cast<std::size_t>(count), u'\0');
    owner->callHost(GH_GET_PIN_WIDE_TEXT, pinIndex, count, buffer.data(), 0.0f);
    // The search stops at the first zero or at the end of the buffer, so a text that fills every
    // cell without a terminator is still read within bounds.
    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != u'\0') ++length;
    return std::u16string(buffer.data(), length);
}

void SeGuiPin::setValueText(const std::string& text) const {
    // The cast only fits the untyped pointer parameter; the address is good for as long as the
    // caller's string lives and is unchanged.
    owner->callHost(GH_SET_PIN_TEXT, pinIndex, 0, const_cast<char*>(text.c_str()), 0.0f);
}

// ---- SEGUI_base -----------------------------------------------------------------

SEGUI_base::SEGUI_base(HostCallback hostCallback, void* hostCookie) noexcept
    : m_hostCallback(hostCallback),
      m_record{GUI_RECORD_MAGIC, 1, &dispatchEntry, hostCookie, this, {0, 0, 0, 0, 0}} {}

SEGUI_base::~SEGUI_base() {}

int32_t SEGUI_base::dispatchEntry(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                  float floatValue) noexcept {
    auto* self = static_cast<SEGUI_base*>(static_cast<GuiPlugRecord*>(record)->owner);
    try {
        // After GM_CLOSE the object behind self is gone, so only the returned number may be used
        // from here on.
        return self->dispatch(opcode, index, value, ptr, floatValue);
    } catch (...) {
        return 0;  // nothing thrown crosses into the host (texts may fail to allocate)
    }
}

int32_t SEGUI_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    switch (static_cast<uint32_t>(opcode)) {
    case GM_INITIALISE: initialise(index == 1); break;
    case GM_CLOSE:
        close();
        // The virtual destructor runs the module's own part first, and GuiHalf still calls the
        // host there to switch ticks off. Return at once, without touching a member.
        delete this;
        return 1;
    case GM_HOOK_2: guiHook2(index, ptr); break;
    case GM_HOOK_3:
    case GM_HOOK_4:
    case GM_HOOK_5: {
        // The pair lives on this stack frame, so a hook must not keep the pointer.
        int32_t pair[2] = {index, value};
        uint32_t floatWord;
        // Copies the bits rather than converting the number: 1.0f arrives as 0x3F800000, not as 1.
        std::memcpy(&floatWord, &floatValue, sizeof floatWord);
        if (opcode == GM_HOOK_3) guiHook3(ptr, floatWord, pair);
        else if (opcode == GM_HOOK_4) guiHook4(ptr, floatWord, pair);
        else guiHook5(ptr, floatWord, pair);
        break;
    }
    case GM_HOOK_6: guiHook6(value, index, ptr); break;
    case GM_PIN_VALUE_CHANGED: {
        // A local accessor, not the shared one: the handler can call getPin freely and its pin
        // argument still names the changed pin.
        SeGuiPin changed{index, this};
        onGuiPinValueChange(&changed);
        break;
    }
    case GM_HOOK_8: guiHook8(ptr); break;
    case GM_HOOK_9: guiHook9(ptr); break;
    case GM_TICK: return onTick() ? 1 : 0;
    case GM_HOOK_11: guiHook11(index); break;
    case GM_HOOK_12: guiHook12(index); break;
    default: break;
    }
    return 0;
}

void SEGUI_base::initialise(bool) {}
void SEGUI_base::close() {}
void SEGUI_base::guiHook2(int32_t, void*) {}
void SEGUI_base::guiHook3(void*, uint32_t, int32_t*) {}
void SEGUI_base::guiHook4(void*, uint32_t, int32_t*) {}
void SEGUI_base::guiHook5(void*, uint32_t, int32_t*) {}
void SEGUI_base::guiHook8(void*) {}
void SEGUI_base::guiHook9(void*) {}
bool SEGUI_base::onTick() { return false; }
void SEGUI_base::guiHook11(int32_t) {}
void SEGUI_base::guiHook12(int32_t) {}
void SEGUI_base::guiHook6(int32_t, int32_t, void*) {}
void SEGUI_base::onGuiPinValueChange(SeGuiPin*) {}

int32_t SEGUI_base::callHost(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue) {
    if (m_hostCallback == nullptr) tq::fatalAssertion("seaudioMaster", "se_sdk2/SEGUI_base", 134);
    return m_hostCallback(&m_record, opcode, index, value, ptr, floatValue);
}

SeGuiPin* SEGUI_base::getPin(int32_t index) {
    // Two results held together name the same pin: after getPin(0) and then getPin(1), both
    // pointers mean pin 1.
    g_sharedPin = {index, this};
    return &g_sharedPin;
}

void SEGUI_base::enableTicks(bool on) { callHost(GH_SET_TICKS, on ? 1 : 0, 0, nullptr, 0.0f); }
