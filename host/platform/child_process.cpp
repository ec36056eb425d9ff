// What starting the tool again as a child has in common on every platform.
#include "host/platform/platform.h"

namespace tqhost {

std::string toolExecutable() {
#ifdef _WIN32
    return executableDirectory() + "\\tqhost.exe";
#else
    return executableDirectory() + "/tqhost";
#endif
}

bool gainedMarkedLine(const std::string& out, size_t& scanned, std::string_view mark) {
    bool gained = false;
    for (size_t end; (end = out.find('\n', scanned)) != std::string::npos; scanned = end + 1)
        if (!mark.empty() && std::string_view(out).substr(scanned, end - scanned).starts_with(mark)) gained = true;
    return gained;
}

}  // namespace tqhost
