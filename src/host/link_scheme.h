// Per-user registration of the zorvik:// link scheme on Linux desktops: a hidden
// desktop entry that handles x-scheme-handler/zorvik, made the default through
// xdg-mime. Renewed at every start so that it follows the executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "host/app_dirs.h"

namespace zorvik::host {

ZORVIK_DEFINE_ERROR(LinkSchemeError, Error);

inline constexpr const char* kSchemeMimeType = "x-scheme-handler/zorvik";

struct LinkSchemeTarget {
    std::filesystem::path applicationsDir;  // where the desktop entry goes
    // Environment for xdg-mime; with a rooted home it points XDG_CONFIG_HOME and
    // XDG_DATA_HOME into that home, so the real user's defaults are left alone.
    std::vector<std::pair<std::string, std::string>> env;
};

// $XDG_DATA_HOME/applications (or ~/.local/share/applications); with a rooted
// home (ZORVIK_HOME / --home) the home's data folder instead.
LinkSchemeTarget linkSchemeTarget(const AppDirs& dirs, bool rootedHome);

// "app.zorvik.ledger-url-handler.desktop"
std::string linkSchemeDesktopFileName();

// The entry's text for `executable` (an absolute path).
std::string linkSchemeDesktopEntry(const std::filesystem::path& executable);

// Writes the entry and, when `xdgMime` is found, makes it the default handler.
// Throws LinkSchemeError; the caller logs "[zorvik] deep_link.register failed: …".
// Returns the entry's path.
std::filesystem::path registerLinkScheme(const std::filesystem::path& executable,
                                         const LinkSchemeTarget& target,
                                         const std::string& xdgMime = "xdg-mime");

}  // namespace zorvik::host
