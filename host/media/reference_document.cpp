// The module reference as data: the prose of the reference tables read into spans.
#include "host/media/reference_document.h"

namespace tqhost {

Span prose(const std::string& text) {
    Span span;
    bool inCode = false;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '`') continue;
        if (at > start) span.push_back({inCode ? Inline::Kind::code : Inline::Kind::text, text.substr(start, at - start), {}});
        inCode = !inCode;
        start = at + 1;
    }
    return span;
}

}  // namespace tqhost
