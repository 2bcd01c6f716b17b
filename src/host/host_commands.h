// The host's named commands behind one JSON door: a command name and its named
// JSON arguments in, a JSON result or an error text out. The desktop program and
// `zorvik-cli host` both speak to the host through it.
#pragma once

#include <string>

#include "base/json.h"
#include "host/sql_bridge.h"

namespace zorvik::host {

class HostCommands {
public:
    explicit HostCommands(SqlBridge& bridge) : bridge_(bridge) {}

    // Throws zorvik::Error whose message is the command's error text.
    Json invoke(const std::string& command, const Json& args);

private:
    SqlBridge& bridge_;
};

}  // namespace zorvik::host
