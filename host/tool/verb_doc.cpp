// tqhost doc LIB --out DIR: the module reference, docs/modules.md, docs/modules.html and the pictures.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "host/base/output_file.h"
#include "host/media/reference_document.h"
#include "host/tool/verb_options.h"
#include "host/tool/reference.h"
#include "host/tool/render.h"
#include "host/tool/sweep.h"
#include "host/tool/verbs.h"
#include "host/validate/isolation.h"
#include "modules/module_list.h"

namespace tqhost {

namespace {

const char* const kUsage =
    "usage: tqhost doc LIB --out DIR [--examples FOLDER]\n"
    "  Writes the module reference, DIR/modules.md, DIR/modules.html (one page with the pictures inline)\n"
    "  and its SVG pictures, from the library's catalogue and pin tables and, for the modules of\n"
    "  tq_kWEAVE, the descriptor beside each module's source. DIR must be new, empty or one that doc\n"
    "  wrote (marked by its file .tqhost-doc): doc replaces only its own files, all at once when every\n"
    "  one is written; on a failure the folder stays as it was.\n"
    "  --examples FOLDER  the folder of the example scenarios the reference links to (it must hold\n"
    "                     them); the links lead from DIR to there. Without it they lead to ../examples,\n"
    "                     the examples folder beside DIR, as in the repository and the release package.\n";

// The descriptor of one of tq_kWEAVE's modules, by identifier; null for any other.
const ModuleDescriptor* descriptorOf(const std::string& id) {
    for (const ModuleDescriptor* module : kModules)
        if (id == module->id) return module;
    return nullptr;
}

Inline code(const std::string& text) {
    if (text.empty()) return {Inline::Kind::emphasis, "(empty)", {}};
    return {Inline::Kind::code, text, {}};
}

Span text(const std::string& plain) { return {{Inline::Kind::text, plain, {}}}; }

std::string kindName(int32_t datatype) {
    switch (datatype) {
        case DT_REAL: return "float";
        case DT_FSAMPLE: return "audio";
        case DT_STRING: return "text";
        case DT_INTEGER: return "integer";
        case DT_BOOLEAN: return "boolean";
        case DT_LIST: return "list";
    }
    return datatypeName(datatype);
}

std::string directionText(const PinEntry& pin) {
    const std::string way = pin.direction == DR_IN ? "in" : pin.direction == DR_OUT ? "out" : directionName(pin.direction);
    return pin.isGuiPin() ? way + ", GUI" : way;
}

Span optionalCode(const std::optional<std::string>& value) { return value ? Span{code(*value)} : text("–"); }

// A module the tool has no reference table for: one row per pin, without meanings.
std::vector<PinDoc> plainRows(size_t pinCount) { return std::vector<PinDoc>(pinCount, PinDoc{1, "", ""}); }

// One table row per reference row: a run of alike pins is shown once, with its index range.
Table pinTable(const ModuleInfo& module, const std::vector<PinEntry>& pins, std::span<const PinDoc> rows) {
    const size_t described = describedPins(rows);
    if (described != pins.size())
        throw HostError("the reference table of " + module.id + " describes " + std::to_string(described) +
                        " pins; the library has " + std::to_string(pins.size()));
    Table table{{"Index", "Name", "Direction", "Datatype", "Default", "List items", "Meaning", "Unit and range"}, {}};
    size_t at = 0;
    for (const PinDoc& row : rows) {
        const PinEntry& first = pins[at];
        const PinEntry& last = pins[at + row.count - 1];
        for (size_t i = at; i < at + row.count; ++i)
            if (pins[i].direction != first.direction || pins[i].datatype != first.datatype ||
                pins[i].flags != first.flags || pins[i].listItems != first.listItems)
                throw HostError("the reference table of " + module.id + " describes pins " + std::to_string(at) +
                                " to " + std::to_string(at + row.count - 1) + " in one row, but they differ");
        const std::string index = row.count == 1 ? std::to_string(at)
                                                 : std::to_string(at) + "–" + std::to_string(at + row.count - 1);
        Span name{code(first.name)};
        if (first.name != last.name) name = {code(first.name), {Inline::Kind::text, " … ", {}}, code(last.name)};
        // Defaults shown once when the run shares one, else each in turn.
        Span defaults = optionalCode(first.defaultValue);
        for (size_t i = at + 1; i < at + row.count; ++i)
            if (pins[i].defaultValue != first.defaultValue) {
                defaults.clear();
                for (size_t k = at; k < at + row.count; ++k) {
                    if (k > at) defaults.push_back({Inline::Kind::text, ", ", {}});
                    const Span one = optionalCode(pins[k].defaultValue);
                    defaults.insert(defaults.end(), one.begin(), one.end());
                }
                break;
            }
        table.rows.push_back({text(index), name, text(directionText(first)), text(kindName(first.datatype)), defaults,
                              optionalCode(first.listItems), text(*row.meaning ? row.meaning : "–"),
                              text(*row.range ? row.range : "–")});
        at += static_cast<size_t>(row.count);
    }
    return table;
}

std::string picture(const Library& library, const ModuleInfo& module, const PictureDoc& doc) {
    std::vector<PinSetting> settings;
    for (const char* setting : doc.settings) settings.push_back(parseSetting(setting));
    if (doc.pin != nullptr) {
        SweepRequest request{module.id, doc.pin, doc.from, doc.to, doc.steps, settings, doc.curve};
        Plot plot = sweepPlot(runSweep(library, request));
        if (doc.xLabel != nullptr) plot.xLabel = doc.xLabel;
        if (doc.yLabel != nullptr) plot.yLabel = doc.yLabel;
        return svgPlot(plot);
    }
    RenderRequest request;
    request.module = module.id;
    request.seconds = doc.seconds;
    request.settings = settings;
    std::vector<ControlReport> reports;
    RenderSinks sinks;
    sinks.control = [&](const ControlReport& report) { reports.push_back(report); };
    runRender(library, request, sinks);
    // Control outputs over time: each report holds until the next one of its pin.
    Plot plot{module.name, "seconds", "value", {}, {}, true};
    std::vector<std::string> names;
    for (const ControlReport& report : reports)
        if (std::find(names.begin(), names.end(), report.pin) == names.end()) names.push_back(report.pin);
    for (const std::string& name : names) plot.series.push_back({name, {}});
    for (const ControlReport& report : reports) {
        plot.x.push_back(static_cast<double>(report.clock) / request.sampleRate);
        for (size_t s = 0; s < names.size(); ++s)
            plot.series[s].values.push_back(
                names[s] == report.pin ? report.value
                                       : (plot.series[s].values.empty() ? NAN : plot.series[s].values.back()));
    }
    plot.x.push_back(doc.seconds);
    for (PlotSeries& series : plot.series) series.values.push_back(series.values.empty() ? NAN : series.values.back());
    return svgPlot(plot);
}

// Which half a scenario creates: the DSP half of a module with DSP pins, else the GUI half.
Span halfToCreate(const ModuleInfo& module, const std::vector<PinEntry>& pins) {
    const bool dsp = std::any_of(pins.begin(), pins.end(), [](const PinEntry& pin) { return pin.isDspPin(); });
    if (dsp)
        return prose("In a scenario, create its DSP half, `dsp " + module.id +
                     "`: the module has DSP pins, which the audio engine feeds.");
    return prose("In a scenario, create its GUI half, `gui " + module.id +
                 "`: every pin is a GUI pin, served by the GUI half; the DSP half has no pins.");
}

ModuleSection moduleSection(const Library& library, const ModuleInfo& module, const std::string* unreadable,
                            const std::string& examples) {
    ModuleSection section;
    section.id = module.id;
    section.title = std::to_string(module.index) + " · " + module.id;
    section.identity = {{"Identifier", "Name", "About"}, {{{code(module.id)}, text(module.name), text(module.about)}}};
    const ModuleDescriptor* descriptor = descriptorOf(module.id);
    if (descriptor != nullptr) {
        section.paragraphs.push_back(prose(descriptor->doc.summary));
        for (const char* note : descriptor->doc.notes) section.paragraphs.push_back(prose(note));
    } else {
        section.paragraphs.push_back(text(
            "tqhost has no description of this module: what this section shows is the pack's own, without meanings."));
    }
    if (unreadable != nullptr) {
        const std::string why = "tqhost cannot read its pin table, which comes from its DSP half: " + *unreadable + ".";
        section.paragraphs.push_back({{Inline::Kind::emphasis, why, {}}});
        return section;
    }
    std::vector<PinEntry> pins;
    try {
        pins = library.pinTable(module.index);
    } catch (const HostError&) {
        section.paragraphs.push_back({{Inline::Kind::emphasis,
                                       "This module is not built into this library yet; its pin table and pictures "
                                       "appear here once it is.", {}}});
        return section;
    }
    section.paragraphs.push_back(halfToCreate(module, pins));
    if (descriptor == nullptr) {
        section.pins = pinTable(module, pins, plainRows(pins.size()));
        return section;
    }
    section.paragraphs.push_back({{Inline::Kind::text, "Example scenario: ", {}},
                                  {Inline::Kind::link, std::string("examples/") + descriptor->example,
                                   examples + "/" + descriptor->example},
                                  {Inline::Kind::text, ".", {}}});
    section.pins = pinTable(module, pins, descriptor->doc.pins);
    for (const PictureDoc& shown : descriptor->doc.pictures)
        section.pictures.push_back({shown.file, shown.caption, picture(library, module, shown)});
    return section;
}

Reference reference(const Library& library, const std::map<uint32_t, std::string>& unreadable,
                    const std::string& examples) {
    Reference result;
    result.title = std::filesystem::path(library.path()).stem().string() + " module reference";
    result.editorNote =
        "Written by tqhost doc; do not edit this folder by hand. The texts of the modules of tq_kWEAVE are the "
        "descriptors beside their sources, modules/*_descriptor.h: change those and run tqhost doc LIB --out docs/";
    Span origin = prose(
        "Written by `tqhost doc` from the library itself (catalogue and pin tables) and, for the modules of "
        "tq_kWEAVE, from the descriptor beside each module's source; the pictures are sweeps and renders made "
        "by our host. How to drive a module from a scenario: ");
    origin.push_back({Inline::Kind::link, "examples/scenarios.md", examples + "/scenarios.md"});
    origin.push_back({Inline::Kind::text, ".", {}});
    result.intro = {
        origin,
        prose("Direction and datatype are the module's own declaration. Pins marked GUI are served by the module's "
              "GUI half through the host (the host's user interface reads and writes them whatever their "
              "direction); the others are DSP pins, which the audio engine feeds. A GUI pin without a default starts "
              "unset: the host has written nothing to it (a DSP input without one starts at 0 or the empty text). "
              "One volt on a panel is a sample value of 0.1."),
    };
    const auto& modules = library.modules();
    if (std::any_of(modules.begin(), modules.end(), [](const ModuleInfo& m) { return descriptorOf(m.id) != nullptr; }))
        result.intro.push_back(prose(kOwnWritesDoc));
    result.contents.header = {"Index", "Identifier", "Name"};
    for (const ModuleInfo& module : library.modules()) {
        result.contents.rows.push_back(
            {text(std::to_string(module.index)), {{Inline::Kind::link, module.id, "#" + module.id}}, text(module.name)});
        const auto problem = unreadable.find(module.index);
        result.modules.push_back(
            moduleSection(library, module, problem == unreadable.end() ? nullptr : &problem->second, examples));
    }
    return result;
}

// A folder's absolute path, without a closing separator ("docs/" is "docs").
std::filesystem::path folderPath(const std::string& folder) {
    std::filesystem::path path = std::filesystem::absolute(folder).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

// A relative path as a link: parts joined by '/', any byte but letters,
// digits, '/' and -._~ written as %XX.
std::string linkPath(const std::filesystem::path& relative) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string link;
    for (const char c : relative.generic_string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/-._~", c) != nullptr) {
            link += c;
        } else {
            link += '%';
            link += kHex[byte >> 4];
            link += kHex[byte & 15];
        }
    }
    return link;
}

// The link from the reference's folder to the examples folder, which must hold
// every scenario the reference links to.
std::string examplesLink(const std::string& outFolder, const std::string& examplesFolder) {
    const std::filesystem::path examples = folderPath(examplesFolder);
    std::vector<std::string> linked = {"scenarios.md"};
    for (const ModuleDescriptor* module : kModules) linked.push_back(module->example);
    for (const std::string& name : linked)
        if (!std::filesystem::is_regular_file(examples / name))
            throw HostError("--examples " + examplesFolder + " holds no " + name);
    const std::filesystem::path relative = examples.lexically_relative(folderPath(outFolder));
    if (relative.empty())
        throw HostError("cannot link from " + outFolder + " to " + examplesFolder + ": no relative path leads there");
    return linkPath(relative);
}

}  // namespace

