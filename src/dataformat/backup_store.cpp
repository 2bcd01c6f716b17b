/*
 * Keeps backup files of books in one snapshots folder, writing each file so a crash leaves either
 * the old or the new content. A backup's name carries its book id, a 13-digit millisecond time and
 * its kind. parseBackupFileName reads those names back, and find, read and remove act only on
 * names it accepts, so no other path is reached. write checks its inputs, sweeps temporaries left
 * by dead writers, picks a free time and writes through writeFileDurably.
 */
#include "dataformat/backup_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/app_dirs.h"
#include "ledger/attachment_store.h"

namespace zorvik::dataformat {
namespace {

namespace fs = std::filesystem;

// Kinds recognised when reading names; daily, weekly and monthly are listed here but are not
// writable, and they are reported as manual.
constexpr std::array<std::string_view, 11> kListedKinds{
    "daily", "weekly", "monthly",     "pre-migration", "pre-sync", "manual",
    "sync",  "import", "every-n-ops", "pre-restore",   "startup"};

// Temporary files of a writer that died (kill, power loss) are swept after this long,
// so a writer still at work in another process keeps its file.
constexpr auto kStaleTemporary = std::chrono::hours(1);
// Temporaries are named "." + target name + this mark + pid, the shape the sweep looks for.
constexpr std::string_view kTemporaryMark = ".tmp-";

// Thirty-six characters drawn from digits, lowercase a-f and hyphens, in any order.
bool isBookId(std::string_view text) {
    return text.size() == 36 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
           });
}

std::string reasonOf(int error) {
    return ledger::fileErrorReason(error);
}

// Failures to open or sync are ignored; writeFileDurably calls this on the folder after a rename.
void syncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void sweepStaleTemporaries(const fs::path& folder) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only hidden files with the mark are touched, so backup files, which start with a book
        // id, are not swept. A file whose time cannot be read is kept.
        if (name.front() == '.' && name.find(kTemporaryMark) != std::string::npos) {
            std::error_code timeError;
            const auto written = fs::last_write_time(it->path(), timeError);
            if (!timeError && now - written > kStaleTemporary) {
                fs::remove(it->path(), timeError);
            }
        }
    }
}

}  // namespace

void writeFileDurably(const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    // The temporary sits beside the target so the rename stays within one file system, and the pid
    // keeps the temporaries of two processes apart.
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + std::string(kTemporaryMark) +
                                std::to_string(::getpid()));
    // Removes the temporary before throwing, so a failed write leaves no partial file.
    auto fail = [&](int error) {
        fs::remove(temporary, ec);
        throw BackupStoreError("Не удалось записать " + target.filename().string() + ": " +
                               reasonOf(error));
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(errno);
    }
    std::size_t done = 0;
    // write may store fewer bytes than asked or be interrupted by a signal, so the loop resumes
    // from done until every byte is written.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target name on a
    // half-written file.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    if (::close(fd) != 0) {
        fail(errno);
    }
    // rename replaces any existing target in one step, so readers see the old file or the new one,
    // never a mix.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        fail(errno);
    }
    // Syncing the folder makes the rename itself durable; a bare file name has an empty parent,
    // which means the current folder.
    syncPath(target.parent_path().empty() ? fs::path(".") : target.parent_path(),
             O_RDONLY | O_DIRECTORY);
}

