// tqhost pins LIB MODULE [--json]: the pin table of one module.
#include <algorithm>
#include <ostream>

#include "host/engine/library.h"
#include "host/base/exit_code.h"
#include "host/base/text.h"
#include "host/tool/json_text.h"
#include "host/tool/verbs.h"

namespace tqhost {

namespace {

// Shows one module's pins as a table under a count line or, with --json, as one object. pins
// resolves the second word to a ModuleInfo through the Library, then uses that module's index to
// fetch the pin table, and both forms walk the entries in the order pinTable gives them. Nothing
// is written to out until the argument count, the load check and both lookups are past, so a throw
// from one of them leaves no partial listing.
const char* const kUsage =
    "usage: tqhost pins LIB MODULE [--json]\n"
    "  The pin table of one module (MODULE: its id, its name or its catalogue index), as the host reads it\n"
    "  with DM_PIN_PROPERTIES: index, name, direction, datatype, flags, default, list items and DSP pin index.\n"
    "  --json   one JSON object with the module and an array of its pins\n";

// Keeps absent apart from empty: no value becomes null, an empty string stays an empty string.
Json optionalJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

int pins(const Arguments& args, std::ostream& out, std::ostream&) {
    if (args.words().size() != 2) throw UsageError("give one pack and one module");
    // Called only for its check; the Probe it returns, which list reads, is dropped here.
    requireLoadable(args.words()[0]);
    const Library library(args.words()[0]);
    const ModuleInfo& module = library.module(args.words()[1]);
    const std::vector<PinEntry> pins = library.pinTable(module.index);
    if (args.has("--json")) {
        Json list = Json::array();
        // dspIndex holds a number only where isDspPin() is true; for the other pins it is null.
        for (const PinEntry& pin : pins)
            list.push_back({{"index", pin.tableIndex},
                            {"name", pin.name},
                            {"direction", directionName(pin.direction)},
                            {"datatype", datatypeName(pin.datatype)},
                            {"flags", flagsHex(pin.flags)},
                            {"flagNames", flagNames(pin.flags)},
                            {"default", optionalJson(pin.defaultValue)},
                            {"list", optionalJson(pin.listItems)},
                            {"dspIndex", pin.isDspPin() ? Json(pin.dspIndex) : Json(nullptr)}});
        out << jsonText({{"index", module.index}, {"id", module.id}, {"pins", list}}) << '\n';
        return kExitOk;
    }
    // count_if yields a signed count, hence the cast to size_t where it is handed to counted.
    const auto dspPins = std::count_if(pins.begin(), pins.end(), [](const PinEntry& pin) { return pin.isDspPin(); });
    out << module.id << " (index " << module.index << "): " << counted(pins.size(), "pin") << ", " << counted(static_cast<size_t>(dspPins), "DSP pin") << '\n';
    std::vector<std::vector<std::string>> rows = {
        {"INDEX", "NAME", "DIRECTION", "DATATYPE", "FLAGS", "DEFAULT", "LIST", "DSP"}};
    // A bare "-" marks an absent default, list or DSP index; a default that is present but empty
    // goes through quotedText instead. The cells must keep the header's order.
    for (const PinEntry& pin : pins)
        rows.push_back({std::to_string(pin.tableIndex), quotedText(pin.name), directionName(pin.direction),
                        datatypeName(pin.datatype), flagsText(pin.flags),
                        pin.defaultValue ? quotedText(*pin.defaultValue) : "-",
                        pin.listItems ? quotedText(*pin.listItems) : "-",
                        pin.isDspPin() ? std::to_string(pin.dspIndex) : "-"});
    printTable(out, rows);
    return kExitOk;
}

const OptionSpec kOptions[] = {{"--json", OptionKind::flag}};

}  // namespace

const Verb kPinsVerb{"pins", kUsage, kOptions, &pins,
                     "pins LIB MODULE [--json]\tshow the pin table of a module (id, name or index)"};

}  // namespace tqhost
