// The binary interface between the host and a module pack: records, entry
// signatures and every code that travels through them. Plain C layout only;
// the host side (host/) includes this file as well, and nothing else of the pack.
//
// All words are 32 bits, little-endian, on the product (32-bit x86). The
// static_asserts under each record pin its size and offsets on 32-bit builds;
// 64-bit tool builds keep the same field order with wider pointers.
//
// Each function type says in a bracketed tag which of the host's threads calls
// it: [audio thread] or [ui thread].
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__) || defined(_M_IX86)
#define TQ_PRODUCT_ABI 1
#else
#define TQ_PRODUCT_ABI 0
#endif

#if defined(_WIN32) && defined(__i386__)
#define TQ_CDECL __attribute__((cdecl))
// Virtual operations on MinGW i686 take `this` in ECX (thiscall).
#define TQ_VIRTUAL_CALL __attribute__((thiscall))
#elif defined(__i386__)
#define TQ_CDECL __attribute__((cdecl))
#define TQ_VIRTUAL_CALL
#else
#define TQ_CDECL
#define TQ_VIRTUAL_CALL
#endif

extern "C" {

struct DspPlugRecord;
struct GuiPlugRecord;

// ---- entry points ---------------------------------------------------------

// The host's request function. `record` is the caller's DspPlugRecord or
// GuiPlugRecord. [audio thread] for a DSP record, [ui thread] for a GUI record.
typedef int32_t(TQ_CDECL* HostCallback)(void* record, int32_t opcode, int32_t index, int32_t value,
                                        void* ptr, float floatValue);

// The module's dispatcher; same shape as the host callback. [audio thread] in
// a DSP record, [ui thread] in a GUI record.
typedef int32_t(TQ_CDECL* DispatchEntry)(void* record, int32_t opcode, int32_t index, int32_t value,
                                         void* ptr, float floatValue);

struct ModuleEvent;

// Called once per block with the record's owner word. [audio thread]
typedef void(TQ_CDECL* ProcessEntry)(void* owner, int32_t bufferOffset, int32_t sampleFrames);

// Delivers one event at its own sample clock. [audio thread]
typedef void(TQ_CDECL* EventEntry)(void* owner, ModuleEvent* event);

// The two exports of a pack, called while the host builds its patch; making a
// half allocates it, so neither runs on the audio thread.
// Fills row `index` of the catalogue; 0 past its end. [ui thread]
typedef int32_t(TQ_CDECL* GetModulePropertiesFn)(uint32_t index, struct ModuleProperties* properties);
// Makes the DSP or GUI half of module `index`; returns its record. [ui thread]
typedef void*(TQ_CDECL* MakeModuleFn)(uint32_t index, int32_t kind, HostCallback hostCallback,
                                      void* hostCookie);

// ---- records --------------------------------------------------------------

struct ModuleProperties {
    const char* name;    // 0
    const char* id;      // 4
    const char* about;   // 8
    int32_t flags1;      // 12
    int32_t flags2;      // 16
    int32_t sdkVersion;  // 20
};
#if TQ_PRODUCT_ABI
static_assert(sizeof(ModuleProperties) == 24);
static_assert(offsetof(ModuleProperties, name) == 0);
static_assert(offsetof(ModuleProperties, id) == 4);
static_assert(offsetof(ModuleProperties, about) == 8);
static_assert(offsetof(ModuleProperties, flags1) == 12);
static_assert(offsetof(ModuleProperties, flags2) == 16);
static_assert(offsetof(ModuleProperties, sdkVersion) == 20);
#endif

struct DspPlugRecord {
    uint32_t magic;               // 0  DSP_RECORD_MAGIC
    int32_t version;              // 4  1
    void* hostCookie;             // 8
    void* owner;                  // 12 the instance
    uint32_t reserved16;          // 16
    DispatchEntry dispatchEntry;  // 20
    ProcessEntry processEntry;    // 24 the current process function
    EventEntry eventEntry;        // 28
    uint32_t reserved32[4];       // 32
    float sampleRate;             // 48
    int32_t blockSize;            // 52
};
#if TQ_PRODUCT_ABI
static_assert(sizeof(DspPlugRecord) == 56);
static_assert(offsetof(DspPlugRecord, magic) == 0);
static_assert(offsetof(DspPlugRecord, version) == 4);
static_assert(offsetof(DspPlugRecord, hostCookie) == 8);
static_assert(offsetof(DspPlugRecord, owner) == 12);
static_assert(offsetof(DspPlugRecord, reserved16) == 16);
static_assert(offsetof(DspPlugRecord, dispatchEntry) == 20);
static_assert(offsetof(DspPlugRecord, processEntry) == 24);
static_assert(offsetof(DspPlugRecord, eventEntry) == 28);
static_assert(offsetof(DspPlugRecord, reserved32) == 32);
static_assert(offsetof(DspPlugRecord, sampleRate) == 48);
static_assert(offsetof(DspPlugRecord, blockSize) == 52);
#endif

struct GuiPlugRecord {
    uint32_t magic;               // 0  GUI_RECORD_MAGIC
    int32_t version;              // 4  1
    DispatchEntry dispatchEntry;  // 8
    void* hostCookie;             // 12
    void* owner;                  // 16 the instance
    uint32_t reserved20[5];       // 20
};
#if TQ_PRODUCT_ABI
static_assert(sizeof(GuiPlugRecord) == 40);
static_assert(offsetof(GuiPlugRecord, magic) == 0);
static_assert(offsetof(GuiPlugRecord, version) == 4);
static_assert(offsetof(GuiPlugRecord, dispatchEntry) == 8);
static_assert(offsetof(GuiPlugRecord, hostCookie) == 12);
static_assert(offsetof(GuiPlugRecord, owner) == 16);
static_assert(offsetof(GuiPlugRecord, reserved20) == 20);
#endif

struct SEPinProperties {
    void* variableAddress;     // 0  bound member, or null
    int32_t direction;         // 4  DR_
    int32_t datatype;          // 8  DT_
    const char* name;          // 12
    const char* defaultValue;  // 16 or null
    const char* listItems;     // 20 or null, "none=0,space=1"
    int32_t flags;             // 24 IO_
    uint32_t reserved28;       // 28
};
#if TQ_PRODUCT_ABI
static_assert(sizeof(SEPinProperties) == 32);
static_assert(offsetof(SEPinProperties, variableAddress) == 0);
static_assert(offsetof(SEPinProperties, direction) == 4);
static_assert(offsetof(SEPinProperties, datatype) == 8);
static_assert(offsetof(SEPinProperties, name) == 12);
static_assert(offsetof(SEPinProperties, defaultValue) == 16);
static_assert(offsetof(SEPinProperties, listItems) == 20);
static_assert(offsetof(SEPinProperties, flags) == 24);
static_assert(offsetof(SEPinProperties, reserved28) == 28);
#endif

struct ModuleEvent {
    uint32_t time_stamp;  // 0  sample clock at which the event applies
    int32_t eventType;    // 4  EV_
    int32_t intParam1;    // 8
    int32_t intParam2;    // 12
    intptr_t ptrParam;    // 16 pointer or integer
    ModuleEvent* next;    // 20 host's link; 0 in events a module builds
};
#if TQ_PRODUCT_ABI
static_assert(sizeof(ModuleEvent) == 24);
static_assert(offsetof(ModuleEvent, time_stamp) == 0);
static_assert(offsetof(ModuleEvent, eventType) == 4);
static_assert(offsetof(ModuleEvent, intParam1) == 8);
static_assert(offsetof(ModuleEvent, intParam2) == 12);
static_assert(offsetof(ModuleEvent, ptrParam) == 16);
static_assert(offsetof(ModuleEvent, next) == 20);
#endif

// A pointer to a member function in its common two-word form. An odd `code`
// is one more than the byte offset of a virtual operation in the vtable.
struct ProcessFunctionRecord {
    uintptr_t code;        // 0
    intptr_t adjustment;   // 4  always 0 here
};
#if TQ_PRODUCT_ABI
static_assert(sizeof(ProcessFunctionRecord) == 8);
static_assert(offsetof(ProcessFunctionRecord, adjustment) == 4);
#endif

struct ProcessRecordInfo {
    int32_t word0;                           // 0  1
    int32_t recordSize;                      // 4  8
    ProcessFunctionRecord* processFunction;  // 8  the requester's current one
    int32_t word3;                           // 12 1002
};
#if TQ_PRODUCT_ABI
static_assert(sizeof(ProcessRecordInfo) == 16);
static_assert(offsetof(ProcessRecordInfo, recordSize) == 4);
static_assert(offsetof(ProcessRecordInfo, processFunction) == 8);
static_assert(offsetof(ProcessRecordInfo, word3) == 12);
#endif

}  // extern "C"

