/*
 * Implements the backup policy on top of BackupStore: the autobackup settings kept as text keys,
 * taking a backup with coalescing and content de-duplication, the startup and trigger-driven
 * backups, the every-N-operations counter, rolling retention, and a restore guarded by a safety
 * backup. Every automatic path ends in takeBackup, which serialises the book, writes through the
 * store and then thins that book's backups with applyRollingRetention. The every-N counter keeps
 * one JSON mark per book in the settings table, holding the N it was counted for and the last
 * change-log seq; restartEditCounts and backupAfterEdits both rewrite these marks. Several
 * functions rely on store listings being newest first.
 */
#include "dataformat/backups.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/json.h"
#include "dataformat/snapshot_document.h"
#include "db/settings.h"
#include "host/log.h"
#include "ledger/book.h"

namespace zorvik::dataformat {
namespace {

// Time units in milliseconds, the unit of createdAt and db.now(); the retention buckets divide
// createdAt by them.
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kWeekMs = 604'800'000;

// The two numeric settings checked against fixed choices; all other autobackup keys are 0/1 flags.
constexpr std::string_view kEveryNOpsKey = "autobackup.every_n_ops";
constexpr std::string_view kRetainDaysKey = "autobackup.retain_days";
// A book's edit mark is stored under this prefix followed by the book id.
constexpr const char* kOpsMarkPrefix = "autobackup.ops_mark.";

// The only values accepted for every_n_ops; 0 turns the trigger off, because backupAfterEdits
// returns at once for n <= 0.
const std::vector<int>& everyNChoices() {
    static const std::vector<int> v{0, 10, 50, 100};
    return v;
}
// The accepted retain_days values; 0 means no age limit, because applyRollingRetention prunes by
// age only when retainDays > 0.
const std::vector<int>& retainDayChoices() {
    static const std::vector<int> v{0, 7, 30, 180, 365};
    return v;
}

// A flag is true only for the exact text "1". Any other stored text reads as false, and only a
// missing key gives the fallback.
bool readFlag(const db::Db& db, const char* key, bool fallback) {
    const auto v = db::readSetting(db, key);
    return v ? *v == "1" : fallback;
}

// The stored text must equal the decimal form of a choice, so "50" is accepted while "050", " 50"
// or "25" fall back to the default, as does a missing key.
int readChoice(const db::Db& db, std::string_view key, const std::vector<int>& choices,
               int fallback) {
    const auto v = db::getSetting(db, std::string(key));
    if (!v) {
        return fallback;
    }
    for (int c : choices) {
        if (*v == std::to_string(c)) {
            return c;
        }
    }
    return fallback;
}

// Relies on list() being newest first: the first entry of any coalescing kind is the newest of the
// whole group, so a sync backup can stand in for a pre-sync request.
std::optional<BackupEntry> newestOfGroup(const BackupStore& store, const std::string& bookId) {
    for (auto& entry : store.list(bookId)) {
        if (isCoalescingKind(entry.kind)) {
            return entry;
        }
    }
    return std::nullopt;
}

// Hashes only the unpacked document of the earlier backup. Any read or unpack failure yields
// nullopt, which never equals a real hash, so takeBackup then writes a new file.
std::optional<std::string> storedContentHash(const BackupStore& store, const BackupEntry& entry) {
    try {
        return documentContentHash(unpackBlob(store.read(entry.id)).document);
    } catch (const std::exception& e) {
        // An unreadable older backup is no reason to skip this one.
        host::logWarn(std::string("[zorvik-core] takeBackup: previous backup unreadable: ") +
                      e.what());
        return std::nullopt;
    }
}

}  // namespace

// ---- settings

BackupSettings readBackupSettings(const db::Db& db) {
    // These fallbacks match the BackupSettings initialisers; with no keys stored, beforeSync is
    // true, onSync false and retainDays 30.
    BackupSettings s;
    s.beforeSync = readFlag(db, "autobackup.before_sync", true);
    s.onSync = readFlag(db, "autobackup.on_sync", false);
    s.onImport = readFlag(db, "autobackup.on_import", true);
    s.onImportRollback = readFlag(db, "autobackup.on_import_rollback", true);
    s.everyNOps = readChoice(db, kEveryNOpsKey, everyNChoices(), 0);
    s.retainDays = readChoice(db, kRetainDaysKey, retainDayChoices(), 30);
    return s;
}

// Only the two numeric keys are checked; for every_n_ops "10" passes and "25" gives the error
// text, while a flag key or any other key gives nothing.
std::optional<std::string> backupSettingError(std::string_view key, std::string_view value) {
    const std::vector<int>* choices = key == kEveryNOpsKey    ? &everyNChoices()
                                      : key == kRetainDaysKey ? &retainDayChoices()
                                                              : nullptr;
    if (choices == nullptr) {
        return std::nullopt;
    }
    for (int c : *choices) {
        if (value == std::to_string(c)) {
            return std::nullopt;
        }
    }
    return "Invalid " + std::string(key) + ": " + std::string(value);
}

void saveBackupSettings(const db::Db& db, const BackupSettings& next,
                        const BackupSettings& previous) {
    // One timestamp shared by every key changed in this save.
    const std::int64_t now = db.now();
    db::StatementList statements;
    // Flags are stored as "1" or "0", the form readFlag understands.
    auto flag = [&](const char* key, bool a, bool b) {
        if (a != b) {
            statements.push_back(db::setSettingStatement(key, a ? "1" : "0", now));
        }
    };
    auto number = [&](std::string_view key, int a, int b) {
        if (a != b) {
            // The value is validated before the batch runs, so an invalid number throws and no key
            // of this save is stored.
            if (auto error = backupSettingError(key, std::to_string(a))) {
                throw Error(*error);
            }
            statements.push_back(db::setSettingStatement(std::string(key), std::to_string(a), now));
        }
    };
    flag("autobackup.before_sync", next.beforeSync, previous.beforeSync);
    flag("autobackup.on_sync", next.onSync, previous.onSync);
    flag("autobackup.on_import", next.onImport, previous.onImport);
    flag("autobackup.on_import_rollback", next.onImportRollback, previous.onImportRollback);
    number(kEveryNOpsKey, next.everyNOps, previous.everyNOps);
    number(kRetainDaysKey, next.retainDays, previous.retainDays);
    // All changed keys are written in one batch; the list is empty when nothing differs.
    db.batch(statements);
    // A new N invalidates every book's edit mark. This runs after the batch so that
    // restartEditCounts, which reads N from the settings, records marks for the new N.
    if (next.everyNOps != previous.everyNOps) {
        restartEditCounts(db);
    }
}

// ---- taking backups

bool isCoalescingKind(std::string_view kind) {
    return kind == backup_kind::kPreSync || kind == backup_kind::kSync ||
           kind == backup_kind::kEveryNOps;
}

TakenBackup takeBackup(const db::Db& db, const BackupStore& store, const std::string& deviceId,
                       const std::string& bookId, std::string_view kind,
                       const std::function<void()>& serialised) {
    const std::int64_t now = db.now();
    // Only coalescing kinds look at an earlier backup; manual, import, pre-migration, pre-restore
    // and startup backups skip both checks below.
    const bool coalescing = isCoalescingKind(kind);
    const std::optional<BackupEntry> previous =
        coalescing ? newestOfGroup(store, bookId) : std::nullopt;
    // Example: the group's newest backup has createdAt 1000000 and now is 1600000. That is 600000
    // ms, inside the 900000 ms window, so the existing entry is returned with written false.
    if (previous && now - previous->createdAt < kCoalescingWindowMs) {
        return {*previous, false};
    }
    // Serialising happens only after the window check, so coalesced calls cost no export.
    SerializedSnapshot snapshot = serializeBookSnapshot(db, bookId, desktopSnapshotMeta(deviceId));
    // The export stamp is left out of the comparison: an unchanged book is not stored
    // twice however much later it is backed up.
    if (previous && storedContentHash(store, *previous) == snapshot.contentHash) {
        return {*previous, false};
    }
    // The callback runs only when a file is about to be written, never when an earlier backup is
    // returned.
    if (serialised) {
        serialised();
    }
    TakenBackup taken{store.write(bookId, kind, snapshot.blob, now), true};
    // Retention runs only after a real write, using the stored retain_days, and can delete older
    // files of this book.
    applyRollingRetention(store, bookId, readBackupSettings(db).retainDays, now);
    return taken;
}

std::optional<TakenBackup> backupAtStart(const db::Db& db, const BackupStore& store,
                                         const std::string& deviceId, const std::string& bookId) {
    // Any backup of the book, of any kind, counts here, not only startup ones.
    const std::vector<BackupEntry> entries = store.list(bookId);  // newest first
    // A backup younger than 86400000 ms suppresses the startup backup; with no backups at all one
    // is attempted. Startup is not a coalescing kind, so takeBackup writes it unconditionally.
    if (!entries.empty() && db.now() - entries.front().createdAt < kStartupBackupAgeMs) {
        return std::nullopt;
    }
    return takeBackup(db, store, deviceId, bookId, backup_kind::kStartup);
}

std::optional<TakenBackup> backupBefore(const db::Db& db, const BackupStore& store,
                                        const std::string& deviceId, const std::string& bookId,
                                        BackupTrigger trigger) {
    const BackupSettings settings = readBackupSettings(db);
    std::string_view kind;
    bool enabled = false;
    // The log prefix; the rollback case leaves it empty because its failures are never logged
    // here.
    const char* what = "";
    switch (trigger) {
        case BackupTrigger::BeforeSync:
            kind = backup_kind::kPreSync, enabled = settings.beforeSync;
            what = "autobackup before sync failed";
            break;
        case BackupTrigger::AfterSync:
            kind = backup_kind::kSync, enabled = settings.onSync;
            what = "autobackup after sync failed";
            break;
        case BackupTrigger::BeforeImport:
            kind = backup_kind::kImport, enabled = settings.onImport;
            what = "autobackup before import failed";
            break;
        case BackupTrigger::BeforeImportRollback:
            kind = backup_kind::kPreMigration, enabled = settings.onImportRollback;
            break;
    }
    if (!enabled) {
        return std::nullopt;
    }
    // A rollback must not start without its backup, so its exceptions reach the caller instead of
    // being logged.
    if (trigger == BackupTrigger::BeforeImportRollback) {
        return takeBackup(db, store, deviceId, bookId, kind);
    }
    try {
        return takeBackup(db, store, deviceId, bookId, kind);
    } catch (const std::exception& e) {
        host::logWarn(std::string("[zorvik-core] ") + what + ": " + e.what());
        return std::nullopt;
    }
}

namespace {

// The highest change-log seq of the book, or 0 for a book with no events.
std::int64_t lastEventSeq(const db::Db& db, const std::string& bookId) {
    return host::asInt(
        db.get("SELECT coalesce(max(seq), 0) FROM sync_event WHERE book_id = ?", {bookId})->at(0));
}

// The mark records the N it was taken for, so a later change of N is detected by comparing its
// "n".
std::string editMark(int n, std::int64_t seq) {
    return Json{{"n", n}, {"seq", seq}}.dump();
}

}  // namespace

// Each active book's mark is set to its current last seq, so edits made before this call never
// count towards the next backup.
void restartEditCounts(const db::Db& db) {
    const int n = readBackupSettings(db).everyNOps;
    for (const auto& book : ledger::listActiveBooks(db)) {
        db::setSetting(db, kOpsMarkPrefix + book.id, editMark(n, lastEventSeq(db, book.id)));
    }
}

std::vector<TakenBackup> backupAfterEdits(const db::Db& db, const BackupStore& store,
                                          const std::string& deviceId) {
    std::vector<TakenBackup> taken;
    const int n = readBackupSettings(db).everyNOps;
    if (n <= 0) {
        return taken;
    }
    for (const auto& book : ledger::listActiveBooks(db)) {
        const std::string key = kOpsMarkPrefix + book.id;
        const std::int64_t lastSeq = lastEventSeq(db, book.id);
        // Parsed with exceptions off: a missing key parses the empty text into a discarded value,
        // which is not an object, so markSeq becomes nullopt.
        const Json mark = Json::parse(db::getSetting(db, key).value_or(""), nullptr, false);
        // A mark counts only if it was taken for the current N and carries an integer seq.
        const auto markSeq = [&]() -> std::optional<std::int64_t> {
            if (mark.is_object() && mark.value("n", 0) == n && mark.contains("seq") &&
                mark["seq"].is_number_integer()) {
                return mark["seq"].get<std::int64_t>();
            }
            return std::nullopt;
        }();
        const std::string newMark = editMark(n, lastSeq);
        if (!markSeq) {
            db::setSetting(db, key, newMark);  // first count, or N changed: start again
            continue;
        }
        // One operation writes several events under one clock value.
        const std::int64_t edits = host::asInt(
            db.get("SELECT count(DISTINCT hlc) FROM sync_event WHERE book_id = ? AND seq > ?",
                   {book.id, *markSeq})
                ->at(0));
        // Example: with N = 10 and nine distinct clock values since the mark, nothing happens and
        // the mark is kept, so the next call counts those nine again plus any new ones.
        if (edits < n) {
            continue;
        }
        // The mark moves before the backup is attempted, so a failed or coalesced backup still
        // restarts the count instead of being retried on every later write.
        db::setSetting(db, key, newMark);
        try {
            taken.push_back(takeBackup(db, store, deviceId, book.id, backup_kind::kEveryNOps));
        } catch (const std::exception& e) {
            host::logWarn(std::string("[zorvik-core] autobackup every-N-ops snapshot failed: ") +
                          e.what());
        }
    }
    return taken;
}

// ---- retention

RetentionResult applyRollingRetention(const BackupStore& store, const std::string& bookId,
                                      int retainDays, std::int64_t now) {
    // The decision takes three passes: mark by age and bucket, trim to the per-book maximum, then
    // delete. Manual backups are skipped by both marking passes.
    const std::vector<BackupEntry> entries = store.list(bookId);  // newest first
    std::vector<bool> pruned(entries.size(), false);
    std::set<std::pair<int, std::int64_t>> bucketsSeen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BackupEntry& e = entries[i];
        if (e.kind == backup_kind::kManual) {
            continue;
        }
        const std::int64_t age = now - e.createdAt;
        // The age limit from retain_days: with 30, anything created more than 2592000000 ms before
        // now is pruned, whatever its bucket.
        if (retainDays > 0 && e.createdAt < now - retainDays * kDayMs) {
            pruned[i] = true;
            continue;
        }
        // Everything from the last day is kept.
        if (age <= kDayMs) {
            continue;
        }
        // The tier number in the pair keeps, for example, hour 5 and day 5 apart.
        std::pair<int, std::int64_t> bucket;
        if (age <= 7 * kDayMs) {
            // Example: backups at createdAt 7200000 and 9000000 both fall in hour 2 (integer
            // division by 3600000), so once they are older than a day only the newer one survives.
            bucket = {1, e.createdAt / kHourMs};
        } else if (age <= 30 * kDayMs) {
            bucket = {2, e.createdAt / kDayMs};
        } else if (age <= 365 * kDayMs) {
            bucket = {3, e.createdAt / kWeekMs};
        } else {
            // Non-manual backups older than 365 days are pruned even when retain_days is 0.
            pruned[i] = true;
            continue;
        }
        // Newest first: the first of a bucket is the one kept.
        if (!bucketsSeen.insert(bucket).second) {
            pruned[i] = true;
        }
    }
    std::size_t remaining =
        static_cast<std::size_t>(std::count(pruned.begin(), pruned.end(), false));
    // Walks from the oldest entry (the end of the newest-first list), pruning surviving non-manual
    // backups until at most 50 remain. Manual ones count towards the 50 but are never removed, so
    // more than 50 can stay.
    for (std::size_t i = entries.size(); i-- > 0 && remaining > kMaxBackupsPerBook;) {
        if (!pruned[i] && entries[i].kind != backup_kind::kManual) {
            pruned[i] = true;
            --remaining;
        }
    }
    RetentionResult result;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!pruned[i]) {
            continue;
        }
        try {
            // A failed delete is logged and not counted, and the loop goes on with the remaining
            // files.
            store.remove(entries[i].id);
            ++result.prunedCount;
        } catch (const std::exception& e) {
            host::logWarn(std::string("[zorvik-core] applyRollingRetention: delete failed: ") +
                          entries[i].id + ": " + e.what());
        }
    }
    return result;
}

