// The backup file store, the taking of backups with coalescing and de-duplication, the
// rolling retention over planted files, the settings, the every-N-operations trigger and
// the restore that keeps a safety backup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "dataformat/backups.h"
#include "dataformat/snapshot_document.h"
#include "dataformat/snapshot_fixture.h"
#include "db/change_log.h"
#include "db/db_test_support.h"
#include "db/settings.h"
#include "ledger/currency.h"

namespace zorvik::dataformat {
namespace {

namespace fs = std::filesystem;
using test::kBookA;
using test::uid;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Times here are in milliseconds, the unit the test clock and every createdAt use; kDay is 24 ×
// kHour.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kHour = 3'600'000;

// Each test gets a fresh database holding the rich book, and a store whose files live in a
// snapshots folder inside the test's temporary directory.
struct Backups : ::testing::Test {
    db::test::TestDb t;
    BackupStore store{t.dir.path() / "snapshots"};

    void SetUp() override {
        // The fixture SQL adds only the custom currency, while its accounts and transactions use
        // RUB and USD, so the seed currencies must exist before it runs.
        ledger::ensureSeedCurrencies(t.db, t.nextCtx());
        for (const auto& sql : test::richBookSql()) {
            t.db.run(sql);
        }
    }

    // Returns the kinds in the order store.list gives them, which the first test pins down as
    // newest first.
    std::vector<std::string> kinds(const std::optional<std::string>& book = kBookA) {
        std::vector<std::string> out;
        for (const auto& e : store.list(book)) {
            out.push_back(e.kind);
        }
        return out;
    }

    // Takes a real backup of book A for device "dev-a"; its createdAt comes from the test clock,
    // which the failed-write test relies on to predict the file name.
    TakenBackup take(std::string_view kind) {
        return takeBackup(t.db, store, "dev-a", kBookA, kind);
    }

