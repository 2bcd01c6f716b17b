// The import wizard from the operations screen, an account's page and the palette: a
// small statement read, mapped, previewed and applied; an apply that fails leaves the book
// as it was; the history tab lists the batch and rolls it back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <fstream>

#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ui/drawers/import/import_wizard.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/settings/import_export_tab.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/notice_banner.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// Each test gets one book named "Дом", made current, with the id of its first account kept in
// cardId. The window starts only after the seeding store has closed.
struct Wizard : ::testing::Test {
    void SetUp() override {
        // TZ is set to UTC and re-read with tzset, so dates from the statement files are turned
        // into times the same way whatever zone the machine is in.
        setenv("TZ", "UTC", 1);
        tzset();
        i18n::setLanguage(i18n::Language::Ru);
        appcore::FirstBook book;
        book.name = "Дом";
        bookId = home.seedBook(book);
        {
            // The store lives in its own block, so it is closed before home.start() boots the
            // window over the same home.
            auto store = home.openStore();
            ledger::setCurrentBookId(store->db(), bookId);
            cardId = ledger::listAccounts(store->db(), bookId).front().id;
        }
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    }
    // Puts the language back to Russian for whatever test runs next.
    void TearDown() override { i18n::setLanguage(i18n::Language::Ru); }

    // Each query opens its own store and returns the first column of the first row as an integer,
    // so the SQL must yield at least one row; a SELECT count(*) always does.
    std::int64_t count(const std::string& sql) {
        auto store = home.openStore();
        return host::asInt((*store->db().get(sql, {}))[0]);
    }

    // Polls until the window has a visible ImportWizard child. On a timeout it returns whatever it
    // found last, which may be null or a hidden wizard.
    ImportWizard* openedWizard() {
        ImportWizard* wizard = nullptr;
        test::waitFor([&] {
            wizard = home.window().findChild<ImportWizard*>();
            return wizard != nullptr && wizard->isVisible();
        });
        return wizard;
    }

    // Opens the wizard from the operations screen and reads `csv` (a file written here).
    ImportWizard* readFile(const std::string& csv) {
        // Any step that does not reach its state returns null: the operations screen missing its
        // import button, the wizard not opening on PickStep, or the read not reaching MapStep. The
        // caller's ASSERT_NE then stops the test.
        home.shell().navigate("diary");
        auto* button = home.window().findChild<QPushButton*>("operationsImport");
        if (button == nullptr) {
            return nullptr;
        }
        button->click();
        ImportWizard* wizard = openedWizard();
        if (wizard == nullptr || wizard->step() != ImportWizard::PickStep) {
            return nullptr;
        }
        const auto path = temp.path() / "выписка.csv";
        // Binary mode writes the bytes exactly as given, so line ends and UTF-8 text reach the
        // wizard unchanged. The temporary stream is destroyed at the end of the statement, which
        // flushes the file before openFile reads it.
        std::ofstream(path, std::ios::binary) << csv;
        wizard->openFile(QString::fromStdString(path.string()));
        // The file is read after openFile returns; reaching MapStep is the sign that the read has
        // finished.
        return test::waitFor([&] { return wizard->step() == ImportWizard::MapStep; }) ? wizard
                                                                                      : nullptr;
    }

    // The settings screen on its "Импорт и экспорт" tab.
    ImportExportTab* openHistory() {
        // The tab is found by its Russian caption, so this helper depends on the language set in
        // SetUp. It returns null when no tab carries that text.
        home.shell().navigate("settings");
        auto* settings = static_cast<SettingsScreen*>(home.shell().screenWidget("settings"));
        if (settings == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < settings->tabBar()->count(); ++i) {
            if (settings->tabBar()->tabText(i) == "Импорт и экспорт") {
                settings->tabBar()->setCurrentIndex(i);
                return settings->findChild<ImportExportTab*>();
            }
        }
        return nullptr;
    }

