// The backups tab of the settings: the start-up backup, create → listed → restore (with
// its confirmation and safety backup) → delete, the settings dialog, and a restore that
// fails leaving the book as it was.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <fstream>

#include "dataformat/backup_store.h"
#include "db/settings.h"
#include "ledger/tag.h"
#include "ui/screens/settings/backups_tab.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

using dataformat::BackupStore;

// Each test gets a private home with one seeded book; home.start() boots it and takes the start-up
// backup, so every test begins with one backup in the list.
struct BackupsTabUi : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        appcore::FirstBook book;
        book.name = "Дом";
        bookId = home.seedBook(book);
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
        home.shell().navigate("settings");
        auto* settings = static_cast<SettingsScreen*>(home.shell().screenWidget("settings"));
        tab = settings->findChild<BackupsTab*>();
        ASSERT_NE(tab, nullptr);
        // Selects the settings' last tab, then waits until the backups tab has loaded and shows at
        // least the start-up backup row.
        settings->tabBar()->setCurrentIndex(settings->tabBar()->count() - 1);
        ASSERT_TRUE(test::waitFor([&] { return tab->loaded() && rowCount() > 0; }));
    }
    void TearDown() override { home.stop(); }

    // Reads backups straight from the store under the home's local data folder, so assertions see
    // the files themselves and not the tab's view.
    BackupStore backups() const { return BackupStore::underLocalData(home.dirs().localData); }

    // Flattens the tab's grouped view in display order; the tests rely on the newest backup coming
    // first, so index 0 is the one made last.
    std::vector<appcore::BackupRowView> rows() const {
        std::vector<appcore::BackupRowView> out;
        for (const auto& g : tab->view().groups) {
            out.insert(out.end(), g.rows.begin(), g.rows.end());
        }
        return out;
    }
    std::size_t rowCount() const { return rows().size(); }

    // Runs the count on the app's worker, against the same store the window writes to; the result
    // arrives in the second callback.
    std::int64_t tagCount() {
        // -1 means no answer yet: any real count is 0 or more, which is what the wait below
        // checks.
        std::int64_t n = -1;
        home.root().worker().run(
            tab,
            [&] {
                return host::asInt(home.root()
                                       .store()
                                       ->db()
                                       .get("SELECT count(*) FROM tag WHERE deleted_at IS NULL")
                                       ->at(0));
            },
            [&](std::int64_t count) { n = count; });
        EXPECT_TRUE(test::waitFor([&] { return n >= 0; }));
        return n;
    }

    test::DesktopHome home;
    std::string bookId;
    BackupsTab* tab = nullptr;
};

TEST_F(BackupsTabUi, OneBackupAtStartNotAgainWithinADay) {
    const auto listed = backups().list(bookId);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].kind, "startup");
    EXPECT_EQ(rows()[0].kindLabel, "при запуске");
    EXPECT_EQ(rows()[0].badge, "сейчас");
    EXPECT_EQ(tab->view().last.value, "только что");

    // A second start on the same home; the list staying at one entry shows the start-up backup is
    // not taken again.
    home.start();  // the next start, an hour or a minute later
    ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    // Drains the worker so anything the second start queued has finished before the count.
    home.root().worker().drain();
    EXPECT_EQ(backups().list(bookId).size(), 1u);
}

TEST_F(BackupsTabUi, CreateRestoreAndDelete) {
    QTest::mouseClick(tab->createButton(), Qt::LeftButton);
    EXPECT_TRUE(tab->progressPanel()->isVisible());
    // Two rows: the start-up backup and the new manual one, which is listed first as the newest.
    ASSERT_TRUE(test::waitFor([&] { return !tab->busy() && rowCount() == 2; }));
    const appcore::BackupRowView manual = rows()[0];
    EXPECT_EQ(manual.entry.kind, "manual");
    EXPECT_EQ(manual.badge, "сейчас");
    EXPECT_EQ(tab->view().count.value, "2");
    // The progress closes a moment after the end.
    ASSERT_TRUE(test::waitFor([&] { return !tab->progressPanel()->isVisible(); }));

    // An edit after the backup, which the restore takes back.
    const std::int64_t tagsBefore = tagCount();
    // Writes a tag through the shell, as an edit in the window would, so the restore below has one
    // extra tag to take back.
    bool written = false;
    home.shell().write(
        [this](db::Store& store) {
            ledger::createTag(store.db(), store.ctx(), {bookId, "отпуск"});
        },
        "", [&](std::exception_ptr) { written = true; });
    ASSERT_TRUE(test::waitFor([&] { return written; }));
    EXPECT_EQ(tagCount(), tagsBefore + 1);

    // askRestore opens the confirmation for that backup id; the test reads its text and presses
    // confirm.
    BackupConfirmDialog* confirm = tab->askRestore(manual.entry.id);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), "Восстановить бэкап?");
    bool mentionsTime = false;
    for (auto* label : confirm->findChildren<QLabel*>()) {
        mentionsTime |=
            label->text() == QString::fromStdString("Книга вернётся к состоянию на " + manual.time +
                                                    " (" + manual.size + ").");
    }
    EXPECT_TRUE(mentionsTime);
    EXPECT_EQ(confirm->confirmButton()->text(), "Восстановить и отключить синк");
    // QPointer becomes null once the dialog is deleted, which is how the wait tells that the
    // dialog closed.
    QPointer<BackupConfirmDialog> guard(confirm);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    // Three rows after the restore: start-up, manual, and the pre-restore safety backup.
    ASSERT_TRUE(test::waitFor([&] { return !guard && !tab->busy() && rowCount() == 3; }));
    EXPECT_EQ(tagCount(), tagsBefore);
    // The state before the restore was kept, and the restored backup is the current row.
    const auto after = rows();
    EXPECT_EQ(after[0].entry.kind, "pre-restore");
    EXPECT_FALSE(after[0].current);
    EXPECT_TRUE(after[1].current);
    EXPECT_EQ(after[1].entry.id, manual.entry.id);
    auto store = home.root().store();
    // A restore leaves a sync.book.restored_at setting keyed by the book id.
    EXPECT_TRUE(db::getSetting(store->db(), "sync.book.restored_at." + bookId).has_value());

    BackupConfirmDialog* remove = tab->askDelete(manual.entry.id);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->windowTitle(), "Удалить бэкап?");
    guard = remove;
    QTest::mouseClick(remove->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !guard && rowCount() == 2; }));
    for (const auto& e : backups().list(bookId)) {
        EXPECT_NE(e.id, manual.entry.id);
    }
    EXPECT_TRUE(rows()[0].current);  // the deleted one was current: the newest is now
}

