// The reports screen and the export dialog as a person uses them: a report opened from
// the catalogue, previewed and saved; the journal's operations saved as a CSV. Both end
// in a file in the downloads folder that the core's figures account for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "insights/operations_view.h"
#include "io/operations_export.h"
#include "ledger/book.h"
#include "sample_book.h"
#include "ui/drawers/export/export_dialog.h"
#include "ui/drawers/report/report_dialog.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/operations/operations_screen.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

namespace fs = std::filesystem;

// Lists the files directly in folder whose extension, dot included, equals extension. It returns
// an empty list while the folder does not exist yet, so polling loops can call it before the first
// save. Subfolders are not searched and the order follows the directory iterator, so callers that
// take front() rely on a single match.
std::vector<fs::path> savedFiles(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> out;
    if (!fs::exists(folder)) {
        return out;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            out.push_back(entry.path());
        }
    }
    return out;
}

// Reads the whole file in binary mode so the bytes, line endings included, are counted as written;
// a file that fails to open yields an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReportsExport : ::testing::Test {
    test::DesktopHome home;
    test::SampleBooks sample;

    // Russian is set before seeding, and the books are written before start(), so the app boots
    // over the finished sample data; any boot status other than Ready stops the test here.
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        sample = test::seedSampleBooks(home);
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    }
};

TEST_F(ReportsExport, TheJournalIsSavedAsACsvWithEveryOperationTheDialogCounted) {
    auto& shell = home.shell();
    shell.navigate("diary");
    auto* button = shell.findChild<QPushButton*>("operationsExport");
    ASSERT_NE(button, nullptr);
    button->click();
    ExportDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        dialog = home.window().findChild<ExportDialog*>("exportDialog");
        return dialog != nullptr && dialog->submitButton()->isEnabled();
    }));
    // Read before submitting, while the label still shows the count the dialog computed for this
    // export.
    const QString counted = dialog->countLabel()->text();
    // Enter presses the default button: CSV is the format chosen at first.
    QTest::keyClick(dialog, Qt::Key_Return);
    // The file can appear before the dialog shows where it went, so the path label is awaited
    // separately before it is compared.
    ASSERT_TRUE(test::waitFor([&] { return !savedFiles(home.dirs().downloads, ".csv").empty(); }));
    ASSERT_TRUE(test::waitFor([&] { return !dialog->pathLabel()->text().isEmpty(); }));

    const auto files = savedFiles(home.dirs().downloads, ".csv");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(dialog->pathLabel()->text().toStdString(), files.front().string());
    const std::string csv = fileText(files.front());
    // Counts newline bytes, which equals the number of lines only if every line, the last one
    // included, ends with one.
    const auto lines = std::count(csv.begin(), csv.end(), '\n');

    io::OperationsExportRequest request;
    request.bookId = sample.personalId;
    auto store = home.openStore();
    // Only the book is set on the request, so the core counts the whole journal of the personal
    // book, which seeding made current and the diary shows.
    const std::int64_t rows = io::countExportRows(store->db(), request);
    ASSERT_GT(rows, 0);
    EXPECT_EQ(lines, rows + 1) << "a header line and one line per operation";
    // Only the last three digits are checked: for 1234 rows it looks for "234", which also matches
    // a label that groups thousands with a separator.
    EXPECT_TRUE(counted.contains(QString::number(rows % 1000))) << counted.toStdString();
}

TEST_F(ReportsExport, AnAccountsPageExportsThatAccountAlone) {
    // An account with operations of its own (an empty one leaves nothing to export).
    std::string accountId;
    std::int64_t rows = 0;
    {
        auto store = home.openStore();
        // Accounts are tried in the map's name order and the first with at least one exportable
        // row is taken; the store lives only in this block, so it is released before the screens
        // run.
        for (const auto& [name, id] : sample.personalAccounts) {
            io::OperationsExportRequest request;
            request.bookId = sample.personalId;
            request.accountId = id;
            if (const auto n = io::countExportRows(store->db(), request); n > 0) {
                accountId = id;
                rows = n;
                break;
            }
        }
    }
    ASSERT_FALSE(accountId.empty());
    home.shell().navigate("account", {{"id", QString::fromStdString(accountId)}});
    // The static_cast assumes the widget registered as "account" is an AccountScreen; the null
    // check only catches a missing screen.
    auto* page = static_cast<AccountScreen*>(home.shell().screenWidget("account"));
    ASSERT_NE(page, nullptr);
    QPushButton* button = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        button = page->journal()->findChild<QPushButton*>("operationsExport");
        return button != nullptr && button->isVisible();
    }));
    button->click();
    ExportDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        dialog = home.window().findChild<ExportDialog*>("exportDialog");
        return dialog != nullptr && dialog->submitButton()->isEnabled();
    }));
    dialog->submitButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !savedFiles(home.dirs().downloads, ".csv").empty(); }));
    const std::string csv = fileText(savedFiles(home.dirs().downloads, ".csv").front());

    // The same rule of one header plus one line per row as the journal export, but checked against
    // the count filtered to this account, so rows from other accounts would fail it.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows + 1);
}

TEST_F(ReportsExport, AReportIsPreviewedThenSavedAsAWorkbook) {
    // The switch is awaited by two signs, the core back at Ready and the shell's data naming the
    // business book, before the reports screen is opened.
    home.shell().switchBook(sample.businessId);
    ASSERT_TRUE(test::waitFor([&] {
        return home.root().status() == appcore::BootStatus::Ready &&
               home.shell().data()->book.id == sample.businessId;
    }));
    auto& shell = home.shell();
    shell.navigate("reports");
    QPushButton* open = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        open = shell.findChild<QPushButton*>("report-pnl");
        return open != nullptr && open->isVisible();
    }));
    open->click();
    ReportDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        dialog = home.window().findChild<ReportDialog*>("reportDialog");
        return dialog != nullptr && dialog->isVisible();
    }));
    dialog->previewButton()->click();
    // Download is pressed only after the preview page exists and the button is enabled; the error
    // label should stay hidden, and its text is printed if it does not.
    ASSERT_TRUE(test::waitFor([&] { return dialog->previewPage() != nullptr; }));
    EXPECT_TRUE(dialog->errorLabel()->isHidden()) << dialog->errorLabel()->text().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return dialog->downloadButton()->isEnabled(); }));
    dialog->downloadButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !savedFiles(home.dirs().downloads, ".xlsx").empty(); }));
    const std::string bytes = fileText(savedFiles(home.dirs().downloads, ".xlsx").front());
    // The file must be longer than four bytes before the two-byte signature is read, so an empty
    // or stub file fails on its size.
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "PK") << "an XLSX is a zip package";
}

}  // namespace
}  // namespace zorvik::ui