void writeReference(const std::string& folder, const std::map<std::string, std::string>& files) {
    writeOwnedFolder(folder, files, kReferenceMarker, "tqhost doc");
}

std::map<std::string, std::string> buildReference(const Library& library,
                                                  const std::map<uint32_t, std::string>& unreadable,
                                                  const std::string& examples) {
    const Reference content = reference(library, unreadable, examples);
    std::map<std::string, std::string> files;
    for (const ModuleSection& section : content.modules)
        for (const Picture& picture : section.pictures) files[picture.file] = picture.svg;
    files["modules.md"] = referenceMarkdown(content);
    files["modules.html"] = referenceHtml(content);
    return files;
}

namespace {

int doc(const Arguments& args, std::ostream& out, std::ostream&) {
    const std::vector<std::string>& words = args.words();
    if (words.size() != 1) throw UsageError("give one pack");
    const std::string folder = args.text("--out").value_or("");
    if (folder.empty()) throw UsageError("--out DIR is needed");
    if (folder == kStandardOutput) throw UsageError("--out: the reference is a folder of files; \"-\" (standard output) holds none");
    // A child makes each module's halves first: a pin table is read from a DSP
    // half, and one that takes the process down must not take the tool.
    const Probe probe = requireLoadable(words[0], true);
    std::map<uint32_t, std::string> unreadable;
    for (const ProbedModule& module : probe.modules)
        if (!module.dspProblem.empty()) unreadable[module.index] = module.dspProblem;
    const std::optional<std::string> examplesFolder = args.text("--examples");
    const std::string examples = examplesFolder ? examplesLink(folder, *examplesFolder) : kExamplesBeside;
    const Library library(words[0]);
    const std::map<std::string, std::string> files = buildReference(library, unreadable, examples);
    writeReference(folder, files);
    out << "doc: " << counted(files.size(), "file") << " written to " << folder << '\n';
    return 0;
}

const OptionSpec kOptions[] = {{"--out", OptionKind::value}, {"--examples", OptionKind::value}};

}  // namespace

const Verb kDocVerb{"doc", kUsage, kOptions, &doc, "doc LIB --out DIR\twrite the module reference"};

}  // namespace tqhost
