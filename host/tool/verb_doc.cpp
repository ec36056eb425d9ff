// tqhost doc LIB --out DIR: the module reference, docs/modules.md and its pictures.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>

#include "host/tool/verb_options.h"
#include "host/tool/reference.h"
#include "host/tool/render.h"
#include "host/tool/sweep.h"
#include "host/tool/verbs.h"
#include "modules/module_docs.h"

namespace tqhost {

const char* const kDocUsage =
    "usage: tqhost doc LIB --out DIR\n"
    "  Writes the module reference, DIR/modules.md and its SVG pictures, from the library's\n"
    "  catalogue and pin tables and the reference table beside each module's source.\n";

namespace {

const ModuleDoc* docOf(const std::string& id) {
    for (const ModuleDoc* doc : kModuleDocs)
        if (id == doc->id) return doc;
    return nullptr;
}

// Text for a table cell: a pipe would end the cell, a line break the row, and
// outside code spans a '<' could open an HTML tag.
std::string cell(const std::string& text, bool inCode = false) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += "<br>";
        else if (c == '<' && !inCode) out += "&lt;";
        else out += c;
    }
    return out;
}

std::string code(const std::string& text) {
    if (text.empty()) return "*(empty)*";
    std::string quoted(1, '`');
    quoted += cell(text, true);
    return quoted += '`';
}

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

std::string directionText(const PinInfo& pin) {
    const std::string way = pin.direction == DR_IN ? "in" : pin.direction == DR_OUT ? "out" : directionName(pin.direction);
    return pin.isGuiPin() ? way + ", GUI" : way;
}

// One table row per reference row: a run of alike pins is shown once, with its index range.
std::string pinTable(const ModuleInfo& module, const std::vector<PinInfo>& pins, const ModuleDoc& doc) {
    size_t described = 0;
    for (const PinDoc& row : doc.pins) described += static_cast<size_t>(row.count);
    if (described != pins.size())
        throw HostError("the reference table of " + module.id + " describes " + std::to_string(described) +
                        " pins; the library has " + std::to_string(pins.size()));
    std::string md = "| Index | Name | Direction | Datatype | Default | List items | Meaning | Unit and range |\n"
                     "|---|---|---|---|---|---|---|---|\n";
    size_t at = 0;
    for (const PinDoc& row : doc.pins) {
        const PinInfo& first = pins[at];
        const PinInfo& last = pins[at + row.count - 1];
        for (size_t i = at; i < at + row.count; ++i)
            if (pins[i].direction != first.direction || pins[i].datatype != first.datatype ||
                pins[i].flags != first.flags || pins[i].listItems != first.listItems)
                throw HostError("the reference table of " + module.id + " describes pins " + std::to_string(at) +
                                " to " + std::to_string(at + row.count - 1) + " in one row, but they differ");
        const std::string index = row.count == 1 ? std::to_string(at)
                                                 : std::to_string(at) + "–" + std::to_string(at + row.count - 1);
        const std::string name = first.name == last.name ? code(first.name) : code(first.name) + " … " + code(last.name);
        // Defaults shown once when the run shares one, else each in turn.
        std::string defaults = first.defaultValue ? code(*first.defaultValue) : "–";
        for (size_t i = at + 1; i < at + row.count; ++i)
            if (pins[i].defaultValue != first.defaultValue) {
                defaults.clear();
                for (size_t k = at; k < at + row.count; ++k)
                    defaults += (k > at ? ", " : "") + (pins[k].defaultValue ? code(*pins[k].defaultValue) : "–");
                break;
            }
        md += "| " + index + " | " + name + " | " + directionText(first) + " | " + kindName(first.datatype) + " | " +
              defaults + " | " +
              (first.listItems ? code(*first.listItems) : "–") + " | " + cell(row.meaning) + " | " +
              (*row.range ? cell(row.range) : "–") + " |\n";
        at += static_cast<size_t>(row.count);
    }
    return md;
}