TEST_F(BackupsTabUi, SettingsDialogSavesTheChangedKeys) {
    BackupSettingsDialog* dialog = tab->openSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->beforeSyncBox()->isChecked());
    // The every-N choice stays disabled until its check box is ticked.
    EXPECT_FALSE(dialog->everyChoice()->isEnabled());
    dialog->everyBox()->setChecked(true);
    dialog->everyChoice()->setCurrentIndex(dialog->everyChoice()->findData(10));
    QPointer<BackupSettingsDialog> guard(dialog);
    // Ctrl+Return accepts the dialog and saves.
    QTest::keyClick(dialog, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return !guard; }));
    // The saved value reaches the tab's view asynchronously, hence the wait.
    ASSERT_TRUE(test::waitFor([&] { return tab->view().settings.everyNOps == 10; }));
    EXPECT_EQ(tab->findChild<QLabel*>("backupsAutoSummary")->text(),
              "При синхронизации · перед импортом · при откате импорта · каждые 10 операций · "
              "чистить старше 30 дней");
    auto store = home.root().store();
    EXPECT_EQ(db::getSetting(store->db(), "autobackup.every_n_ops"), "10");
    // Unchanged keys are not written.
    EXPECT_FALSE(db::getSetting(store->db(), "autobackup.before_sync").has_value());

    // Escape closes without saving.
    dialog = tab->openSettings();
    dialog->everyBox()->setChecked(false);
    guard = dialog;
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !guard; }));
    // Still "10": the unticked box of the escaped dialog was not written.
    EXPECT_EQ(db::getSetting(store->db(), "autobackup.every_n_ops"), "10");
}

// The edits made in the window count towards the every-N backup.
TEST_F(BackupsTabUi, EveryTenEditsOfTheWindowTakeABackup) {
    int done = 0;
    // Every write counts its completion in done and fails the test on an error, so the waits below
    // know all queued writes have ended.
    const auto write = [&](std::function<void(db::Store&)> job) {
        home.shell().write(std::move(job), "", [&](std::exception_ptr error) {
            EXPECT_FALSE(error);
            ++done;
        });
    };
    // Sets the threshold to ten through the same write path as the edits.
    write([](db::Store& store) { db::setSetting(store.db(), "autobackup.every_n_ops", "10"); });
    for (int i = 0; i < 9; ++i) {
        write([this, i](db::Store& store) {
            ledger::createTag(store.db(), store.ctx(), {bookId, "тег " + std::to_string(i)});
        });
    }
    // Ten writes done (the setting plus nine tags) and still only the start-up backup: nine tag
    // edits stay under the threshold.
    ASSERT_TRUE(test::waitFor([&] { return done == 10; }));
    EXPECT_EQ(backups().list(bookId).size(), 1u);  // the start-up one
    write([this](db::Store& store) {
        ledger::createTag(store.db(), store.ctx(), {bookId, "десятый"});
    });
    ASSERT_TRUE(test::waitFor([&] { return done == 11; }));
    const auto listed = backups().list(bookId);
    ASSERT_EQ(listed.size(), 2u);
    // The tenth edit takes the backup, listed first with the every-n-ops kind.
    EXPECT_EQ(listed[0].kind, "every-n-ops");
}

TEST_F(BackupsTabUi, AFailedRestoreShowsTheErrorAndChangesNothing) {
    // Writes a manual backup whose content is a plain string, then reloads the tab so it shows as
    // the newest row.
    backups().write(bookId, "manual", "not a snapshot", home.root().store()->now());
    tab->reload();
    ASSERT_TRUE(test::waitFor([&] { return rowCount() == 2; }));
    const std::string broken = rows()[0].entry.id;
    BackupConfirmDialog* confirm = tab->askRestore(broken);
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    // The failure shows in the tab's error box, and the tab is no longer busy.
    ASSERT_TRUE(test::waitFor([&] { return tab->errorBox() != nullptr; }));
    EXPECT_FALSE(tab->busy());
    bool titled = false;
    for (auto* label : tab->errorBox()->findChildren<QLabel*>()) {
        titled |= label->text() == "Не удалось восстановить из бэкапа";
    }
    EXPECT_TRUE(titled);
    // Nothing was written: no safety backup of a restore that never started.
    EXPECT_EQ(backups().list(bookId).size(), 2u);
    EXPECT_FALSE(db::getSetting(home.root().store()->db(), "sync.book.restored_at." + bookId));
}

}  // namespace
}  // namespace zorvik::ui
