/*
 * Checks file operations against a list of grants: the program's own folders from AppDirs, then
 * paths the user picked. Each operation resolves its path, asks allows whether a grant covers it,
 * and only then touches the disk; remove and rename resolve only the folders above the entry.
 * Writes go to a temporary sibling that is synced and renamed over the target. A mutex guards the
 * grant list, which allowPicked may extend while other threads check.
 */
#include "host/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace zorvik::host {
namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) {
    return '"' + p.string() + '"';
}

// Lexically clean, without a trailing separator.
fs::path tidy(const fs::path& p) {
    // "/a/b/" normalises with an empty file name, so the parent step makes it "/a/b"; "/" has no
    // relative part and is kept.
    fs::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) {
        n = n.parent_path();
    }
    return n;
}

fs::path canonicalOf(const fs::path& p) {
    if (!p.is_absolute()) {
        throw FileAccessError("path must be absolute: " + quoted(p));
    }
    std::error_code ec;
    // weakly_canonical resolves the leading part that exists and appends the rest, so a file not
    // created yet, such as a write target, still gets a resolved path.
    fs::path c = fs::weakly_canonical(p, ec);
    if (ec) {
        throw FileAccessError("cannot resolve path " + quoted(p) + ": " + ec.message());
    }
    return tidy(c);
}

// The path of the directory entry itself: the folders above it are resolved,
// its own name is not, so removing or renaming a symbolic link acts on the link
// and never on what it points to.
fs::path entryOf(const fs::path& p) {
    fs::path n = tidy(p);
    if (!n.is_absolute()) {
        throw FileAccessError("path must be absolute: " + quoted(p));
    }
    // The filesystem root, "." and ".." have no entry name of their own, so they are resolved
    // whole.
    if (!n.has_filename() || n.filename() == "." || n.filename() == "..") {
        return canonicalOf(n);
    }
    return canonicalOf(n.parent_path()) / n.filename();
}

bool isWithin(const fs::path& path, const fs::path& root) {
    // Compares whole components. With root /a/b, both /a/b/c and /a/b pass, while /a/bc and /a do
    // not; /a fails because the path ends before the root does.
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

FileAccess::FileAccess(const AppDirs& dirs) {
    // Only these five folders are granted; the runtime and downloads folders need a picked grant.
    for (const fs::path& root : {dirs.localData, dirs.data, dirs.config, dirs.cache, dirs.log}) {
        if (!root.empty()) {
            // Kept as given: resolved on every check, so a root created later
            // (or replaced by a link to another disk) is still found.
            grants_.push_back(Grant{root, true});
        }
    }
    rootCount_ = grants_.size();
}

void FileAccess::allowPicked(const fs::path& path, bool recursive) {
    fs::path canonical = canonicalOf(path);
    std::lock_guard lock(mutex_);
    // A picked grant is stored after one resolution, unlike the roots, which are resolved again at
    // each check.
    grants_.push_back(Grant{canonical, recursive});
}

bool FileAccess::isAllowed(const fs::path& path) const {
    try {
        // A relative path, or one that cannot be resolved, is reported as not allowed instead of
        // raising an error.
        return path.is_absolute() && allows(canonicalOf(path));
    } catch (const FileAccessError&) {
        return false;
    }
}

bool FileAccess::allows(const fs::path& resolved) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < grants_.size(); ++i) {
        fs::path grant = grants_[i].path;
        // Only the first rootCount_ grants are roots. A root that cannot be resolved now is
        // skipped rather than failing the whole check.
        if (i < rootCount_) {
            try {
                grant = canonicalOf(grant);
            } catch (const FileAccessError&) {
                continue;
            }
        }
        // A non-recursive grant covers exactly one path, such as a single picked file.
        if (grants_[i].recursive ? isWithin(resolved, grant) : resolved == grant) {
            return true;
        }
    }
    return false;
}

fs::path FileAccess::checked(const fs::path& path) const {
    fs::path canonical = canonicalOf(path);
    if (!allows(canonical)) {
        throw FileAccessError("access denied: " + quoted(path) +
                              " is outside the program's folders and the files you picked");
    }
    return canonical;
}

// Matches the exact resolved root, so a program folder itself is protected while the entries
// inside it are not.
bool FileAccess::isRoot(const fs::path& canonical) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rootCount_; ++i) {
        try {
            if (canonicalOf(grants_[i].path) == canonical) {
                return true;
            }
        } catch (const FileAccessError&) {
        }
    }
    return false;
}

std::vector<std::uint8_t> FileAccess::readBytes(const fs::path& path) const {
    std::string text = readText(path);
    return {text.begin(), text.end()};
}