// ---- codes ----------------------------------------------------------------

enum : uint32_t {
    DSP_RECORD_MAGIC = 0x5345507B,
    GUI_RECORD_MAGIC = 0x5345504D,
};

enum : int32_t {
    SDK_VERSION = 2230,
    MODULE_FLAGS1 = 512,
    MODULE_FLAGS2 = 256,
};

enum ModuleKind : int32_t {
    MODULE_KIND_DSP = 1,
    MODULE_KIND_GUI = 2,
};

enum Direction : int32_t {
    DR_IN = 0,
    DR_OUT = 1,
};

enum Datatype : int32_t {
    DT_LIST = 0,     // int16_t member
    DT_STRING = 1,   // const char* member
    DT_BOOLEAN = 4,  // bool (8-bit) member
    DT_FSAMPLE = 5,  // float* member
    DT_REAL = 6,     // float member
    DT_INTEGER = 8,  // int32_t member
};

enum PinFlag : int32_t {
    IO_FLAG_4 = 0x4,
    IO_AUTO_REPEAT = 0x8,
    IO_PRIVATE = 0x100,
    IO_UI_COMMUNICATION = 0x400,
    IO_UI_DUAL = 0x8000,
    IO_PATCH_STORE = 0x10000,
};

enum PinStatus : int32_t {
    PS_STOPPED = 0,
    PS_ONE_SHOT = 1,
    PS_STREAMING = 2,
};

