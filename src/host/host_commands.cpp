/*
 * Turns a command name and a JSON argument object into a call on the SQL bridge or the open
 * helpers, and wraps the answer as JSON. Small helpers pull each argument out and throw
 * HostArgumentError, with a message that names the field and the command, so a bad call reports
 * that text. Every database command passes SqlCaller::HostCommand to the bridge. A name that
 * matches no branch ends in a "not found" error.
 */
#include "host/host_commands.h"

#include <fmt/format.h>

#include <cstdint>

#include "host/open_commands.h"

namespace zorvik::host {
namespace {

ZORVIK_DEFINE_ERROR(HostArgumentError, Error);

// A non-object args counts as missing every field. The returned reference points into args and is
// valid only as long as args is.
const Json& field(const std::string& command, const Json& args, const char* name) {
    if (!args.is_object() || !args.contains(name)) {
        throw HostArgumentError(fmt::format(
            "invalid args `{}` for command `{}`: missing field `{}`", name, command, name));
    }
    return args.at(name);
}

// Only a JSON string is accepted; a number or null under the right name is a type error and is
// never converted.
std::string stringField(const std::string& command, const Json& args, const char* name) {
    const Json& value = field(command, args, name);
    if (!value.is_string()) {
        throw HostArgumentError(fmt::format(
            "invalid args `{}` for command `{}`: invalid type, expected a string", name, command));
    }
    return value.get<std::string>();
}

// The values list is optional: a missing key or non-object args gives an empty list. An explicit
// null passes the type check and goes to sqlValuesFromJson as it is.
SqlValues valuesField(const std::string& command, const Json& args) {
    if (!args.is_object() || !args.contains("values")) {
        return {};
    }
    const Json& values = args.at("values");
    if (!values.is_array() && !values.is_null()) {
        throw HostArgumentError(fmt::format(
            "invalid args `values` for command `{}`: invalid type, expected a sequence", command));
    }
    // Bound as a REAL it would be stored rounded, as another number than the one sent.
    for (const Json& v : values) {
        // Example: 18446744073709551615 is unsigned and above INT64_MAX (9223372036854775807), so
        // it is refused, while 9223372036854775807 itself passes. Negative numbers are not
        // unsigned and skip this check.
        if (v.is_number_unsigned() &&
            v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            throw HostArgumentError(
                fmt::format("invalid args `values` for command `{}`: the integer {} is beyond "
                            "the 64-bit range of SQLite's integers",
                            command, v.dump()));
        }
    }
    return sqlValuesFromJson(values);
}

}  // namespace

// Names are compared exactly, one branch at a time, and each matching branch returns.
Json HostCommands::invoke(const std::string& command, const Json& args) {
    if (command == "load") {
        return bridge_.load(stringField(command, args, "db"));
    }
    if (command == "execute") {
        auto result =
            bridge_.execute(stringField(command, args, "db"), stringField(command, args, "query"),
                            valuesField(command, args), SqlCaller::HostCommand);
        // The answer is a two-element array, [rowsAffected, lastInsertId], not an object.
        return Json::array({result.rowsAffected, result.lastInsertId});
    }
    if (command == "select") {
        return resultSetToJson(bridge_.select(stringField(command, args, "db"),
                                              stringField(command, args, "query"),
                                              valuesField(command, args), SqlCaller::HostCommand));
    }
    if (command == "execute_batch") {
        const std::string db = stringField(command, args, "db");
        const Json& list = field(command, args, "statements");
        if (!list.is_array()) {
            throw HostArgumentError(
                "invalid args `statements` for command `execute_batch`: invalid type, expected a "
                "sequence");
        }
        std::vector<BatchStatement> statements;
        statements.reserve(list.size());
        // Each item is parsed as its own args object, so an item without "query" fails with the
        // same missing-field text. All items are parsed before the bridge is called, so a
        // malformed later item means no statement is sent.
        for (const auto& item : list) {
            statements.push_back(
                BatchStatement{stringField(command, item, "query"), valuesField(command, item)});
        }
        bridge_.executeBatch(db, statements, SqlCaller::HostCommand);
        return nullptr;
    }
    if (command == "close") {
        // If "db" is absent or null, the bridge closes without a name. A db that is present but
        // not a string throws from stringField. Both successful paths answer true.
        if (args.is_object() && args.contains("db") && !args.at("db").is_null()) {
            bridge_.close(stringField(command, args, "db"));
        } else {
            bridge_.close();
        }
        return true;
    }
    if (command == "open_external_url") {
        openExternalUrl(stringField(command, args, "url"));
        return nullptr;
    }
    if (command == "open_path") {
        openPath(stringField(command, args, "path"));
        return nullptr;
    }
    if (command == "open_logs_folder") {
        openLogsFolder();
        return nullptr;
    }
    throw HostArgumentError(fmt::format("command {} not found", command));
}

}  // namespace zorvik::host