    void answerNextQuestion(const QString& answer) {
        // The main window is passed as the parent under which the modal question is expected to
        // appear.
        test::answerNextQuestion(&home.window(), answer);
    }

    // Members are destroyed in reverse order, so home is torn down before the temporary directory
    // holding the written statement.
    test::TempDir temp;
    test::DesktopHome home;
    std::string bookId, cardId;
};

// The fixture has three rows. The file line reports 3, while the preview finds 2 importable rows
// and 1 skipped for its date, and that split carries through the summary, the apply button, the
// banner and the history.
TEST_F(Wizard, ReadMapPreviewApplyThenRollBackFromTheHistory) {
    ImportWizard* wizard =
        readFile(test::readFile(test::fixturesDir() / "import" / "wizard_small.csv"));
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(wizard->presetBanner()->isVisible());
    EXPECT_EQ(wizard->findChild<QLabel*>("importFileLine")->text(),
              "Файл: выписка.csv · CSV · ; · 3 строк.");
    // The default-account list is filled after the read, so the test waits for more than one entry
    // before checking that the book's card is preselected.
    ASSERT_TRUE(test::waitFor([&] { return wizard->defaultAccount()->count() > 1; }));
    EXPECT_EQ(wizard->defaultAccount()->currentText(), "Карта · RUB");
    EXPECT_TRUE(wizard->nextButton()->isEnabled());

    // Without a date column the preview cannot open, and says why.
    auto* dateRole = qobject_cast<QComboBox*>(wizard->mappingTable()->cellWidget(0, 2));
    // Row 0, column 2 of the mapping table holds the role combo for the column the wizard preset
    // to "date".
    ASSERT_NE(dateRole, nullptr);
    EXPECT_EQ(dateRole->currentData().toString(), "date");
    // Switching the role to ignore disables Next and names the missing date. Switching it back
    // must enable Next again, which shows that the check is redone on every change.
    dateRole->setCurrentIndex(dateRole->findData("ignore"));
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
    EXPECT_EQ(wizard->mappingChecks()->text(), "Укажите колонку с датой");
    dateRole->setCurrentIndex(dateRole->findData("date"));
    ASSERT_TRUE(wizard->nextButton()->isEnabled());

    wizard->nextButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return wizard->step() == ImportWizard::PreviewStep; }));
    EXPECT_EQ(wizard->previewSummary()->text(),
              "Импортирую 2 транзакций. По умолчанию счёт Карта — для строк, где «счёт "
              "операции» не задан. 1 строк будут пропущены.");
    QTableWidget* preview = wizard->previewTable();
    ASSERT_EQ(preview->rowCount(), 3);
    // Row 0 is accepted, shows its amount with two decimals and shows its category path. Row 2 is
    // marked ⚠, with a tooltip naming the field it could not read.
    EXPECT_EQ(preview->item(0, 0)->text(), "✓");
    EXPECT_EQ(preview->item(0, 2)->text(), "-500.00");
    EXPECT_EQ(preview->item(0, 7)->text(), "Еда / Кафе");
    EXPECT_EQ(preview->item(2, 0)->text(), "⚠");
    EXPECT_EQ(preview->item(2, 0)->toolTip(), "Не распознано: дата");
    EXPECT_EQ(wizard->applyButton()->text(), "Импортировать 2");
    // Opening the preview writes nothing to the book.
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\""), 0);

    // The QPointer turns null when the wizard is deleted. The test can then wait for the wizard to
    // close itself after the apply without keeping a dangling raw pointer.
    QPointer<ImportWizard> alive(wizard);
    wizard->applyButton()->click();
    // The step is checked right after the click, before the event loop runs, so the switch to
    // ProgressStep happens synchronously.
    EXPECT_EQ(wizard->step(), ImportWizard::ProgressStep);
    ASSERT_TRUE(test::waitFor([&] { return alive.isNull(); }));
    EXPECT_EQ(home.shell().banner()->text(),
              "Импорт CSV: 2 операций из 3 · пропущено — без даты: 1.");
    EXPECT_EQ(home.shell().banner()->kind(), BannerKind::Success);
    // Only rows tagged with an import batch and not soft-deleted are counted: exactly the two
    // applied rows.
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE import_batch_id IS NOT NULL "
                    "AND deleted_at IS NULL"),
              2);

    // The history tab lists the batch and withdraws it after the question.
    ImportExportTab* history = openHistory();
    ASSERT_NE(history, nullptr);
    // The history table is filled after the tab opens. Columns 2, 3 and 4 hold the file name, the
    // row count of the file and the batch state.
    ASSERT_TRUE(test::waitFor([&] { return history->table()->rowCount() == 1; }));
    EXPECT_EQ(history->table()->item(0, 2)->text(), "выписка.csv");
    EXPECT_EQ(history->table()->item(0, 3)->text(), "3");
    EXPECT_EQ(history->table()->item(0, 4)->text(), "Применён");
    QPushButton* remove = history->deleteButton(0);
    ASSERT_NE(remove, nullptr);
    // The answer is armed before the click that raises the modal question.
    answerNextQuestion("Удалить");
    remove->click();
    // Rolling back keeps the batch row but changes its state to "Откатан" and removes its delete
    // button. Its transactions get deleted_at set, so none is left with it NULL.
    ASSERT_TRUE(test::waitFor([&] {
        return history->table()->rowCount() == 1 && history->table()->item(0, 4) != nullptr &&
               history->table()->item(0, 4)->text() == "Откатан";
    }));
    EXPECT_EQ(history->deleteButton(0), nullptr);
    EXPECT_EQ(home.shell().banner()->text(), "Импорт удалён");
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE deleted_at IS NULL"), 0);
}