bool isWritableBackupKind(std::string_view kind) {
    using namespace backup_kind;
    for (auto k :
         {kManual, kPreSync, kSync, kImport, kPreMigration, kEveryNOps, kPreRestore, kStartup}) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

std::optional<BackupEntry> parseBackupFileName(std::string_view name) {
    std::string_view rest = name;
    if (rest.size() > kBackupSuffix.size() &&
        rest.substr(rest.size() - kBackupSuffix.size()) == kBackupSuffix) {
        rest.remove_suffix(kBackupSuffix.size());
    } else if (rest.size() > kLegacyBackupSuffix.size() &&
               rest.substr(rest.size() - kLegacyBackupSuffix.size()) == kLegacyBackupSuffix) {
        rest.remove_suffix(kLegacyBackupSuffix.size());
    } else {
        return std::nullopt;
    }
    // The stem is a 36-character book id, "__", 13 time digits, "__" and a kind of at least one
    // character. The separators therefore sit at offsets 36 and 51, and the shortest stem is 54
    // characters.
    if (rest.size() < 36 + 2 + 13 + 2 + 1 || rest.substr(36, 2) != "__" ||
        rest.substr(51, 2) != "__") {
        return std::nullopt;
    }
    const std::string_view book = rest.substr(0, 36);
    const std::string_view time = rest.substr(38, 13);
    const std::string_view kind = rest.substr(53);
    if (!isBookId(book) ||
        !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::find(kListedKinds.begin(), kListedKinds.end(), kind) == kListedKinds.end()) {
        return std::nullopt;
    }
    BackupEntry entry;
    entry.id = std::string(name);
    entry.bookId = std::string(book);
    // Thirteen digits always fit in a long long.
    entry.createdAt = std::stoll(std::string(time));
    entry.kind =
        (kind == "daily" || kind == "weekly" || kind == "monthly") ? "manual" : std::string(kind);
    return entry;
}

std::string backupFileName(std::string_view bookId, std::int64_t createdAt, std::string_view kind) {
    char time[32];
    // Zero-padded to 13 digits, so a time of 5 gives "0000000000005".
    std::snprintf(time, sizeof time, "%013lld", static_cast<long long>(createdAt));
    return std::string(bookId) + "__" + time + "__" + std::string(kind) +
           std::string(kBackupSuffix);
}

BackupStore BackupStore::underLocalData(const fs::path& localData) {
    return BackupStore(localData / kSnapshotsFolder);
}

BackupStore BackupStore::forProcess() {
    return underLocalData(host::processAppDirs().localData);
}

std::vector<BackupEntry> BackupStore::list(const std::optional<std::string>& bookId) const {
    std::vector<BackupEntry> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // is_regular_file follows links, so the is_symlink test is what leaves out links to
        // regular files.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) {
            continue;
        }
        auto entry = parseBackupFileName(it->path().filename().string());
        if (!entry || (bookId && entry->bookId != *bookId)) {
            continue;
        }
        entry->byteSize = static_cast<std::int64_t>(it->file_size(typeError));
        if (typeError) {
            continue;  // gone between listing and looking
        }
        out.push_back(std::move(*entry));
    }
    // Newest first; equal times fall back to the name, so the order does not depend on the
    // directory's order.
    std::sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
    });
    return out;
}

BackupEntry BackupStore::find(std::string_view id) const {
    // Only a name of the backup form ever reaches the file system: no separators, no
    // "..", nothing but the listed pattern.
    auto entry = parseBackupFileName(id);
    if (!entry) {
        throw BackupNotFoundError("Бэкап «" + std::string(id) + "» не найден");
    }
    std::error_code ec;
    const fs::path path = folder_ / entry->id;
    // symlink_status does not follow links, so a link named like a backup counts as not found.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        throw BackupNotFoundError("Бэкап «" + std::string(id) + "» не найден");
    }
    entry->byteSize = static_cast<std::int64_t>(fs::file_size(path, ec));
    return *entry;
}

Bytes BackupStore::read(std::string_view id) const {
    const BackupEntry entry = find(id);
    std::ifstream in(folder_ / entry.id, std::ios::binary);
    if (!in) {
        throw BackupStoreError("Не удалось прочитать бэкап " + entry.id + ": " + reasonOf(errno));
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BackupEntry BackupStore::write(const std::string& bookId, std::string_view kind,
                               std::string_view blob, std::int64_t now) const {
    if (!isBookId(bookId) || !isWritableBackupKind(kind)) {
        throw BackupStoreError("BackupStore::write: недопустимая книга или вид бэкапа");
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) {
        throw BackupStoreError("Не удалось создать папку бэкапов: " + ec.message());
    }
    sweepStaleTemporaries(folder_);
    // Two backups of one book and kind in the same millisecond get distinct names.
    std::int64_t createdAt = now;
    // If now is 1000 and a file for 1000 already exists, the backup takes 1001, and so on until
    // the name is free.
    while (fs::exists(folder_ / backupFileName(bookId, createdAt, kind), ec)) {
        ++createdAt;
    }
    const std::string name = backupFileName(bookId, createdAt, kind);
    const fs::path target = folder_ / name;
    writeFileDurably(target, blob);
    // Reads the entry back from the name just built, so its fields match what list reports for
    // that file.
    BackupEntry entry = *parseBackupFileName(name);
    entry.byteSize = static_cast<std::int64_t>(blob.size());
    return entry;
}

void BackupStore::remove(std::string_view id) const {
    auto entry = parseBackupFileName(id);
    if (!entry) {
        throw BackupNotFoundError("Бэкап «" + std::string(id) + "» не найден");
    }
    std::error_code ec;
    fs::remove(folder_ / entry->id, ec);
    // A file that is already gone counts as removed; other errors are reported.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw BackupStoreError("Не удалось удалить бэкап " + entry->id + ": " + ec.message());
    }
}

// Sums the sizes that list reports, so the same book filter and skipped files apply.
std::int64_t BackupStore::totalBytes(const std::optional<std::string>& bookId) const {
    std::int64_t total = 0;
    for (const auto& e : list(bookId)) {
        total += e.byteSize;
    }
    return total;
}

}  // namespace zorvik::dataformat