std::string FileAccess::readText(const fs::path& path) const {
    fs::path p = checked(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw FileAccessError("failed to read " + quoted(path) + ": " + errnoText());
    }
    std::string out;
    char buf[65536];
    // Reads in 64 KiB chunks until end of file, and retries a read interrupted by a signal.
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            std::string error = errnoText();
            ::close(fd);
            throw FileAccessError("failed to read " + quoted(path) + ": " + error);
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

void FileAccess::writeBytes(const fs::path& path, const std::vector<std::uint8_t>& data) const {
    writeWhole(path, reinterpret_cast<const char*>(data.data()), data.size());
}

void FileAccess::writeText(const fs::path& path, const std::string& text) const {
    writeWhole(path, text.data(), text.size());
}

void FileAccess::writeWhole(const fs::path& path, const char* data, std::size_t size) const {
    fs::path target = checked(path);
    if (!target.has_filename()) {
        throw FileAccessError("failed to write " + quoted(path) + ": not a file name");
    }
    static std::atomic<unsigned> counter{0};
    // The hidden temporary name sits in the target's own folder and is unique per process and
    // call. Writing settings.json from process 4711 first uses ".settings.json.tmp-4711-0".
    fs::path temp =
        target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Closes the descriptor if it is still open, removes the temporary file and throws, so no
    // partial temporary file is left behind.
    auto fail = [&](const std::string& error, int fd) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        throw FileAccessError("failed to write " + quoted(path) + ": " + error);
    };
    // 0666 lets the umask decide, as for any new file of the user's.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes an existing file of the same name a failure instead of reusing it.
    if (fd < 0) {
        throw FileAccessError("failed to write " + quoted(path) + ": " + errnoText());
    }
    struct stat existing {};
    // An existing target passes its permission bits to the replacement, and a directory in its
    // place aborts the write.
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            fail("is a directory", fd);
        }
        ::fchmod(fd, existing.st_mode & 07777);
    }
    std::size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(errnoText(), fd);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed to disk before the rename, so after the rename the target names content
    // that is already stored.
    if (::fsync(fd) != 0) {
        fail(errnoText(), fd);
    }
    if (::close(fd) != 0) {
        fail(errnoText(), -1);
    }
    // The rename replaces the target in one step, so readers see either the old content or the
    // new.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        fail(errnoText(), -1);
    }
}

bool FileAccess::exists(const fs::path& path) const {
    fs::path p = checked(path);
    std::error_code ec;
    // An error while checking counts as not existing.
    return fs::exists(p, ec);
}

void FileAccess::createDir(const fs::path& path, bool recursive) const {
    fs::path p = checked(path);
    std::error_code ec;
    if (recursive) {
        fs::create_directories(p, ec);
    } else {
        fs::create_directory(p, ec);
    }
    if (ec) {
        throw FileAccessError("failed to create directory " + quoted(path) + ": " + ec.message());
    }
}

std::vector<DirEntry> FileAccess::listDir(const fs::path& path) const {
    fs::path p = checked(path);
    std::error_code ec;
    std::vector<DirEntry> entries;
    // Stops at the first iteration error. A type query that fails for one entry leaves that flag
    // false.
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        DirEntry entry;
        entry.name = it->path().filename().string();
        std::error_code statEc;
        entry.isSymlink = it->is_symlink(statEc);
        entry.isDirectory = it->is_directory(statEc);
        entry.isFile = it->is_regular_file(statEc);
        entries.push_back(std::move(entry));
    }
    if (ec) {
        throw FileAccessError("failed to list " + quoted(path) + ": " + ec.message());
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

void FileAccess::remove(const fs::path& path, bool recursive) const {
    // The entry itself, not a link's target, is checked and removed.
    fs::path entry = entryOf(path);
    if (!allows(entry)) {
        throw FileAccessError("access denied: " + quoted(path) +
                              " is outside the program's folders and the files you picked");
    }
    if (isRoot(entry)) {
        throw FileAccessError("refusing to remove the program folder " + quoted(path));
    }
    std::error_code ec;
    bool removed = false;
    if (recursive) {
        removed = fs::remove_all(entry, ec) > 0;
    } else {
        removed = fs::remove(entry, ec);
    }
    if (ec) {
        throw FileAccessError("failed to remove " + quoted(path) + ": " + ec.message());
    }
    // Both calls report that nothing was removed when the path did not exist, and that case
    // becomes an error.
    if (!removed) {
        throw FileAccessError("failed to remove " + quoted(path) + ": No such file or directory");
    }
}

void FileAccess::rename(const fs::path& from, const fs::path& to) const {
    fs::path source = entryOf(from);
    fs::path target = entryOf(to);
    // Both ends must be covered by a grant, and the source may not be a program folder.
    for (const auto& [given, resolved] : {std::pair{from, source}, std::pair{to, target}}) {
        if (!allows(resolved)) {
            throw FileAccessError("access denied: " + quoted(given) +
                                  " is outside the program's folders and the files you picked");
        }
    }
    if (isRoot(source)) {
        throw FileAccessError("refusing to move the program folder " + quoted(from));
    }
    std::error_code ec;
    fs::rename(source, target, ec);
    if (ec) {
        throw FileAccessError("failed to rename " + quoted(from) + " to " + quoted(to) + ": " +
                              ec.message());
    }
}

void FileAccess::copy(const fs::path& from, const fs::path& to) const {
    fs::path source = checked(from);
    fs::path target = checked(to);
    std::error_code ec;
    // Any existing target is overwritten. Because both paths are resolved, a link given as the
    // source copies the file it points to.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        throw FileAccessError("failed to copy " + quoted(from) + " to " + quoted(to) + ": " +
                              ec.message());
    }
}

void FileAccess::truncate(const fs::path& path, std::uint64_t size) const {
    fs::path p = checked(path);
    std::error_code ec;
    // resize_file both shortens and extends a file; extending fills the new part with zero bytes.
    fs::resize_file(p, size, ec);
    if (ec) {
        throw FileAccessError("failed to truncate " + quoted(path) + ": " + ec.message());
    }
}

}  // namespace zorvik::host
