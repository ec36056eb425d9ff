// The built pack, loaded once per test program by our host from the folder
// that holds the test executable.
#pragma once

#include <string>

#include "host/library.h"
#include "host/platform.h"

inline const tqhost::Library& pack() {
    static const tqhost::Library library(tqhost::executableDirectory() + "/" TQ_PACK_FILE);
    return library;
}

inline uint32_t moduleIndex(const char* id) { return pack().module(id).index; }
