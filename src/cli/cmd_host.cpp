// `zorvik-cli host`: a console for the host commands. One JSON line in
// ({"cmd": NAME, "args": {…}}), one JSON line out ({"ok": …} or {"error": TEXT}).
#include <iostream>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_context.h"
#include "host/host_commands.h"
#include "host/sql_bridge.h"

namespace zorvik::cli {
namespace {

// Deeper requests are refused while they are read: nothing the commands take nests
// anywhere near this, and a deep value would exhaust the stack when it is bound or printed.
constexpr int kMaxRequestDepth = 64;

ZORVIK_DEFINE_ERROR(RequestTooDeepError, Error);

Json parseRequest(const std::string& line) {
    return Json::parse(line, [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= kMaxRequestDepth) {
            throw RequestTooDeepError("invalid request: nested deeper than " +
                                      std::to_string(kMaxRequestDepth) + " levels");
        }
        return true;
    });
}

// Finds an integer literal beyond the 64-bit range. The parser reads one as a double, so
// the statement would get a rounded number instead of the one sent.
class WideIntegerFinder : public nlohmann::json_sax<Json> {
  public:
    std::optional<std::string> found;

    bool number_float(number_float_t, const string_t& text) override {
        if (text.find_first_of(".eE") == string_t::npos) {
            found = text;
            return false;
        }
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // A malformed line is the real parse's to report, with its own message.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

std::optional<std::string> wideInteger(const std::string& line) {
    WideIntegerFinder finder;
    Json::sax_parse(line, &finder);
    return finder.found;
}

Json handleLine(host::HostCommands& commands, const std::string& line) {
    if (auto wide = wideInteger(line)) {
        return Json{{"error", "invalid request: the integer " + *wide +
                                  " is beyond the 64-bit range of SQLite's integers"}};
    }
    Json request;
    try {
        request = parseRequest(line);
    } catch (const RequestTooDeepError& e) {
        return Json{{"error", e.what()}};
    } catch (const Json::exception& e) {
        // Also a number beyond the range of a double ("1e400"): one bad line, not the end.
        return Json{{"error", std::string("invalid request: ") + e.what()}};
    }
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        return Json{{"error", "invalid request: expected {\"cmd\": NAME, \"args\": {…}}"}};
    }
    const Json args = request.contains("args") ? request["args"] : Json::object();
    try {
        return Json{{"ok", commands.invoke(request["cmd"].get<std::string>(), args)}};
    } catch (const std::exception& e) {
        return Json{{"error", e.what()}};
    }
}

void addHostCommands(CLI::App& app, CliContext& ctx) {
    auto* host = app.add_subcommand(
        "host", "Host command console: JSON lines in, one JSON line out for each");
    host->callback([&ctx] {
        host::SqlBridge bridge(ctx.dirs.databaseDir());
        host::HostCommands commands(bridge);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) {
                continue;
            }
            Json answer;
            try {
                answer = handleLine(commands, line);
            } catch (const std::exception& e) {
                answer = Json{{"error", e.what()}};
            }
            std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
        }
    });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addHostCommands);

}  // namespace zorvik::cli
