// The module reference as data, and its two renderings: docs/modules.md and
// docs/modules.html are written from the same Reference, so both always say
// the same thing.
#pragma once

#include <string>
#include <vector>

namespace tqhost {

// A run of text within a paragraph or a table cell; a '\n' in it is a line break.
struct Inline {
    enum class Kind { text, code, emphasis, link };
    Kind kind = Kind::text;
    std::string text;
    std::string target;  // link only
};
using Span = std::vector<Inline>;

// Plain text with `code spans` marked by backquotes, as the reference tables write their prose.
Span prose(const std::string& text);

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<Span>> rows;
};

struct Picture {
    std::string file;  // SVG file name beside modules.md
    std::string caption;
    std::string svg;
};

struct ModuleSection {
    std::string id;     // also the anchor the contents link to
    std::string title;  // "0 · tq_4Shaping"
    Table identity;     // identifier, name and about text
    std::vector<Span> paragraphs;
    Table pins;         // no rows when the library cannot give the pin table
    std::vector<Picture> pictures;
};

struct Reference {
    std::string title;
    std::string editorNote;  // for whoever edits the files, not the reader: a comment in both renderings
    std::vector<Span> intro;
    Table contents;  // one row per module, its identifier linking to the section
    std::vector<ModuleSection> modules;
};

std::string referenceMarkdown(const Reference& reference);
// One self-contained page: styles and pictures inline, nothing loaded from elsewhere.
std::string referenceHtml(const Reference& reference);

}  // namespace tqhost
