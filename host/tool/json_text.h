// JSON output of the verbs, written through nlohmann-json with the keys in
// the order they are given.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tqhost {

using Json = nlohmann::ordered_json;

// One line of JSON. Texts from a pack need not be UTF-8: a byte that is not
// becomes U+FFFD rather than an error.
inline std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tqhost
