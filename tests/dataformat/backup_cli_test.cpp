// zorvik-cli snapshot and backup commands, run as separate processes on private homes:
// export, show and restore of a file, backups made, listed, restored, deleted and pruned,
// the settings' texts, the every-N-operations trigger across processes, a restore on a new
// computer, and backups that survive a kill in the middle of their writing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/json.h"
#include "dataformat/backup_store.h"
#include "dataformat/snapshot_restore.h"
#include "db/store.h"
#include "host/app_dirs.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::runCli;
using ::testing::HasSubstr;

// Each test gets a fresh temporary home holding one book. SetUp uses ASSERT, so a test does not
// run when the book could not be made.
struct BackupCli : ::testing::Test {
    test::TempDir home;
    std::string bookId;

    void SetUp() override {
        auto made = runCli(home.path(), {"--json", "book", "add", "Личная"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        bookId = Json::parse(made.out)["id"];
    }

    // Runs the CLI in the given home and expects exit code 0. The result is returned even on
    // failure, so callers can still read its output.
    test::ProcessResult ok(const test::TempDir& where, const std::vector<std::string>& args) {
        auto r = runCli(where.path(), args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    }
    // Same check, run in the fixture's own home.
    test::ProcessResult ok(const std::vector<std::string>& args) { return ok(home, args); }

    // Lists backups as JSON. With --all, backups of deleted books are listed too.
    Json backups(bool all = false) {
        std::vector<std::string> args{"--json", "backup", "list"};
        if (all) {
            args.push_back("--all");
        }
        return Json::parse(ok(args).out);
    }

    // Counts the categories of bookId in the given home. This also works in a fresh home after a
    // restore, because the restore keeps the book id.
    std::int64_t categories(const test::TempDir& where) {
        return static_cast<std::int64_t>(
            Json::parse(ok(where, {"--json", "--book", bookId, "category", "list"}).out).size());
    }
};

TEST_F(BackupCli, SnapshotExportShowAndRestore) {
    const std::string file = (home.path() / "book.snap.gz").string();
    // export prints only the written path and a newline.
    EXPECT_EQ(ok({"snapshot", "export", "--out", file}).out, file + "\n");
    const std::string shown = ok({"snapshot", "show", file}).out;
    // show pretty-prints the document with a two-space indent, and format and format_version sit
    // next to each other.
    EXPECT_THAT(shown, HasSubstr("\n  \"format\": \"zorvik\",\n  \"format_version\": \"1.1\""));
    // The category count is taken before one extra category is added, so the restore can be seen
    // undoing it.
    const std::int64_t before = categories(home);
    ok({"category", "add", "Лишняя", "--kind", "expense"});

    // Not at a terminal a restore must be confirmed with --yes; nothing changes without it.
    auto refused = runCli(home.path(), {"snapshot", "restore", file});
    // Without --yes the command exits with code 1, names the flag and leaves the extra category in
    // place.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("--yes"));
    EXPECT_EQ(categories(home), before + 1);

    // With --yes, the count returns to what it was before the extra category.
    auto restored = ok({"snapshot", "restore", file, "--yes"});
    EXPECT_THAT(restored.out, HasSubstr("Восстановлена книга «Личная»"));
    EXPECT_EQ(categories(home), before);
    // The state it replaced is kept as a backup.
    EXPECT_EQ(backups()[0]["kind"], "pre-restore");

    // A --book id that the file does not hold is refused, and the message lists the book ids the
    // file does hold.
    auto other = runCli(home.path(), {"--book", "00000000-0000-7000-8000-000000000099", "snapshot",
                                      "restore", file, "--yes"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_THAT(
        other.err,
        HasSubstr("Snapshot не содержит книгу 00000000-0000-7000-8000-000000000099: books=" +
                  bookId));
}

TEST_F(BackupCli, ABackupRestoresOntoANewComputer) {
    const std::int64_t count = categories(home);
    // create prints the backup id and a newline. The id is the file name under data/snapshots.
    const std::string id = ok({"backup", "create"}).out;
    // Drops the trailing newline to get the file name.
    const fs::path file = home.path() / "data" / "snapshots" / id.substr(0, id.size() - 1);
    ASSERT_TRUE(fs::exists(file)) << file;

    // The fresh home has no book. Restoring the copied file brings back the same book id and the
    // same number of categories.
    test::TempDir fresh;
    const fs::path copied = fresh.path() / "copy.snap.gz";
    fs::copy_file(file, copied);
    ok(fresh, {"snapshot", "restore", copied.string(), "--yes"});
    EXPECT_EQ(categories(fresh), count);
    const Json books = Json::parse(ok(fresh, {"--json", "book", "list"}).out);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0]["id"], bookId);
}

TEST_F(BackupCli, BackupsAreCreatedListedRestoredDeletedAndPruned) {
    // The output is far shorter than 200 characters, so the substring keeps all of it, newline
    // included.
    const std::string id = ok({"backup", "create"}).out.substr(0, 200);
    const Json list = backups();
    ASSERT_EQ(list.size(), 1u);
    std::vector<std::string> keys;
    // ElementsAre checks both the key names and their order.
    for (const auto& [k, v] : list[0].items()) {
        keys.push_back(k);
    }
    EXPECT_THAT(keys, ::testing::ElementsAre("id", "bookId", "kind", "createdAt", "byteSize"));
    EXPECT_EQ(list[0]["kind"], "manual");
    EXPECT_EQ(list[0]["id"].get<std::string>() + "\n", id);
    EXPECT_TRUE(list[0]["id"].get<std::string>().ends_with(".snap.gz"));

    // Ids that point outside the snapshot folder, or that name no backup, all get "not found" from
    // restore and from delete.
    for (const std::string bad : {"../x", "../../etc/passwd", "/tmp/x.snap.gz", "nothing"}) {
        auto r = runCli(home.path(), {"backup", "restore", bad, "--yes"});
        EXPECT_EQ(r.exitCode, 1) << bad;
        EXPECT_THAT(r.err, HasSubstr("не найден")) << bad;
        EXPECT_EQ(runCli(home.path(), {"backup", "delete", bad}).exitCode, 1);
    }

    // An extra category is added first. The restore then saves the state it replaces as a second
    // backup, so the list grows to 2.
    ok({"category", "add", "Лишняя", "--kind", "expense"});
    const std::string manual = list[0]["id"];
    auto restored = ok({"backup", "restore", manual, "--yes"});
    EXPECT_THAT(restored.out, HasSubstr("Прежнее состояние сохранено в бэкап"));
    EXPECT_EQ(backups().size(), 2u);

    // After the manual backup is deleted, the pre-restore backup remains, and prune finds nothing
    // to remove.
    ok({"backup", "delete", manual});
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_THAT(ok({"backup", "prune"}).out, HasSubstr("Удалено бэкапов: 0"));
}

TEST_F(BackupCli, SettingsTakeOnlyTheirChoices) {
    // Each setting accepts only a fixed set of values: 25 and 31 are refused with the key and
    // value quoted, and 7 is accepted.
    auto bad = runCli(home.path(), {"settings", "set", "autobackup.every_n_ops", "25"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_THAT(bad.err, HasSubstr("Invalid autobackup.every_n_ops: 25"));
    bad = runCli(home.path(), {"settings", "set", "autobackup.retain_days", "31"});
    EXPECT_THAT(bad.err, HasSubstr("Invalid autobackup.retain_days: 31"));
    ok({"settings", "set", "autobackup.retain_days", "7"});
    // get prints the stored value followed by a newline.
    EXPECT_EQ(ok({"settings", "get", "autobackup.retain_days"}).out, "7\n");
}

TEST_F(BackupCli, EveryNOperationsCountsCommandsOfSeparateProcesses) {
    // With a threshold of 10, nine category adds in separate processes make no backup, and the
    // tenth makes one of kind every-n-ops. The count therefore has to outlive each process.
    ok({"settings", "set", "autobackup.every_n_ops", "10"});
    for (int i = 0; i < 9; ++i) {
        ok({"category", "add", "Категория " + std::to_string(i), "--kind", "expense"});
    }
    EXPECT_TRUE(backups().empty());
    ok({"category", "add", "Десятая", "--kind", "expense"});
    const Json list = backups();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["kind"], "every-n-ops");
}

TEST_F(BackupCli, BackupsOfADeletedBookStayListedUnderAll) {
    // A second book is backed up through --book, then archived and deleted, in that order.
    auto made = runCli(home.path(), {"--json", "book", "add", "Старая"});
    const std::string old = Json::parse(made.out)["id"];
    ok({"--book", old, "backup", "create"});
    ok({"book", "archive", old});
    ok({"book", "delete", old});
    // The plain list hides backups of deleted books. --all shows them, and the human output marks
    // the book as deleted.
    EXPECT_TRUE(backups().empty());
    const Json all = backups(true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["bookId"], old);
    EXPECT_THAT(ok({"backup", "list", "--all"}).out, HasSubstr("книга удалена"));

    // And the deleted book comes back from it.
    ok({"backup", "restore", all[0]["id"], "--yes"});
    // The restore brings the deleted book back next to the fixture's book.
    const Json books = Json::parse(ok({"--json", "book", "list"}).out);
    EXPECT_EQ(books.size(), 2u);
}

// A large book, so that the backup's writing takes long enough to be interrupted.
void fillLargeBook(const fs::path& home, const std::string& bookId) {
    // Writes straight into the home's database without the CLI: one account, then 60000 expenses
    // from a recursive CTE. Their ids are padded with zeros from i, their amounts run from -1 to
    // -60000, and they are one minute apart.
    const host::AppDirs dirs = host::resolveAppDirs(home);
    auto bridge = db::makeHostBridge(dirs);
    db::Db db(bridge, bridge->load(db::kDatabaseUrl));
    const std::string account = "00000000-0000-7000-8000-00000000a001";
    db.run(
        "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
        "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 1, 1, 'h', 'd')",
        {account, bookId});
    db.run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
        "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
        "occurred_at, description, created_at, updated_at, hlc, device_id) SELECT "
        "printf('00000000-0000-7000-9000-%012d', i), ?, ?, 'expense', -i, 'RUB', "
        "1700000000000 + i * 60000, 'Покупка номер ' || i, 1, 1, 'h', 'd' FROM n",
        {bookId, account});
    // Closed before any CLI process runs against the same home.
    bridge->close();
}

TEST_F(BackupCli, AKillDuringBackupCreateLeavesEveryListedBackupRestorable) {
    // A complete backup exists before any interrupted one.
    fillLargeBook(home.path(), bookId);
    ok({"backup", "create"});  // one complete backup to begin with
    // Increasing delays stop the child at different points of its work. SIGKILL cannot be caught,
    // so the child runs no cleanup of its own.
    for (int delayMs : {5, 40, 120, 250, 400, 700}) {
        const pid_t pid = fork();
        // The child execs the CLI directly, so the parent holds its pid. _exit(127) covers a
        // failed exec without running the parent's test code in the child.
        if (pid == 0) {
            const std::string cli = test::cliPath();
            const std::string homeArg = home.path().string();
            execl(cli.c_str(), cli.c_str(), "--home", homeArg.c_str(), "backup", "create",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // Reads every listed backup straight from the snapshot folder. Each one must decode to all
    // 60000 transactions, so a partly written file must never show up in the list.
    const dataformat::BackupStore store(home.path() / "data" / "snapshots");
    const Json list = backups(true);
    ASSERT_FALSE(list.empty());
    for (const auto& entry : list) {
        const Json doc = dataformat::decodeSnapshotBlob(store.read(entry["id"].get<std::string>()));
        EXPECT_EQ(doc["transactions"].size(), 60000u) << entry["id"];
    }
    // A restore from the newest works too.
    ok({"backup", "restore", list[0]["id"], "--yes"});
}

}  // namespace
}  // namespace zorvik