// Ctrl+Return sent to the wizard stands for the enabled primary button. The first press goes from
// mapping to preview and the second applies, and each press waits until its button is enabled.
TEST_F(Wizard, KeysCarryAReadFileFromTheMappingToTheBanner) {
    ImportWizard* wizard =
        readFile(test::readFile(test::fixturesDir() / "import" / "wizard_small.csv"));
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return wizard->nextButton()->isEnabled(); }));
    QTest::keyClick(wizard, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return wizard->step() == ImportWizard::PreviewStep; }));
    ASSERT_TRUE(test::waitFor([&] { return wizard->applyButton()->isEnabled(); }));
    QPointer<ImportWizard> alive(wizard);
    QTest::keyClick(wizard, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return alive.isNull(); }));
    EXPECT_EQ(home.shell().banner()->text(),
              "Импорт CSV: 2 операций из 3 · пропущено — без даты: 1.");
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE import_batch_id IS NOT NULL "
                    "AND deleted_at IS NULL"),
              2);
}

// Read with two decimals, each amount is 6·10^18 hundredths, under the signed 64-bit limit of
// about 9.22·10^18, while the two together make 1.2·10^19.
TEST_F(Wizard, AFailingApplyChangesNothingAndStaysOnThePreview) {
    // Each amount fits, together they leave the range a book's amounts keep: the batch is
    // refused inside its write, with the new account it would have made.
    ImportWizard* wizard = readFile(
        "Дата;Сумма;Счёт\n"
        "01.03.2024;60000000000000000,00;Заначка\n"
        "02.03.2024;60000000000000000,00;Заначка\n");
    ASSERT_NE(wizard, nullptr);
    wizard->nextButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return wizard->step() == ImportWizard::PreviewStep; }));
    ASSERT_EQ(wizard->applyButton()->text(), "Импортировать 2");
    wizard->applyButton()->click();
    // After the refused apply the wizard is back on the preview with a notice and is no longer
    // busy. No transaction, batch, record or new account "Заначка" is left, so the whole write is
    // undone together.
    ASSERT_TRUE(test::waitFor([&] { return wizard->step() == ImportWizard::PreviewStep; }));
    EXPECT_TRUE(wizard->notice()->isVisibleTo(wizard));
    EXPECT_FALSE(wizard->notice()->text().isEmpty());
    EXPECT_FALSE(wizard->busy());
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\""), 0);
    EXPECT_EQ(count("SELECT count(*) FROM import_batch"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM import_record"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM account WHERE name = 'Заначка'"), 0);
    // Escape closes the wizard once nothing runs.
    QPointer<ImportWizard> alive(wizard);
    // reject() is what Escape triggers. The wait accepts either a deleted wizard or a hidden one.
    wizard->reject();
    EXPECT_TRUE(test::waitFor([&] { return alive.isNull() || !alive->isVisible(); }));
}

