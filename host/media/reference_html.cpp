// docs/modules.html from the reference: one page that a browser shows without
// any other file — the styles in the head, each picture an SVG data address.
#include <cstdint>

#include "host/media/reference_document.h"
#include "host/media/svg_plot.h"

namespace tqhost {
namespace {

// Text for the page; a line break of the text is one on the page too.
std::string escaped(const std::string& text) {
    std::string out;
    // The line break is handled here because xmlEscaped passes it through. The other characters go
    // one at a time, which leaves the bytes of a UTF-8 character unchanged and in order.
    for (char c : text) out += c == '\n' ? std::string("<br>") : xmlEscaped(std::string(1, c));
    return out;
}

// Three bytes form a 24-bit group, written as four digits of six bits each. The single byte "M"
// (0x4D) gives the group 0x4D0000, digits 19 and 16, so "TQ==". Empty input gives empty text.
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        // The cast to an unsigned byte comes before the shift: where char is signed, a byte from
        // 0x80 up would otherwise spread its sign bits over the group.
        uint32_t group = static_cast<uint8_t>(bytes[at]) << 16;
        if (at + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[at + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        // A short last group is filled up with '=', so the length stays a multiple of four.
        out += at + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        out += at + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

// The text is escaped before the tags go round it, so markup characters in the prose show as
// written.
std::string html(const Span& span) {
    std::string out;
    for (const Inline& piece : span) {
        switch (piece.kind) {
            case Inline::Kind::text: out += escaped(piece.text); break;
            case Inline::Kind::code: out += "<code>" + escaped(piece.text) + "</code>"; break;
            case Inline::Kind::emphasis: out += "<em>" + escaped(piece.text) + "</em>"; break;
            case Inline::Kind::link:
                out += "<a href=\"" + escaped(piece.target) + "\">" + escaped(piece.text) + "</a>";
                break;
        }
    }
    return out;
}

// Each table in a box of the page's width that scrolls sideways when the
// table is wider, so a narrow window cuts off no column.
std::string html(const Table& table) {
    std::string out = "<div class=\"table\"><table>\n<thead><tr>";
    for (const std::string& title : table.header) out += "<th>" + escaped(title) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const auto& row : table.rows) {
        out += "<tr>";
        // Cells are spans and may hold code or links; the header titles above are plain strings
        // and are only escaped.
        for (const Span& cell : row) out += "<td>" + html(cell) + "</td>";
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table></div>\n";
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:70em;margin:2em auto;padding:0 1em;line-height:1.4;color:#222}"
    "div.table{overflow-x:auto;max-width:100%;margin:1em 0}table{border-collapse:collapse}"
    "th,td{border:1px solid #bbb;padding:.25em .5em;vertical-align:top;text-align:left}"
    "th{background:#eee}code{background:#f3f3f3;padding:0 .2em}"
    "section{border-top:2px solid #888;margin-top:2em}figure{margin:1em 0}figure img{max-width:100%}"
    "figcaption{font-style:italic}";

}  // namespace

std::string referenceHtml(const Reference& reference) {
    // The editor's note goes in unescaped, since entities mean nothing inside a comment; it must
    // not hold "-->", which would end the comment early.
    std::string out = "<!DOCTYPE html>\n<!-- " + reference.editorNote +
                      " -->\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      escaped(reference.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" +
                      escaped(reference.title) + "</h1>\n";
    for (const Span& paragraph : reference.intro) out += "<p>" + html(paragraph) + "</p>\n";
    out += "<nav id=\"contents\">\n<h2>Contents</h2>\n" + html(reference.contents) + "</nav>\n";
    for (const ModuleSection& section : reference.modules) {
        // The id is the anchor that the links in the contents table jump to, so their targets must
        // name the same id.
        out += "<section id=\"" + escaped(section.id) + "\">\n<h2>" + escaped(section.title) + "</h2>\n" +
               html(section.identity);
        for (const Span& paragraph : section.paragraphs) out += "<p>" + html(paragraph) + "</p>\n";
        // Without rows the whole pin table is left out, its header too.
        if (!section.pins.rows.empty()) out += html(section.pins);
        // The base64 digits, '+', '/' and '=' need no escaping inside the quoted src. The
        // picture's file name is kept only in data-file; the browser loads nothing by it.
        for (const Picture& picture : section.pictures)
            out += "<figure><img src=\"data:image/svg+xml;base64," + base64(picture.svg) + "\" alt=\"" +
                   escaped(picture.caption) + "\" data-file=\"" + escaped(picture.file) + "\"><figcaption>" +
                   escaped(picture.caption) + "</figcaption></figure>\n";
        out += "</section>\n";
    }
    return out + "</body>\n</html>\n";
}

}  // namespace tqhost