enum EventType : int32_t {
    EV_PIN_STATUS = 0,
    EV_HOOK_2 = 2,
    EV_MEMBER_CALL = 21,
};

// Host to DSP instance.
enum DspOpcode : int32_t {
    DM_OPEN = 0,
    DM_CLOSE = 1,
    DM_SET_SAMPLE_RATE = 2,
    DM_SET_BLOCK_SIZE = 3,
    DM_PIN_PROPERTIES = 6,
    DM_FORBIDDEN_7 = 7,
    DM_HOOK_8 = 8,
    DM_FORBIDDEN_10 = 10,
    DM_HOOK_12 = 12,
    DM_PROCESS_RECORD_INFO = 13,
};

// DSP instance to host.
enum DspHostOpcode : int32_t {
    HM_PIN_STATUS = 0,
    HM_IS_CONNECTED = 1,
    HM_SAMPLE_CLOCK = 3,
    HM_PIN_STATUS_AT = 4,
    HM_PIN_BUFFER = 7,
    HM_BLOCK_START_CLOCK = 8,
    HM_SLEEP = 10,
    HM_PIN_COUNT = 14,
    HM_QUEUE_EVENT = 19,
    HM_PROCESS_FUNCTION_CHANGED = 22,
};

// Host to GUI instance.
enum GuiOpcode : int32_t {
    GM_INITIALISE = 0,
    GM_CLOSE = 1,
    GM_HOOK_2 = 2,
    GM_HOOK_3 = 3,
    GM_HOOK_4 = 4,
    GM_HOOK_5 = 5,
    GM_HOOK_6 = 6,
    GM_PIN_VALUE_CHANGED = 7,
    GM_HOOK_8 = 8,
    GM_HOOK_9 = 9,
    GM_TICK = 10,
    GM_HOOK_11 = 11,
    GM_HOOK_12 = 12,
};

// GUI instance to host.
enum GuiHostOpcode : int32_t {
    GH_SET_PIN_TEXT = 6,
    GH_GET_PIN_TEXT = 7,
    GH_PASS_THROUGH_8 = 8,
    GH_GET_PIN_VALUE = 14,
    GH_SET_PIN_VALUE = 15,
    GH_GET_PIN_WIDE_TEXT = 17,
    GH_PASS_THROUGH_18 = 18,
    GH_PASS_THROUGH_19 = 19,
    GH_PASS_THROUGH_20 = 20,
    GH_SET_TICKS = 22,
};
