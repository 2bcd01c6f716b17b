/*
 * Works out the program's per-user folders. They are either all placed under one root given by
 * --home or ZORVIK_HOME, or taken from the XDG variables and $HOME with the application id
 * appended. One process-wide result is kept behind a mutex; processAppDirs fills it on first use
 * unless setProcessAppDirs has already set it.
 */
#include "host/app_dirs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "base/build_info.h"
#include "base/error.h"

namespace zorvik::host {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> envPath(const char* name) {
    const char* value = std::getenv(name);
    // An unset or empty variable counts as absent, so the caller's fallback applies.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    fs::path p(value);
    // The XDG rules ignore relative values.
    if (!p.is_absolute()) {
        return std::nullopt;
    }
    return p;
}

// The user's download folder as the desktop names it: XDG_DOWNLOAD_DIR, else its line in
// user-dirs.dirs ("$HOME/Downloads" style), else ~/Downloads.
fs::path downloadsDir(const fs::path& userHome, const fs::path& configHome) {
    if (auto p = envPath("XDG_DOWNLOAD_DIR")) {
        return *p;
    }
    std::ifstream in(configHome / "user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_DOWNLOAD_DIR=";
        // The first matching line whose value resolves to an absolute path other than the home
        // folder wins; any other line is skipped.
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            // "$HOME" is five characters long, so with home /home/u the value "$HOME/Downloads"
            // becomes "/home/u/Downloads".
            value = userHome.string() + value.substr(5);
        }
        fs::path p(value);
        if (p.is_absolute() && p != userHome) {
            return p;
        }
    }
    return userHome / "Downloads";
}

fs::path absoluteOf(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    return ec ? p : abs.lexically_normal();
}

}  // namespace

AppDirs resolveAppDirs(const std::optional<fs::path>& home) {
    // Checked before ZORVIK_HOME is read, so an empty --home throws instead of falling through to
    // the environment.
    if (home && home->empty()) {
        throw Error(
            "Папка --home не указана (пустой путь). Укажите папку для данных zorvik или "
            "уберите --home.");
    }
    std::optional<fs::path> root = home;
    if (!root) {
        if (const char* env = std::getenv("ZORVIK_HOME"); env != nullptr && *env != '\0') {
            root = fs::path(env);
        }
    }
    AppDirs dirs;
    if (root) {
        // A relative root is made absolute against the current directory, and the path is kept as
        // given if that fails. With root /srv/z, the database folder becomes /srv/z/data/database.
        fs::path r = absoluteOf(*root);
        dirs.localData = r / "data";
        dirs.data = r / "data";
        dirs.config = r / "config";
        dirs.cache = r / "cache";
        dirs.log = r / "logs";
        dirs.runtime = r / "run";
        dirs.downloads = r / "downloads";
        return dirs;
    }

    auto userHome = envPath("HOME");
    // Each folder takes its XDG variable when that is absolute, else $HOME joined with the
    // fallback. With neither set, it throws.
    auto base = [&](const char* var, const char* fallback) -> fs::path {
        if (auto p = envPath(var)) {
            return *p;
        }
        if (!userHome) {
            throw Error("No App local data dir was found!");
        }
        return *userHome / fallback;
    };
    const std::string id = build::kAppId;
    dirs.localData = base("XDG_DATA_HOME", ".local/share") / id;
    dirs.data = dirs.localData;
    dirs.config = base("XDG_CONFIG_HOME", ".config") / id;
    dirs.cache = base("XDG_CACHE_HOME", ".cache") / id;
    dirs.log = base("XDG_STATE_HOME", ".local/state") / id / "logs";
    dirs.downloads =
        downloadsDir(userHome.value_or(fs::path("/")), base("XDG_CONFIG_HOME", ".config"));
    if (auto rt = envPath("XDG_RUNTIME_DIR")) {
        dirs.runtime = *rt / id;
    } else {
        // No runtime directory on a headless machine: a per-user folder in the cache.
        dirs.runtime = dirs.cache / "run";
    }
    return dirs;
}

namespace {
std::mutex gDirsMutex;
std::optional<AppDirs> gDirs;
}  // namespace

void setProcessAppDirs(AppDirs dirs) {
    std::lock_guard lock(gDirsMutex);
    gDirs = std::move(dirs);
}

const AppDirs& processAppDirs() {
    std::lock_guard lock(gDirsMutex);
    if (!gDirs) {
        // The first call made without setProcessAppDirs resolves from the environment alone and
        // may throw. The reference returned points into the stored global.
        gDirs = resolveAppDirs();
    }
    return *gDirs;
}

}  // namespace zorvik::host