    // Writes a four-byte payload directly through the store with a chosen createdAt, skipping
    // coalescing and de-duplication, so retention can be checked on exact ages.
    void plant(std::string_view kind, std::int64_t createdAt) {
        store.write(kBookA, kind, "blob", createdAt);
    }
};

TEST_F(Backups, TheStoreListsOnlyBackupFilesNewestFirst) {
    plant("manual", 1000);
    plant("sync", 3000);
    // create_directories does nothing if the plants already made the folder; it is there so the
    // stray files below can be written.
    fs::create_directories(store.folder());
    // Each stray name must be left out for a different reason: no backup pattern, another book
    // ("x"), an unknown kind, and a hidden temporary file; each holds one byte.
    for (const std::string& name :
         std::vector<std::string>{"notes.txt", "x__0000000000001__manual.snap.gz",
                                  kBookA + "__0000000000002__weird.snap.gz",
                                  "." + kBookA + "__0000000000009__manual.snap.gz.tmp-1"}) {
        std::ofstream(store.folder() / name) << "x";
    }
    // Files of earlier versions: the old suffix and the old calendar kinds.
    std::ofstream(store.folder() / (kBookA + "__0000000002000__daily.snap.enc")) << "old";
    // A directory that carries a valid backup name must be skipped as well.
    fs::create_directory(store.folder() / (kBookA + "__0000000004000__manual.snap.gz"));

    // Three entries are expected: sync at 3000, the old daily file at 2000 listed as manual, and
    // manual at 1000.
    const auto entries = store.list(kBookA);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, kBookA + "__0000000003000__sync.snap.gz");
    EXPECT_EQ(entries[1].kind, "manual");  // the daily one
    EXPECT_EQ(entries[1].byteSize, 3);
    EXPECT_EQ(entries[2].createdAt, 1000);
    EXPECT_EQ(store.read(entries[1].id), "old");
    EXPECT_TRUE(store.list(uid(2)).empty());
    // The two planted four-byte blobs and the three-byte old file give 11; the one-byte stray
    // files do not count.
    EXPECT_EQ(store.totalBytes(kBookA), 4 + 4 + 3);
}

TEST_F(Backups, IdsThatAreNotBackupFileNamesNeverBecomePaths) {
    plant("manual", 1000);
    std::ofstream(t.dir.path() / "secret.snap.gz") << "secret";
    // The ids are relative paths, an absolute path, a name followed by "..", an empty id, and a
    // well-formed name with no file behind it; each must be refused as not found instead of being
    // opened.
    for (const std::string& id : std::vector<std::string>{
             "../secret.snap.gz", "../snapshots/" + kBookA + "__0000000001000__manual.snap.gz",
             "/etc/passwd", kBookA + "__0000000001000__manual.snap.gz/..", "",
             kBookA + "__0000000009999__manual.snap.gz"}) {
        EXPECT_THROW(store.read(id), BackupNotFoundError) << id;
        EXPECT_THROW(store.find(id), BackupNotFoundError) << id;
    }
    EXPECT_THROW(store.remove("../secret.snap.gz"), BackupNotFoundError);
    // The refused removal left the file outside the store untouched.
    EXPECT_TRUE(fs::exists(t.dir.path() / "secret.snap.gz"));
    // Deleting a file already gone is no error.
    store.remove(kBookA + "__0000000001000__manual.snap.gz");
    store.remove(kBookA + "__0000000001000__manual.snap.gz");
}

TEST_F(Backups, AFailedWriteIsRaisedAndLeavesNothingListed) {
    // The temporary file cannot be created (a folder stands at its name): the failure is
    // raised and neither a partial file nor the temporary one is left.
    fs::create_directories(store.folder());
    // The blocking directory gets the temporary name the store is expected to use: a dot, the
    // final name, ".tmp-" and this process id. It therefore collides with the write that take is
    // about to make.
    const std::string name = backupFileName(kBookA, t.clock.now(), "manual");
    fs::create_directory(store.folder() / ("." + name + ".tmp-" + std::to_string(::getpid())));
    EXPECT_THROW(take("manual"), BackupStoreError);
    EXPECT_TRUE(store.list().empty());
    // Zero entries means the folder holds no backup and no temporary file, and the directory
    // planted at the temporary name is gone too.
    EXPECT_EQ(std::distance(fs::directory_iterator(store.folder()), fs::directory_iterator()), 0);
}

TEST_F(Backups, AutomaticKindsCoalesceWithinFifteenMinutes) {
    const TakenBackup first = take("pre-sync");
    EXPECT_TRUE(first.written);
    EXPECT_TRUE(first.entry.id.ends_with(".snap.gz"));
    t.db.run("UPDATE tag SET name = 'отпуск' WHERE id = ?", {uid(13)});
    // Five minutes is inside the fifteen-minute window, so even the changed tag does not produce a
    // new file.
    t.clock.advance(5 * 60'000);
    const TakenBackup second = take("sync");  // another kind of the same group
    EXPECT_FALSE(second.written);
    // A coalesced call returns the earlier entry rather than an empty result.
    EXPECT_EQ(second.entry.id, first.entry.id);
    // A manual backup is never coalesced.
    EXPECT_TRUE(take("manual").written);
    // The manual backup was taken five minutes after pre-sync, so it lists first.
    EXPECT_THAT(kinds(), ElementsAre("manual", "pre-sync"));
}

TEST_F(Backups, AnUnchangedBookIsNotStoredTwice) {
    const TakenBackup first = take("every-n-ops");
    t.clock.advance(20 * 60'000);  // past the window: only the content can stop it
    const TakenBackup same = take("pre-sync");
    EXPECT_FALSE(same.written);
    // The de-duplicated call also returns the existing entry.
    EXPECT_EQ(same.entry.id, first.entry.id);

    t.db.run("UPDATE tag SET name = 'отпуск' WHERE id = ?", {uid(13)});
    t.clock.advance(20 * 60'000);
    // After a real change, a second file appears even though the kind matches the previous call.
    EXPECT_TRUE(take("pre-sync").written);
    EXPECT_EQ(store.list(kBookA).size(), 2u);
}

// One backup at start when the newest is a day old or the book has none; the retention
// thins them like the other automatic kinds.
TEST_F(Backups, AStartupBackupWhenTheNewestIsADayOld) {
    const auto first = backupAtStart(t.db, store, "dev-a", kBookA);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->written);
    EXPECT_EQ(first->entry.kind, "startup");
    // One millisecond short of a day, the first startup backup is still too recent.
    t.clock.advance(kDay - 1);
    EXPECT_FALSE(backupAtStart(t.db, store, "dev-a", kBookA));
    t.clock.advance(1);
    // After exactly a day, the planted manual backup, one hour old, becomes the newest and blocks
    // the startup backup.
    plant("manual", t.clock.now() - kHour);  // any kind counts as the newest
    EXPECT_FALSE(backupAtStart(t.db, store, "dev-a", kBookA));
    // Another day later, the newest backup is a day and an hour old. The tag change keeps
    // de-duplication from folding this backup into the first one.
    t.clock.advance(kDay);
    t.db.run("UPDATE tag SET name = 'отпуск' WHERE id = ?", {uid(13)});
    EXPECT_TRUE(backupAtStart(t.db, store, "dev-a", kBookA));
    EXPECT_THAT(kinds(), ElementsAre("startup", "manual", "startup"));
    // Evaluated two days later with one retained day, both startup backups are past retention and
    // go; the manual one stays whatever its age.
    applyRollingRetention(store, kBookA, 1, t.clock.now() + 2 * kDay);
    EXPECT_THAT(kinds(), ElementsAre("manual"));
}

TEST_F(Backups, RollingRetentionOverPlantedFiles) {
    // With now at 400 days, every planted age up to 400 days still gives a non-negative timestamp.
    const std::int64_t now = 400 * kDay;
    struct Case {
        const char* what;
        // Ages are counted back from now.
        std::vector<std::pair<std::string, std::int64_t>> planted;  // kind, age
        int retainDays;
        std::vector<std::pair<std::string, std::int64_t>> kept;
    };
    // Integer division floors the moment three days ago to the start of its clock hour; the eight
    // imports then sit at minutes 0 to 7 of that hour, and only minute 7 survives.
    const std::int64_t hourStart = (now - 3 * kDay) / kHour * kHour;
    std::vector<std::pair<std::string, std::int64_t>> eightImports;
    for (int i = 0; i < 8; ++i) {
        eightImports.emplace_back("import", now - (hourStart + i * 60'000));
    }
    // With retainDays 0 no day limit applies here, because the file 100 days old survives. now
    // falls on a day boundary, so the ages 10d+1h and 10d+2h land at 23:00 and 22:00 of one day
    // and only the newer is kept. The case expects 100d and 101d to share one week, and 400d is
    // past a year.
    const std::vector<Case> cases{
        {"retain 30 days: the old automatic one goes, the old manual one stays",
         {{"sync", 40 * kDay}, {"manual", 40 * kDay}, {"sync", 2 * kHour}},
         30,
         {{"sync", 2 * kHour}, {"manual", 40 * kDay}}},
        {"eight within one clock hour three days ago: the newest of the hour",
         eightImports,
         0,
         {{"import", now - (hourStart + 7 * 60'000)}}},
        {"one per day within a month, one per week within a year, none older",
         {{"sync", 10 * kDay + kHour},
          {"sync", 10 * kDay + 2 * kHour},
          {"sync", 100 * kDay},
          {"sync", 101 * kDay},
          {"sync", 400 * kDay}},
         0,
         {{"sync", 10 * kDay + kHour}, {"sync", 100 * kDay}}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder.
        fs::remove_all(store.folder());
        for (const auto& [kind, age] : c.planted) {
            plant(kind, now - age);
        }
        applyRollingRetention(store, kBookA, c.retainDays, now);
        std::vector<std::pair<std::string, std::int64_t>> kept;
        for (const auto& e : store.list(kBookA)) {
            // Ages are recomputed from the listed createdAt in newest-first order, the same order
            // c.kept is written in.
            kept.emplace_back(e.kind, now - e.createdAt);
        }
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST_F(Backups, TheCapOfFiftyNeverRemovesManualBackups) {
    const std::int64_t now = 10 * kDay;
    // There are 55 sync files one second apart plus one manual file at 999 s, the oldest: 56 files
    // against a cap of 50.
    for (int i = 0; i < 55; ++i) {
        plant("sync", now - i * 1000);
    }
    plant("manual", now - 999'000);
    // Six files go, and all of them are sync because the manual one is exempt; it stays last as
    // the oldest.
    EXPECT_EQ(applyRollingRetention(store, kBookA, 30, now).prunedCount, 6);
    const auto left = store.list(kBookA);
    EXPECT_EQ(left.size(), 50u);
    EXPECT_EQ(left.back().kind, "manual");

    fs::remove_all(store.folder());
    // The 52 manual files exceed the cap on their own, so the newer sync file is the one removed
    // and every manual file stays.
    for (int i = 0; i < 52; ++i) {
        plant("manual", now - i * 1000);
    }
    plant("sync", now - 1);
    applyRollingRetention(store, kBookA, 30, now);
    EXPECT_EQ(store.list(kBookA).size(), 52u);
    EXPECT_THAT(kinds(), ::testing::Each("manual"));
}

TEST_F(Backups, SettingsReadTheirDefaultsAndRefuseOtherNumbers) {
    // "25" is refused, as the error check below shows, so reading falls back to the default 0,
    // just as "abc" falls back to 30.
    db::setSetting(t.db, "autobackup.every_n_ops", "25");
    db::setSetting(t.db, "autobackup.retain_days", "abc");
    const BackupSettings s = readBackupSettings(t.db);
    EXPECT_EQ(s.everyNOps, 0);
    EXPECT_EQ(s.retainDays, 30);
    EXPECT_TRUE(s.beforeSync);
    EXPECT_FALSE(s.onSync);
    EXPECT_EQ(backupSettingError("autobackup.every_n_ops", "25"),
              "Invalid autobackup.every_n_ops: 25");
    EXPECT_EQ(backupSettingError("autobackup.retain_days", "31"),
              "Invalid autobackup.retain_days: 31");
    // 31 is refused while 365 passes, so the check is not a plain upper bound.
    EXPECT_EQ(backupSettingError("autobackup.retain_days", "365"), std::nullopt);

    BackupSettings next = s;
    next.everyNOps = 25;
    // saveBackupSettings takes the new and the previous settings and refuses 25 with the same text
    // backupSettingError produces.
    EXPECT_THAT([&] { saveBackupSettings(t.db, next, s); },
                ::testing::ThrowsMessage<Error>("Invalid autobackup.every_n_ops: 25"));
    next.everyNOps = 50;
    next.onSync = true;
    saveBackupSettings(t.db, next, s);
    // The read equals next even though retain_days still holds "abc", because "abc" reads as the
    // default 30 that next carries.
    EXPECT_EQ(readBackupSettings(t.db), next);
    // Only the changed keys were written.
    EXPECT_FALSE(db::getSetting(t.db, "autobackup.before_sync"));
    EXPECT_EQ(db::getSetting(t.db, "autobackup.retain_days"), "abc");
}

TEST_F(Backups, EveryNOperationsCountsTheChangeLogAcrossProcesses) {
    // Each edit uses one WriteContext, so its two events share a clock value and count as one
    // operation.
    auto edit = [&] {
        const db::WriteContext ctx = t.nextCtx();
        // One operation: two events under one clock value.
        for (const char* table : {"transaction", "transaction_tag"}) {
            db::recordSyncEvent(
                t.db, {kBookA, table, t.db.newId(), db::SyncOp::Insert, Json::object()}, ctx);
        }
    };
    // backupAfterEdits receives only the database, store and device, so the count it keeps between
    // calls is not held in any of the test's variables.
    auto check = [&] { return backupAfterEdits(t.db, store, "dev-a").size(); };
    EXPECT_EQ(check(), 0u);  // off
    db::setSetting(t.db, "autobackup.every_n_ops", "10");
    // Turning N on does not count earlier history; this check only sets the starting point.
    EXPECT_EQ(check(), 0u);  // starts counting
    for (int i = 0; i < 9; ++i) {
        edit();
        EXPECT_EQ(check(), 0u) << i;  // each check stands for a separate process
    }
    edit();
    // The tenth operation reaches N=10, and exactly one backup is written.
    EXPECT_EQ(check(), 1u);
    EXPECT_THAT(kinds(), ElementsAre("every-n-ops"));
    edit();
    // The count restarts after a backup, so a single further operation is not enough.
    EXPECT_EQ(check(), 0u);

    // A new N starts the count again.
    db::setSetting(t.db, "autobackup.every_n_ops", "50");
    for (int i = 0; i < 12; ++i) {
        edit();
    }
    // Twelve operations are too few for N=50.
    EXPECT_EQ(check(), 0u);
    db::setSetting(t.db, "autobackup.every_n_ops", "10");
    // Switching back to 10 still gives no backup after twelve operations, which shows a changed N
    // starts the count again.
    EXPECT_EQ(check(), 0u);
}

TEST_F(Backups, ARestoreKeepsTheStateBeforeAndPausesSync) {
    // The blob captures the book before the tag change, with tag 13 holding its fixture name.
    const Bytes blob = serializeBookSnapshot(t.db, kBookA, desktopSnapshotMeta("dev-a")).blob;
    t.db.run("UPDATE tag SET name = 'отпуск' WHERE id = ?", {uid(13)});
    // An active sync state is planted so the restore can be seen replacing it with the paused one.
    db::setSetting(t.db, "sync.book.state." + kBookA, "active");
    t.clock.advance(kHour);

    const BackupRestore r =
        restoreWithSafetyBackup(t.db, store, "dev-a", blob, std::nullopt, t.nextCtx());
    ASSERT_TRUE(r.safetyBackup);
    EXPECT_EQ(r.safetyBackup->kind, "pre-restore");
    EXPECT_EQ(host::asText(t.db.get("SELECT name FROM tag WHERE id = ?", {uid(13)})->at(0)),
              "поездка");
    // Sync for the book is paused, and the restore time is recorded from the clock.
    EXPECT_EQ(db::getSetting(t.db, "sync.book.state." + kBookA), "paused_after_restore");
    EXPECT_EQ(db::getSetting(t.db, "sync.book.restored_at." + kBookA),
              std::to_string(t.clock.now()));
    // The safety backup holds the state the restore replaced.
    const Json saved = decodeSnapshotBlob(store.read(r.safetyBackup->id));
    // The safety backup is written before the book is overwritten, so it still holds the changed
    // name.
    EXPECT_EQ(saved["tags"][0]["name"], "отпуск");
}

TEST_F(Backups, NoSafetyBackupNoRestore) {
    const Bytes blob = serializeBookSnapshot(t.db, kBookA, desktopSnapshotMeta("dev-a")).blob;
    t.db.run("UPDATE tag SET name = 'отпуск' WHERE id = ?", {uid(13)});
    std::ofstream(t.dir.path() / "blocker") << "a file where the folder should be";
    // A regular file stands where the store's folder should be, so no backup can be written under
    // it.
    const BackupStore blocked{t.dir.path() / "blocker"};
    try {
        restoreWithSafetyBackup(t.db, blocked, "dev-a", blob, std::nullopt, t.nextCtx());
        FAIL();
    } catch (const BackupStoreError& e) {
        // The message of the store error raised when the safety backup cannot be written is
        // checked by its text.
        EXPECT_THAT(e.what(), HasSubstr("восстановление отменено"));
    }
    // The tag keeps the changed name: when the safety backup fails, the restore never touches the
    // database.
    EXPECT_EQ(host::asText(t.db.get("SELECT name FROM tag WHERE id = ?", {uid(13)})->at(0)),
              "отпуск");
}

}  // namespace
}  // namespace zorvik::dataformat
