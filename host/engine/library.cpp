#include "host/engine/library.h"

#include <charconv>
#include <cstring>

#include "host/platform/module_clock.h"
#include "host/platform/platform.h"

namespace tqhost {

namespace {

// A catalogue longer than this is taken as a pack that never answers 0.
constexpr uint32_t kMaxCatalogue = 4096;

// Building a std::string from a null pointer is undefined, so fields a pack leaves null become
// empty texts.
std::string textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The host side of a DSP half that is only asked for its pin table.
HostResult TQ_CDECL silentHost(void*, int32_t, int32_t, int32_t, void*, float) noexcept { return 0; }

}  // namespace

Library::Library(const std::string& path) : m_path(path) {
    std::string reason;
    m_handle = platform::loadLibrary(path, reason);
    if (m_handle == nullptr) throw HostError("cannot load " + path + ": " + reason);
    m_getModuleProperties =
        reinterpret_cast<GetModulePropertiesFn>(platform::findSymbol(m_handle, "getModuleProperties"));
    m_makeModule = reinterpret_cast<MakeModuleFn>(platform::findSymbol(m_handle, "makeModule"));
    const char* missing = m_getModuleProperties == nullptr ? "getModuleProperties"
                          : m_makeModule == nullptr        ? "makeModule"
                                                           : nullptr;
    if (missing != nullptr) {
        platform::unloadLibrary(m_handle);
        throw HostError(path + " does not export " + missing + "; it is not a module pack");
    }
    m_heapCounting = platform::installHeapHooks(m_handle) && platform::installSystemCallHooks(m_handle);
    m_clockControllable = platform::installClockHook(m_handle);

    for (uint32_t index = 0; index < kMaxCatalogue; ++index) {
        ModuleProperties props;
        std::memset(&props, 0, sizeof props);
        if (m_getModuleProperties(index, &props) == 0) break;
        m_modules.push_back({index, textOrEmpty(props.name), textOrEmpty(props.id), textOrEmpty(props.about),
                             props.flags1, props.flags2, props.sdkVersion});
    }
}

Library::~Library() { platform::unloadLibrary(m_handle); }

const ModuleInfo* Library::findById(std::string_view id) const {
    for (const ModuleInfo& module : m_modules)
        if (module.id == id) return &module;
    return nullptr;
}

// The pointer stays valid as long as the Library, since m_modules is filled only in the
// constructor.
const ModuleInfo* Library::findByIndex(uint32_t index) const {
    return index < m_modules.size() ? &m_modules[index] : nullptr;
}

// Ids win over names and names over indices, so a module named "3" hides index 3.
const ModuleInfo& Library::module(std::string_view idOrIndex) const {
    if (const ModuleInfo* byId = findById(idOrIndex)) return *byId;
    for (const ModuleInfo& module : m_modules)
        if (module.name == idOrIndex) return module;
    uint32_t index = 0;
    auto [end, error] = std::from_chars(idOrIndex.data(), idOrIndex.data() + idOrIndex.size(), index);
    // The whole text must be digits: "3x" stops early and is refused, as are an empty text, a sign
    // and a number too large for uint32_t.
    if (error == std::errc() && end == idOrIndex.data() + idOrIndex.size())
        if (const ModuleInfo* byIndex = findByIndex(index)) return *byIndex;
    throw HostError("no module " + echoText(idOrIndex) + " in " + m_path + " (" +
                    counted(m_modules.size(), "module") + "; give an id, a name or an index)");
}

std::vector<PinEntry> Library::pinTable(uint32_t moduleIndex) const {
    auto* record = static_cast<DspPlugRecord*>(makeModule(moduleIndex, MODULE_KIND_DSP, &silentHost, nullptr));
    if (record == nullptr)
        throw HostError("makeModule(" + std::to_string(moduleIndex) + ", DSP) returned null");
    std::vector<PinEntry> pins;
    try {
        pins = readPinTable([record](int32_t index, SEPinProperties* props) {
            return record->dispatchEntry(record, DM_PIN_PROPERTIES, index, 0, props, 0.0f);
        });
    } catch (...) {
        record->dispatchEntry(record, DM_CLOSE, 0, 0, nullptr, 0.0f);
        throw;
    }
    record->dispatchEntry(record, DM_CLOSE, 0, 0, nullptr, 0.0f);
    for (PinEntry& pin : pins) pin.variableAddress = nullptr;  // the instance is gone
    return pins;
}

int32_t Library::getModuleProperties(uint32_t index, ModuleProperties* properties) const {
    return m_getModuleProperties(index, properties);
}

void* Library::makeModule(uint32_t index, int32_t kind, HostCallback callback, void* cookie) const {
    return m_makeModule(index, kind, callback, cookie);
}

}  // namespace tqhost
