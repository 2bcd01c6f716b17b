/*
 * Builds and installs a per-user desktop entry for the link scheme. linkSchemeTarget chooses the
 * applications directory and the environment that xdg-mime will see. linkSchemeDesktopEntry
 * renders the entry text, quoting the executable for its Exec key. registerLinkScheme writes that
 * text through a temporary file and a rename, then runs xdg-mime to make the entry the default
 * handler. Every failure is reported as LinkSchemeError.
 */
#include "host/link_scheme.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/build_info.h"
#include "host/spawn.h"

namespace zorvik::host {
namespace fs = std::filesystem;

namespace {

// Quoting of one Exec argument as desktop entries define it: inside double
// quotes, `"`, `` ` ``, `$` and `\` are escaped with a backslash; then the value
// itself escapes each backslash once more, and `%` is doubled so that it is no
// field code.
std::string execArgument(const std::string& arg) {
    // Example: /opt/a$b becomes "/opt/a\$b" after the first pass. The second pass doubles that
    // backslash, giving "/opt/a\\$b". A % anywhere in the path becomes %%.
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

std::optional<fs::path> envDir(const char* name) {
    const char* value = std::getenv(name);
    // Empty or relative values count as unset, so the caller falls back from XDG_DATA_HOME to HOME
    // instead of writing relative to the working directory.
    if (value == nullptr || *value == '\0' || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

void writeFileAtomically(const fs::path& path, const std::string& text) {
    fs::path temp = path;
    // The process id in the suffix keeps two processes from sharing one temporary file. Because
    // the file sits in the target's directory, the rename replaces the target in one step.
    temp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw LinkSchemeError("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write is retried. A partial write continues from the count already
        // written.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // errno is saved first because close and unlink may overwrite it.
            std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            throw LinkSchemeError("cannot write " + path.string() + ": " + error);
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string error = std::strerror(errno);
        ::unlink(temp.c_str());
        throw LinkSchemeError("cannot write " + path.string() + ": " + error);
    }
}

}  // namespace

LinkSchemeTarget linkSchemeTarget(const AppDirs& dirs, bool rootedHome) {
    LinkSchemeTarget target;
    // A rooted home sends both the entry and xdg-mime's config and data into that home. Otherwise
    // env stays empty and xdg-mime inherits the process environment.
    if (rootedHome) {
        target.applicationsDir = dirs.data / "applications";
        target.env = {{"XDG_DATA_HOME", dirs.data.string()},
                      {"XDG_CONFIG_HOME", dirs.config.string()}};
        return target;
    }
    if (auto dataHome = envDir("XDG_DATA_HOME")) {
        target.applicationsDir = *dataHome / "applications";
    } else if (auto home = envDir("HOME")) {
        target.applicationsDir = *home / ".local/share/applications";
    } else {
        throw LinkSchemeError("no home directory to register the link scheme in");
    }
    return target;
}

std::string linkSchemeDesktopFileName() {
    return std::string(build::kAppId) + "-url-handler.desktop";
}

std::string linkSchemeDesktopEntry(const fs::path& executable) {
    std::string exe = executable.string();
    // A line break would end the Exec line, and the rest of the path would be read as further keys
    // of the entry.
    if (exe.find_first_of("\n\r") != std::string::npos) {
        throw LinkSchemeError("executable path holds a line break: cannot register it");
    }
    return std::string("[Desktop Entry]\n") +
           "Type=Application\n"
           "Name=" +
           build::kProductName + "\n" + "Exec=" + execArgument(exe) + " %u\n" +
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" +
           kSchemeMimeType + ";\n";
}

fs::path registerLinkScheme(const fs::path& executable, const LinkSchemeTarget& target,
                            const std::string& xdgMime) {
    // This is checked before anything is created or written.
    if (!executable.is_absolute()) {
        throw LinkSchemeError("executable path is not absolute: " + executable.string());
    }
    std::string entry = linkSchemeDesktopEntry(executable);
    std::error_code ec;
    fs::create_directories(target.applicationsDir, ec);
    if (ec) {
        throw LinkSchemeError("cannot create " + target.applicationsDir.string() + ": " +
                              ec.message());
    }
    fs::path file = target.applicationsDir / linkSchemeDesktopFileName();
    writeFileAtomically(file, entry);

    // Without xdg-mime the entry alone still serves desktops that read it.
    auto program = findExecutable(xdgMime);
    if (!program) {
        return file;
    }
    SpawnOptions options;
    options.env = target.env;
    WaitResult result =
        spawnAndWait(*program, {"default", linkSchemeDesktopFileName(), kSchemeMimeType}, options);
    if (result.spawnError) {
        throw LinkSchemeError("xdg-mime could not be started: " + *result.spawnError);
    }
    // A start failure and a non-zero exit are reported separately. Success returns the same path
    // as the no-xdg-mime case.
    if (result.exitCode != 0) {
        throw LinkSchemeError("xdg-mime exited with status " + std::to_string(result.exitCode));
    }
    return file;
}

}  // namespace zorvik::host
