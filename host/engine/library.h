// A loaded pack: the file, its two exports and its catalogue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/engine/pin_table.h"

namespace tqhost {

class Library {
public:
    // Loads the file and walks its catalogue. HostError with a clear text when
    // the file cannot be loaded or lacks one of the two exports.
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& path() const { return m_path; }

    // The catalogue, index 0, 1, 2, ... up to the first index the pack refuses.
    const std::vector<ModuleInfo>& modules() const { return m_modules; }
    const ModuleInfo* findById(std::string_view id) const;
    const ModuleInfo* findByIndex(uint32_t index) const;
    // By id, by name, or by catalogue index written as a number; HostError when none fits.
    const ModuleInfo& module(std::string_view idOrIndex) const;

    // The pin table of a module, read from a DSP half made for the purpose
    // and closed again.
    std::vector<PinEntry> pinTable(uint32_t moduleIndex) const;

    // The raw exports.
    int32_t getModuleProperties(uint32_t index, ModuleProperties* properties) const;
    void* makeModule(uint32_t index, int32_t kind, HostCallback callback, void* cookie) const;

    // Whether heap calls (and system calls) made by this library's code can be counted.
    bool heapCountingAvailable() const { return m_heapCounting; }
    // Whether the library's clock readings follow module_clock (host/module_clock.h).
    bool clockControllable() const { return m_clockControllable; }

private:
    std::string m_path;
    void* m_handle = nullptr;
    GetModulePropertiesFn m_getModuleProperties = nullptr;
    MakeModuleFn m_makeModule = nullptr;
    std::vector<ModuleInfo> m_modules;
    bool m_heapCounting = false;
    bool m_clockControllable = false;
};

}  // namespace tqhost
