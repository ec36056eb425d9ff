// One module as everything around it knows it: its row of the pack's
// catalogue, its reference text and example for `tqhost doc`, and what the
// tests expect of it beyond its pin table. Each module keeps its descriptor in
// `*_descriptor.h` beside its source; modules/module_list.h lists them in
// catalogue order.
//
// The pack compiles these headers too, but reads them only at compile time:
// the catalogue copies its rows' strings, and each module's source holds its
// pin table to the descriptor's pin rows. No code of the pack refers to a
// descriptor at run time, so the reference text stays out of the library (a
// test reads the built file to prove it).
#pragma once

#include <cstdint>

#include "modules/module_doc.h"

// The maker's address as the about texts show it: https://HOST/SE, or the bare
// host. The build gives every target the same TQ_MAKER_HOST.
#ifndef TQ_MAKER_HOST
#error "TQ_MAKER_HOST is not defined: the build defines it for every target"
#endif
#define TQ_MAKER_FULL "https://" TQ_MAKER_HOST "/SE"
#define TQ_MAKER_SHORT TQ_MAKER_HOST

struct ModuleDescriptor {
    // The catalogue row, as getModuleProperties reports it.
    const char* name;
    const char* id;
    const char* about;
    // What its GUI half answers GM_TICK: 1 where the module overrides onTick
    // (which then always returns true), 0 where the base's answer stands.
    int32_t guiTickAnswer;
    const char* example;  // its example scenario, a file of examples/
    ModuleDoc doc;
};
