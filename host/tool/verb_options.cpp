#include "host/tool/verb_options.h"

#include <cstdio>
#include <fstream>
#include <limits>

#include "host/base/numbers.h"
#include "host/tool/verbs.h"

namespace tqhost {

VerbOptions::VerbOptions(const std::vector<std::string>& args, size_t positional)
    : m_args(args), m_at(positional + 1) {
    if (args.size() < positional + 1) throw UsageError("missing arguments");
    for (size_t i = 1; i <= positional; ++i)
        if (args[i].rfind("--", 0) == 0) throw UsageError("missing arguments before " + args[i]);
}

bool VerbOptions::nextOption(std::string& option) {
    if (m_at == m_args.size()) return false;
    m_option = m_args[m_at++];
    if (m_option.rfind("--", 0) != 0) throw UsageError("unexpected " + echoText(m_option));
    option = m_option;
    return true;
}

const std::string& VerbOptions::text() {
    if (m_at == m_args.size()) throw UsageError(m_option + " needs a value");
    return m_args[m_at++];
}

double VerbOptions::number() {
    const double limit = std::numeric_limits<double>::max();
    return readFinite(text(), m_option, -limit, limit);
}

long long VerbOptions::integer(long long min, long long max) { return readWhole(text(), m_option, min, max); }

void VerbOptions::unknown() const { throw UsageError("unknown option " + m_option); }

void writeTextFile(const std::string& path, const std::string& content) {
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (file && file.write(content.data(), static_cast<std::streamsize>(content.size())) && file.flush()) return;
    }
    std::remove(path.c_str());
    throw HostError("cannot write " + path);
}

}  // namespace tqhost