std::string picture(const Library& library, const ModuleInfo& module, const PictureDoc& doc) {
    std::vector<PinSetting> settings;
    for (const char* setting : doc.settings) settings.push_back(parseSetting(setting));
    if (doc.pin != nullptr) {
        SweepRequest request{module.id, doc.pin, doc.from, doc.to, doc.steps, settings, doc.curve};
        return svgPlot(sweepPlot(runSweep(library, request)));
    }
    RenderRequest request;
    request.module = module.id;
    request.seconds = doc.seconds;
    request.settings = settings;
    const RenderResult result = runRender(library, request, nullptr);
    // Control outputs over time: each report holds until the next one of its pin.
    Plot plot{module.name, "seconds", "value", {}, {}, true};
    std::vector<std::string> names;
    for (const ControlReport& report : result.control)
        if (std::find(names.begin(), names.end(), report.pin) == names.end()) names.push_back(report.pin);
    for (const std::string& name : names) plot.series.push_back({name, {}});
    for (const ControlReport& report : result.control) {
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

}  // namespace

std::map<std::string, std::string> buildReference(const Library& library) {
    std::map<std::string, std::string> files;
    std::string md =
        "# tq_kWEAVE module reference\n\n"
        "Written by `tqhost doc` from the library itself (catalogue and pin tables) and from the reference table "
        "beside each module's source (`modules/*_doc.h`); the pictures are sweeps and renders made by our host. "
        "Do not edit this folder by hand: change the tables and run `tqhost doc LIB --out docs/`.\n\n"
        "Direction and datatype are the module's own declaration. Pins marked GUI are served by the module's GUI "
        "half through the host (the host's user interface reads and writes them whatever their direction); the "
        "others are DSP pins, which the audio engine feeds. One volt on a panel is a sample value of 0.1.\n\n"
        "| Index | Identifier | Name |\n|---|---|---|\n";
    for (const ModuleInfo& module : library.modules())
        md += "| " + std::to_string(module.index) + " | [" + module.id + "](#" + module.id + ") | " + module.name +
              " |\n";
    for (const ModuleInfo& module : library.modules()) {
        const ModuleDoc* doc = docOf(module.id);
        if (doc == nullptr) throw HostError("no reference table for " + module.id + " (modules/module_docs.h)");
        md += "\n<a id=\"" + module.id + "\"></a>\n\n## " + std::to_string(module.index) + " · " + module.id + "\n\n";
        md += "| Identifier | Name | About |\n|---|---|---|\n| `" + module.id + "` | " + cell(module.name) + " | " +
              cell(module.about) + " |\n\n";
        md += std::string(doc->summary) + "\n\n";
        std::vector<PinInfo> pins;
        try {
            pins = library.pinTable(module.index);
        } catch (const HostError&) {
            md += "*This module is not built into this library yet; its pin table and pictures appear here once "
                  "it is.*\n";
            continue;
        }
        md += pinTable(module, pins, *doc);
        for (const PictureDoc& shown : doc->pictures) {
            files[shown.file] = picture(library, module, shown);
            md += "\n![" + std::string(shown.caption) + "](" + shown.file + ")\n\n*" + shown.caption + "*\n";
        }
    }
    files["modules.md"] = md;
    return files;
}

int docVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    VerbOptions words(args, 1);
    std::string folder;
    for (std::string option; words.nextOption(option);) {
        if (option == "--out") folder = words.text();
        else words.unknown();
    }
    if (folder.empty()) throw UsageError("--out DIR is needed");
    requireLoadable(words[0]);
    const Library library(words[0]);
    const std::map<std::string, std::string> files = buildReference(library);
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) throw HostError("cannot create " + folder + ": " + failure.message());
    for (const auto& [name, content] : files) writeTextFile((std::filesystem::path(folder) / name).string(), content);
    out << "doc: " << files.size() << " files written to " << folder << '\n';
    return 0;
}

}  // namespace tqhost
