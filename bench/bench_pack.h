// The built pack file next to the benchmark program, loaded once by our host.
#pragma once

#include "host/engine/library.h"
#include "host/platform/platform.h"

inline const tqhost::Library& pack() {
    static const tqhost::Library library(tqhost::executableDirectory() + "/" TQ_PACK_FILE);
    return library;
}
