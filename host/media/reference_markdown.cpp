// docs/modules.md from the reference: GitHub-flavoured Markdown with tables.
#include "host/media/reference_document.h"

namespace tqhost {
namespace {

// Text for a table cell: a pipe would end the cell, a line break the row, and
// outside code spans a '<' could open an HTML tag.
std::string cellText(const std::string& text, bool inCode) {
    std::string out;
    for (char c : text) {
        // The pipe is escaped inside code spans too, because GitHub's tables are split into cells
        // before code spans are read.
        if (c == '|') out += "\\|";
        else if (c == '\n') out += "<br>";
        else if (c == '<' && !inCode) out += "&lt;";
        else out += c;
    }
    return out;
}

std::string markdown(const Span& span, bool inCell) {
    std::string md;
    for (const Inline& piece : span) {
        // Outside a table the text goes in as it is, so Markdown characters in a paragraph keep
        // their effect.
        const std::string text = inCell ? cellText(piece.text, piece.kind == Inline::Kind::code) : piece.text;
        switch (piece.kind) {
            case Inline::Kind::text: md += text; break;
            case Inline::Kind::code: md += '`' + text + '`'; break;
            case Inline::Kind::emphasis: md += '*' + text + '*'; break;
            case Inline::Kind::link: md += '[' + text + "](" + piece.target + ')'; break;
        }
    }
    return md;
}

std::string markdown(const Table& table) {
    std::string md = "|";
    for (const std::string& title : table.header) md += ' ' + title + " |";
    md += "\n|";
    // GitHub reads the lines as a table only with this delimiter row, which needs as many columns
    // as the header: two titles give "|---|---|".
    for (size_t i = 0; i < table.header.size(); ++i) md += "---|";
    md += '\n';
    for (const auto& row : table.rows) {
        md += '|';
        for (const Span& cell : row) md += ' ' + markdown(cell, true) + " |";
        md += '\n';
    }
    return md;
}

}  // namespace

std::string referenceMarkdown(const Reference& reference) {
    std::string md = "<!-- " + reference.editorNote + " -->\n\n# " + reference.title + "\n\n";
    for (const Span& paragraph : reference.intro) md += markdown(paragraph, false) + "\n\n";
    md += markdown(reference.contents);
    for (const ModuleSection& section : reference.modules) {
        // The explicit anchor lets links use the module's id, whatever anchor the heading's text
        // would yield.
        md += "\n<a id=\"" + section.id + "\"></a>\n\n## " + section.title + "\n\n" + markdown(section.identity);
        // The table before ends with one line break; this second one makes the blank line without
        // which the paragraph would be read as another table row.
        for (const Span& paragraph : section.paragraphs) md += '\n' + markdown(paragraph, false) + '\n';
        if (!section.pins.rows.empty()) md += '\n' + markdown(section.pins);
        for (const Picture& picture : section.pictures)
            md += "\n![" + picture.caption + "](" + picture.file + ")\n\n*" + picture.caption + "*\n";
    }
    return md;
}

}  // namespace tqhost
