/*
 * Keeps string key/value pairs in one JSON object file, rereading it in full for every call and
 * rewriting it for every change. Each public method runs its work inside locked, which holds a
 * flock on a sibling ".lock" file: shared for get and all, exclusive for set, remove and
 * getOrCreate. readEntries turns a missing or unparsable file into an empty map. writeEntries
 * replaces the file through a synced temporary file and a rename.
 */
#include "db/local_kv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "base/json.h"
#include "host/log.h"

namespace zorvik::db {
namespace fs = std::filesystem;
namespace {

// Formats strerror(errno), so it must run before anything else changes errno.
std::string systemError(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

class FileLock {
  public:
    FileLock(const fs::path& path, bool exclusive) {
        // The lock file is created if absent; nothing here removes it.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            throw Error(systemError("cannot open lock file", path));
        }
        // flock blocks until granted. A wait cut short by a signal (EINTR) is retried; any other
        // error closes the descriptor, restores errno for the message and throws.
        while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                int saved = errno;
                ::close(fd_);
                errno = saved;
                throw Error(systemError("cannot lock", path));
            }
        }
    }
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace

LocalKeyValueStore::LocalKeyValueStore(fs::path file) : file_(std::move(file)) {}

LocalKeyValueStore LocalKeyValueStore::inConfigDir(const fs::path& configDir) {
    return LocalKeyValueStore(configDir / kFileName);
}

template <typename F>
auto LocalKeyValueStore::locked(bool forWrite, F&& body) const {
    fs::create_directories(file_.parent_path());
    // The lock sits on a separate file, so the rename in writeEntries, which swaps the data file's
    // inode, never swaps the locked one. The lock is released when body returns or throws.
    FileLock lock(fs::path(file_.string() + ".lock"), forWrite);
    return body();
}

LocalKeyValueStore::Entries LocalKeyValueStore::readEntries() const {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    Entries entries;
    try {
        Json doc = Json::parse(text.str());
        // Valid JSON that is not an object, such as an array, is handled like a parse error.
        // Inside an object, non-string values are skipped and so vanish on the next write.
        if (!doc.is_object()) {
            throw Error("not a JSON object");
        }
        for (const auto& [key, value] : doc.items()) {
            if (value.is_string()) {
                entries.emplace(key, value.get<std::string>());
            }
        }
    } catch (const std::exception& e) {
        // An unreadable file counts as cleared storage; its text is kept aside for
        // inspection instead of being overwritten by the next write.
        std::error_code ec;
        // The error_code overload keeps a failed rename from throwing; the empty map is returned
        // either way.
        fs::rename(file_, fs::path(file_.string() + ".corrupt"), ec);
        host::logWarn("[zorvik-core] local storage " + file_.string() +
                      " is unreadable and was set aside: " + e.what());
        return {};
    }
    return entries;
}

void LocalKeyValueStore::writeEntries(const Entries& entries) const {
    Json doc = Json::object();
    for (const auto& [key, value] : entries) {
        doc[key] = value;
    }
    std::string text = doc.dump(2) + "\n";
    fs::path tmp = file_.string() + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw Error(systemError("cannot write", tmp));
    }
    std::size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at the offset reached; EINTR
    // retries the same chunk.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            throw Error(systemError("cannot write", tmp));
        }
        written += static_cast<std::size_t>(n);
    }
    // The rename must never expose a file whose bytes are not yet on disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        throw Error(systemError("cannot write", tmp));
    }
    // Replaces the old file in one step, so a crash leaves either the old text or the new one in
    // place; a failure here throws std::filesystem::filesystem_error.
    fs::rename(tmp, file_);
}

std::optional<std::string> LocalKeyValueStore::get(const std::string& key) const {
    return locked(false, [&]() -> std::optional<std::string> {
        Entries entries = readEntries();
        auto it = entries.find(key);
        if (it == entries.end()) {
            return std::nullopt;
        }
        return it->second;
    });
}

std::map<std::string, std::string> LocalKeyValueStore::all() const {
    return locked(false, [&] { return readEntries(); });
}

void LocalKeyValueStore::set(const std::string& key, const std::string& value) {
    locked(true, [&] {
        Entries entries = readEntries();
        entries[key] = value;
        writeEntries(entries);
    });
}

void LocalKeyValueStore::remove(const std::string& key) {
    locked(true, [&] {
        Entries entries = readEntries();
        // An absent key leaves the file untouched.
        if (entries.erase(key) > 0) {
            writeEntries(entries);
        }
    });
}

std::string LocalKeyValueStore::getOrCreate(
    const std::string& key, const std::function<std::string()>& make,
    const std::function<bool(const std::string&)>& isValid) {
    return locked(true, [&] {
        Entries entries = readEntries();
        auto it = entries.find(key);
        // An empty isValid accepts any stored value; a rejected value is replaced.
        if (it != entries.end() && (!isValid || isValid(it->second))) {
            return it->second;
        }
        // make runs while the exclusive lock is held; if it throws, nothing is written.
        std::string created = make();
        entries[key] = created;
        writeEntries(entries);
        return created;
    });
}

}  // namespace zorvik::db
