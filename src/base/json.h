// JSON for the whole program. Key order is write order, because envelopes,
// manifests and stored settings are hashed and compared as written.
#pragma once

#include <nlohmann/json.hpp>

namespace zorvik {
using Json = nlohmann::ordered_json;
}