RetentionResult applyRollingRetentionToAll(const BackupStore& store, int retainDays,
                                           std::int64_t now) {
    // Books are taken from the file names, not the database, so backups of deleted books are
    // thinned too; the set visits each book once.
    std::set<std::string> books;
    for (const auto& e : store.list()) {
        books.insert(e.bookId);
    }
    RetentionResult total;
    for (const auto& book : books) {
        total.prunedCount += applyRollingRetention(store, book, retainDays, now).prunedCount;
    }
    return total;
}

// ---- restoring

BackupRestore restoreWithSafetyBackup(const db::Db& db, const BackupStore& store,
                                      const std::string& deviceId, std::string_view blob,
                                      const std::optional<std::string>& bookId,
                                      const db::WriteContext& ctx) {
    // Decoding comes first, so a blob that cannot be decoded fails before any safety backup is
    // written.
    DecodedSnapshot decoded = decodeSnapshotBlobWithFiles(blob);
    const std::string target = restoreTarget(decoded.document, bookId);

    BackupRestore out;
    // A safety backup is taken only for a book that exists here and is not deleted. Pre-restore is
    // not a coalescing kind, so it is always written. Its failure becomes BackupStoreError and the
    // restore does not start.
    if (db.get("SELECT 1 FROM book WHERE id = ? AND deleted_at IS NULL", {target})) {
        try {
            out.safetyBackup =
                takeBackup(db, store, deviceId, target, backup_kind::kPreRestore).entry;
        } catch (const std::exception& e) {
            throw BackupStoreError(
                std::string("Бэкап текущего состояния книги не создан, восстановление "
                            "отменено: ") +
                e.what());
        }
    }

    RestoreOptions options;
    options.bookId = target;
    options.ctx = ctx;
    // Restored here only: sync stays off until the user chooses to overwrite the cloud.
    options.alsoInBatch.push_back(db::setSettingStatement("sync.book.restored_at." + target,
                                                          std::to_string(ctx.now), ctx.now));
    // Only a book whose sync state was "active" is paused; other states are left unchanged. Both
    // settings are written in the restore's own batch.
    if (db::getSetting(db, "sync.book.state." + target) == std::optional<std::string>("active")) {
        options.alsoInBatch.push_back(
            db::setSettingStatement("sync.book.state." + target, "paused_after_restore", ctx.now));
    }
    out.restored = restoreBookSnapshot(db, std::move(decoded), options);
    return out;
}

}  // namespace zorvik::dataformat
