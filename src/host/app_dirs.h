// Per-user directories of the program. XDG locations under the application
// identifier, or all rooted in one folder when ZORVIK_HOME / --home is given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorvik::host {

struct AppDirs {
    std::filesystem::path localData;  // database, attachments, snapshots
    std::filesystem::path data;
    std::filesystem::path config;  // small key/value files (device id, view preferences)
    std::filesystem::path cache;
    std::filesystem::path log;        // zorvik.log
    std::filesystem::path runtime;    // sockets; never relied on to exist beforehand
    std::filesystem::path downloads;  // where exports and reports are saved

    std::filesystem::path databaseDir() const { return localData / "database"; }
};

// `home` wins over ZORVIK_HOME, which wins over the XDG variables and $HOME.
// Throws zorvik::Error("No App local data dir was found!") when nothing can be resolved,
// and refuses an empty `home` (an empty --home must not fall back to the real folders).
AppDirs resolveAppDirs(const std::optional<std::filesystem::path>& home = std::nullopt);

// The resolution every program of this process uses; set once at start-up.
void setProcessAppDirs(AppDirs dirs);
const AppDirs& processAppDirs();

}  // namespace zorvik::host
