/*
 * Checks what is to be opened and hands it to the opener program as one argument through
 * spawnDetached. Every failure becomes a HostCommandError: a bad URL, a missing path, a log folder
 * that cannot be resolved or created, or a failed spawn. openPath and openLogsFolder both end in
 * startExplorer, while openExternalUrl spawns the opener directly.
 */
#include "host/open_commands.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "host/app_dirs.h"
#include "host/spawn.h"
#include "host/url.h"

namespace zorvik::host {
namespace fs = std::filesystem;

namespace {

// Shared by openPath and openLogsFolder; the path reaches the handler as its only argument.
void startExplorer(const fs::path& path) {
    if (auto error = spawnDetached(openerProgram(), {path.string()})) {
        throw HostCommandError("explorer spawn failed: " + *error);
    }
}

}  // namespace

std::string openerProgram() {
    // An empty ZORVIK_OPENER counts as unset, so xdg-open is used.
    const char* custom = std::getenv("ZORVIK_OPENER");
    return (custom != nullptr && *custom != '\0') ? custom : "xdg-open";
}

void openExternalUrl(const std::string& url) {
    Url parsed;
    try {
        parsed = parseUrl(url);
    } catch (const UrlParseError& e) {
        throw HostCommandError(std::string("invalid url: ") + e.what());
    }
    if (parsed.scheme != "http" && parsed.scheme != "https") {
        throw HostCommandError("scheme `" + parsed.scheme + "` is not allowed");
    }
    if (auto error = spawnDetached(openerProgram(), {parsed.toString()})) {
        throw HostCommandError("start spawn failed: " + *error);
    }
}

void openPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        throw HostCommandError("path does not exist: " + path);
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // If the current directory cannot be resolved, the fallback prefixes "./", so a relative "-x"
    // becomes "./-x" and still cannot read as an option.
    startExplorer(ec ? fs::path(".") / path : absolute);
}

void openLogsFolder() {
    fs::path dir;
    try {
        dir = processAppDirs().log;
    } catch (const std::exception& e) {
        throw HostCommandError(std::string("failed to resolve log dir: ") + e.what());
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        throw HostCommandError("failed to create log dir: " + ec.message());
    }
    startExplorer(dir);
}

}  // namespace zorvik::host
