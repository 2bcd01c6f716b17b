// Taking, thinning and restoring the local backups of a book: coalescing and
// de-duplication of the automatic kinds, the rolling retention, the autobackup settings,
// the every-N-operations trigger and the restore that saves the current state first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataformat/backup_store.h"
#include "dataformat/snapshot_restore.h"
#include "db/query.h"
#include "db/write_context.h"

namespace zorvik::dataformat {

inline constexpr std::int64_t kCoalescingWindowMs = 900'000;
inline constexpr std::size_t kMaxBackupsPerBook = 50;
inline constexpr std::size_t kBackupListPageSize = 10;

// ---- settings

struct BackupSettings {
    bool beforeSync = true;
    bool onSync = false;
    bool onImport = true;
    bool onImportRollback = true;
    int everyNOps = 0;
    int retainDays = 30;
    bool operator==(const BackupSettings&) const = default;
};

// A missing or invalid value reads as its default.
BackupSettings readBackupSettings(const db::Db& db);
// "Invalid autobackup.every_n_ops: {value}" / "Invalid autobackup.retain_days: {value}" for
// a number outside the choices; nothing for a valid value or another key.
std::optional<std::string> backupSettingError(std::string_view key, std::string_view value);
// Writes only the keys that differ from `previous`, all together or none.
void saveBackupSettings(const db::Db& db, const BackupSettings& next,
                        const BackupSettings& previous);

// ---- taking backups

struct TakenBackup {
    BackupEntry entry;
    bool written = false;  // false: an existing backup made this one unnecessary
};

// The automatic kinds that stand in for one another within the window.
bool isCoalescingKind(std::string_view kind);

// Serialises the book and writes its backup, then applies the retention to the book.
// For pre-sync, sync and every-n-ops: returns the book's newest backup of that group
// instead when it is younger than 15 minutes, or when its content equals the book's now.
// `serialised` runs between serialising the book and writing the file (a progress step).
TakenBackup takeBackup(const db::Db& db, const BackupStore& store, const std::string& deviceId,
                       const std::string& bookId, std::string_view kind,
                       const std::function<void()>& serialised = {});

inline constexpr std::int64_t kStartupBackupAgeMs = 86'400'000;

// The desktop program's backup at its start: a `startup` backup of the book when it has
// none younger than a day; nothing otherwise. Failures are raised.
std::optional<TakenBackup> backupAtStart(const db::Db& db, const BackupStore& store,
                                         const std::string& deviceId, const std::string& bookId);

enum class BackupTrigger { BeforeSync, AfterSync, BeforeImport, BeforeImportRollback };

// The one call of the operations that back up automatically: does nothing when the
// trigger's setting is off. A failed backup before an import rollback is raised (the
// rollback must not start); the others are logged and return nothing.
std::optional<TakenBackup> backupBefore(const db::Db& db, const BackupStore& store,
                                        const std::string& deviceId, const std::string& bookId,
                                        BackupTrigger trigger);

// The every-N-operations trigger, called after writes by any program of the core. The
// count is of the operations in the book's change log since the last mark, so it holds
// across processes; a change of N starts it again. Takes at most one backup per book and
// returns what it took; failures are logged and skipped.
std::vector<TakenBackup> backupAfterEdits(const db::Db& db, const BackupStore& store,
                                          const std::string& deviceId);

// Starts the count of every book again from now; called when N changes.
void restartEditCounts(const db::Db& db);

// ---- retention

struct RetentionResult {
    std::int64_t prunedCount = 0;
};
RetentionResult applyRollingRetention(const BackupStore& store, const std::string& bookId,
                                      int retainDays, std::int64_t now);
// Every book with backups in the folder, deleted books included.
RetentionResult applyRollingRetentionToAll(const BackupStore& store, int retainDays,
                                           std::int64_t now);

// ---- restoring

struct BackupRestore {
    RestoreResult restored;
    std::optional<BackupEntry> safetyBackup;  // the state before, when the book had one
};

// Takes a pre-restore backup of the target book when it exists here (a failure stops
// the restore), restores the blob into it as one batch and marks the book restored so
// that the next sync does not bring the old state back. `bookId` defaults to the blob's.
BackupRestore restoreWithSafetyBackup(const db::Db& db, const BackupStore& store,
                                      const std::string& deviceId, std::string_view blob,
                                      const std::optional<std::string>& bookId,
                                      const db::WriteContext& ctx);

}  // namespace zorvik::dataformat
