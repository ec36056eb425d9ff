// Base of every GUI half. Owns the instance's GuiPlugRecord, turns the host's
// GUI dispatcher requests into virtual operations, and offers the pin accessor
// SeGuiPin and the switch for the host's periodic tick. Everything here runs
// on the host's user-interface thread. [ui thread]
#pragma once

#include <cstdint>
#include <string>

#include "se_sdk2/protocol.h"

class SEGUI_base;

// Reads and writes one GUI pin (index = the pin's position in the pin table)
// through its owner's host requests.
struct SeGuiPin {
    int32_t pinIndex;
    SEGUI_base* owner;

    int32_t getValueInt() const;
    float getValueFloat() const;
    void setValueInt(int32_t value) const;
    void setValueFloat(float value) const;
    std::string getValueText() const;
    std::u16string getValueWideText() const;
    void setValueText(const std::string& text) const;
};

class SEGUI_base {
public:
    SEGUI_base(HostCallback hostCallback, void* hostCookie) noexcept;
    virtual ~SEGUI_base();
    SEGUI_base(const SEGUI_base&) = delete;
    SEGUI_base& operator=(const SEGUI_base&) = delete;

    GuiPlugRecord* record() noexcept { return &m_record; }

    // ---- virtual operations, in slot order --------------------------------
    virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue);
    virtual void initialise(bool flag);
    virtual void close();
    virtual void guiHook2(int32_t index, void* ptr);
    virtual void guiHook3(void* ptr, uint32_t floatWord, int32_t* pair);
    virtual void guiHook4(void* ptr, uint32_t floatWord, int32_t* pair);
    virtual void guiHook5(void* ptr, uint32_t floatWord, int32_t* pair);
    virtual void guiHook8(void* ptr);
    virtual void guiHook9(void* ptr);
    virtual bool onTick();
    virtual void guiHook11(int32_t index);
    virtual void guiHook12(int32_t index);
    virtual void guiHook6(int32_t value, int32_t index, void* ptr);
    virtual void onGuiPinValueChange(SeGuiPin* pin);

    // ---- host services ----------------------------------------------------
    int32_t callHost(int32_t opcode, int32_t index, int32_t value, void* ptr, float floatValue);
    // The one accessor shared by every GUI instance, now naming pin `index` of
    // this instance; valid until the next getPin by anyone.
    SeGuiPin* getPin(int32_t index);
    void enableTicks(bool on);

private:
    static int32_t TQ_CDECL dispatchEntry(void* record, int32_t opcode, int32_t index, int32_t value,
                                          void* ptr, float floatValue) noexcept;

    HostCallback m_hostCallback;
    GuiPlugRecord m_record;
};

// What every GUI half of this pack does at start-up and shut-down: initialise
// switches the host's tick on or off as the module starts, and the destructor
// switches it off before the base goes. A tick answers true.
template <bool TicksAtStart>
class GuiHalf : public SEGUI_base {
public:
    using SEGUI_base::SEGUI_base;
    ~GuiHalf() override { enableTicks(false); }
    void initialise(bool flag) override {
        enableTicks(TicksAtStart);
        SEGUI_base::initialise(flag);
    }
    bool onTick() override { return true; }
};

// The GUI half of a module whose work is all on the DSP side: ticks stay off
// and pin changes are ignored.
class PassiveGuiHalf : public GuiHalf<false> {
public:
    using GuiHalf::GuiHalf;
    void onGuiPinValueChange(SeGuiPin*) override {}
};
