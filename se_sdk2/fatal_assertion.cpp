#include "se_sdk2/fatal_assertion.h"

#include <cstdio>
#include <cstdlib>

namespace tq {

void fatalAssertion(const char* condition, const char* source, int line) noexcept {
    std::fprintf(stderr, "%s(%d): fatal assertion failed: %s\n", source, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tq
