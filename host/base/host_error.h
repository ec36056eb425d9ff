// The one exception of the host.
#pragma once

#include <stdexcept>

namespace tqhost {

// Everything the host refuses to do (a file that does not load, an unknown
// pin, a call out of order) is reported with this exception. Module faults
// that the host survives are collected as error texts instead (see errors()).
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tqhost
