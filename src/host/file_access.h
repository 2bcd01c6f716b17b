// File access for the application layer, confined to the program's own
// directories and to the files the user picked in a dialog. Paths are made
// canonical first, so ".." and symbolic links cannot lead outside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "host/app_dirs.h"

namespace zorvik::host {

// Refused paths and failed operations; the message names the path.
ZORVIK_DEFINE_ERROR(FileAccessError, Error);

struct DirEntry {
    std::string name;
    bool isDirectory = false;
    bool isFile = false;
    bool isSymlink = false;
};

class FileAccess {
  public:
    // Everything below local data, data, config, cache and log is allowed.
    explicit FileAccess(const AppDirs& dirs);

    // A file picked in a dialog: that file alone, or (recursive) a picked folder
    // and everything below it.
    void allowPicked(const std::filesystem::path& path, bool recursive = false);

    // The canonical form of `path`, or FileAccessError when it is outside what is
    // allowed.
    std::filesystem::path checked(const std::filesystem::path& path) const;
    bool isAllowed(const std::filesystem::path& path) const;

    std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) const;
    std::string readText(const std::filesystem::path& path) const;
    // Whole-file writes go to a temporary file beside the target and are renamed
    // over it, so a reader never sees half a file.
    void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) const;
    void writeText(const std::filesystem::path& path, const std::string& text) const;

    bool exists(const std::filesystem::path& path) const;
    void createDir(const std::filesystem::path& path, bool recursive = true) const;
    std::vector<DirEntry> listDir(const std::filesystem::path& path) const;
    // A root directory itself is never removed.
    void remove(const std::filesystem::path& path, bool recursive = false) const;
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
    void copy(const std::filesystem::path& from, const std::filesystem::path& to) const;
    void truncate(const std::filesystem::path& path, std::uint64_t size = 0) const;

  private:
    struct Grant {
        std::filesystem::path path;  // canonical
        bool recursive;
    };

    void writeWhole(const std::filesystem::path& path, const char* data, std::size_t size) const;
    bool isRoot(const std::filesystem::path& canonical) const;
    bool allows(const std::filesystem::path& resolved) const;

    mutable std::mutex mutex_;
    std::vector<Grant> grants_;
    std::size_t rootCount_ = 0;  // the first grants are the program's directories
};

}  // namespace zorvik::host
