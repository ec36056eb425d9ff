// tqhost: loads a module pack and lists it, shows pin tables or runs scenarios.
#include <iostream>

#include "host/base/output_file.h"
#include "host/tool/cli.h"

int main(int argc, char** argv) {
    tqhost::removeStagedFilesOnInterrupt();
    const int code = tqhost::runTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    return tqhost::exitAfterFlush(code, std::cout, std::cerr);
}