TEST_F(Wizard, AnAccountsPageAndThePaletteOpenItForThatAccount) {
    // A second account is created through a store opened here. The store is released before
    // refreshAll so the shell reads the new account.
    auto store = home.openStore();
    const std::string savingsId =
        ledger::createAccount(store->db(), store->ctx(), {bookId, "Копилка", "savings", "RUB"}).id;
    store.reset();
    home.shell().refreshAll();
    home.shell().navigate("account", {{"id", QString::fromStdString(savingsId)}});
    auto* page = static_cast<AccountScreen*>(home.shell().screenWidget("account"));
    ASSERT_NE(page, nullptr);
    auto* entry = page->findChild<QPushButton*>("accountImport");
    ASSERT_NE(entry, nullptr);
    entry->click();
    ImportWizard* wizard = openedWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->step(), ImportWizard::PickStep);
    // The list must hold both accounts before its current text is checked. The page's own account
    // is the one preselected, not the book's first account.
    ASSERT_TRUE(test::waitFor([&] { return wizard->defaultAccount()->count() > 2; }));
    EXPECT_EQ(wizard->defaultAccount()->currentText(), "Копилка · RUB");
    wizard->reject();
    // The test waits until the old wizard is gone from the window, so openedWizard below finds the
    // new one rather than the one that is closing.
    ASSERT_TRUE(test::waitFor([&] { return home.window().findChild<ImportWizard*>() == nullptr; }));

    // The palette's import on the same page keeps the account.
    EXPECT_TRUE(page->runCommand("import-file"));
    // runCommand returns true when the page handles "import-file", and the wizard it opens keeps
    // the page's account as its default.
    wizard = openedWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return wizard->defaultAccount()->count() > 2; }));
    EXPECT_EQ(wizard->defaultAccount()->currentText(), "Копилка · RUB");
    wizard->reject();
}

TEST_F(Wizard, TheSettingsEntryStartsAtTheSourceTiles) {
    // On an empty history the empty label is shown. Only its first 20 characters are compared.
    ImportExportTab* history = openHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !history->emptyLabel()->text().isEmpty(); }));
    EXPECT_TRUE(history->emptyLabel()->isVisibleTo(history));
    EXPECT_EQ(history->emptyLabel()->text().left(20), "Импортов пока нет. П");
    history->importButton()->click();
    ImportWizard* wizard = openedWizard();
    ASSERT_NE(wizard, nullptr);
    // Opened from settings, the wizard starts at the source tiles rather than at the file picker.
    // Choosing the generic tile moves it to PickStep and stores "generic" under
    // kImportLastSourceKey in the local store.
    EXPECT_EQ(wizard->step(), ImportWizard::SourceStep);
    auto* generic = wizard->findChild<QPushButton*>("importTile_generic");
    ASSERT_NE(generic, nullptr);
    generic->click();
    EXPECT_EQ(wizard->step(), ImportWizard::PickStep);
    EXPECT_EQ(home.root().localStore().get(appcore::kImportLastSourceKey), "generic");
    wizard->reject();
}

}  // namespace
}  // namespace zorvik::ui
