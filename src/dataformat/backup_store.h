// The backup files of the books: one snapshot blob per file in the "snapshots" folder of
// the local data, named by book, creation time and kind. A file appears whole or not at
// all (temporary name, sync, rename), and only names of that form ever become paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dataformat/blob.h"

namespace zorvik::dataformat {

// A backup id that is not the name of a backup file, or names none that exists.
ZORVIK_DEFINE_ERROR(BackupNotFoundError, Error);
// Writing, reading or deleting a backup file failed (the reason in the message).
ZORVIK_DEFINE_ERROR(BackupStoreError, Error);

inline constexpr std::string_view kSnapshotsFolder = "snapshots";
// The files hold a plain gzip (or zip) blob, and are named for what they are. Files
// written before were named ".snap.enc" although just as plain; they are still read.
inline constexpr std::string_view kBackupSuffix = ".snap.gz";
inline constexpr std::string_view kLegacyBackupSuffix = ".snap.enc";

namespace backup_kind {
inline constexpr std::string_view kManual = "manual";
inline constexpr std::string_view kPreSync = "pre-sync";
inline constexpr std::string_view kSync = "sync";
inline constexpr std::string_view kImport = "import";
inline constexpr std::string_view kPreMigration = "pre-migration";
inline constexpr std::string_view kEveryNOps = "every-n-ops";
// The book's state just before a restore replaced it.
inline constexpr std::string_view kPreRestore = "pre-restore";
// Taken when the desktop program starts and the book's newest backup is a day old.
inline constexpr std::string_view kStartup = "startup";
}  // namespace backup_kind

struct BackupEntry {
    std::string id;  // the file name
    std::string bookId;
    std::string kind;  // daily, weekly and monthly of older versions read as manual
    std::int64_t createdAt = 0;
    std::int64_t byteSize = 0;
};

// The entry a file name stands for (without its size), or nothing for any other name.
std::optional<BackupEntry> parseBackupFileName(std::string_view name);
// "{bookId}__{createdAt, 13 digits}__{kind}.snap.gz".
std::string backupFileName(std::string_view bookId, std::int64_t createdAt, std::string_view kind);
bool isWritableBackupKind(std::string_view kind);

// Writes the file whole or not at all: a temporary name in the same folder, synced, then
// renamed over `target`; BackupStoreError with the reason (the temporary file removed).
void writeFileDurably(const std::filesystem::path& target, std::string_view bytes);

class BackupStore {
  public:
    explicit BackupStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    static BackupStore underLocalData(const std::filesystem::path& localData);
    // Under the process's local data directory.
    static BackupStore forProcess();

    const std::filesystem::path& folder() const { return folder_; }

    // Newest first; only regular files with a backup name; one book's or all.
    std::vector<BackupEntry> list(const std::optional<std::string>& bookId = std::nullopt) const;
    // BackupNotFoundError for an id that is not a listed file name.
    BackupEntry find(std::string_view id) const;
    Bytes read(std::string_view id) const;
    // Creates the folder when missing. The file is written under a temporary name in the
    // same folder, synced and renamed, so the list never shows a partial file; a failure
    // (a full disk) removes the temporary file and raises BackupStoreError.
    BackupEntry write(const std::string& bookId, std::string_view kind, std::string_view blob,
                      std::int64_t now) const;
    // No error when the file is already gone.
    void remove(std::string_view id) const;
    std::int64_t totalBytes(const std::optional<std::string>& bookId = std::nullopt) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace zorvik::dataformat
