/*
 * Plays each scenario on a temporary Runner that ends with the call, and hands back its exit code;
 * passing a line vector instead of null selects record mode.
 */
#include "host/scenario/script.h"

#include "host/scenario/runner.h"

namespace tqhost {

int runScript(const Library& library, std::istream& script, const std::string& scriptName, std::ostream& out,
              std::ostream& err) {
    return scenario::Runner(library, scriptName, out, err, nullptr).run(script);
}

int recordScript(const Library& library, std::istream& script, const std::string& scriptName, std::ostream& out,
                 std::ostream& err, std::vector<std::string>& lines) {
    lines.clear();
    return scenario::Runner(library, scriptName, out, err, &lines).run(script);
}

}  // namespace tqhost
