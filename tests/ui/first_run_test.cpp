// The first run driven by key presses only, as a person would on a fresh computer;
// the database is then read through the core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ui/screens/onboarding/onboarding_view.h"
#include "ui/shell/sidebar.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// Setting Russian first matters because the placeholder, the account name and the default book
// name below are compared as Russian texts. DesktopHome starts on an empty home, so the boot stops
// at Onboarding with the focus on the personal tile.
TEST(FirstRun, KeyPressesCreateABusinessBookAndLandOnItsFirstScreen) {
    i18n::setLanguage(i18n::Language::Ru);
    test::DesktopHome home;
    auto& root = home.start();
    ASSERT_EQ(root.status(), appcore::BootStatus::Onboarding);
    OnboardingView* onboarding = root.onboarding();
    // The lambda reads the focus again on each call, because every key press may move it and a
    // pointer kept from before would no longer be the focused widget.
    auto focus = [] { return QApplication::focusWidget(); };
    ASSERT_EQ(focus(), onboarding->findChild<QPushButton*>("pickPersonal"));

    // The two kinds are one exclusive group: arrows move between them, as with radios.
    QTest::keyClick(focus(), Qt::Key_Down);
    ASSERT_EQ(focus(), onboarding->findChild<QPushButton*>("pickBusiness"));
    EXPECT_EQ(onboarding->pick(), "business");
    QTest::keyClick(focus(), Qt::Key_Return);  // "Дальше"
    ASSERT_EQ(onboarding->step(), OnboardingView::Step::Details);
    ASSERT_EQ(focus(), onboarding->nameField());
    EXPECT_EQ(onboarding->nameField()->placeholderText(), QString::fromUtf8("ИП Соколова"));
    test::typeText(focus(), QString::fromUtf8("ИП Орлов"));
    // Tab reaches the chosen currency; an arrow picks the next one.
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), onboarding->findChild<QPushButton*>("currency-RUB"));
    QTest::keyClick(focus(), Qt::Key_Right);
    ASSERT_EQ(focus(), onboarding->findChild<QPushButton*>("currency-USD"));
    // Then the tax systems: from "УСН «Доходы»" down to "Самозанятый (НПД)".
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), onboarding->findChild<QPushButton*>("tax-usn6"));
    QTest::keyClick(focus(), Qt::Key_Down);
    ASSERT_EQ(focus(), onboarding->findChild<QPushButton*>("tax-npd"));
    QTest::keyClick(focus(), Qt::Key_Return);  // "Создать книгу"

    // Creating the book finishes after the Return has been handled, so the test polls for Ready
    // instead of checking the status at once.
    ASSERT_TRUE(test::waitFor([&] { return root.status() == appcore::BootStatus::Ready; }));
    ASSERT_NE(root.shell(), nullptr);
    EXPECT_EQ(root.shell()->currentScreen(), "summary");
    EXPECT_EQ(root.shell()->sidebar()->bookCard()->name(), QString::fromUtf8("ИП Орлов"));

    // The book is read back through the ledger functions on the store the root opened. That store
    // must hold one business book with the typed name, USD and npd, set as the current book, with
    // a single "Карта" account in that currency and a non-empty category list.
    const auto& db = root.store()->db();
    const auto books = ledger::listActiveBooks(db);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].name, "ИП Орлов");
    EXPECT_EQ(books[0].kind, "business");
    EXPECT_EQ(books[0].defaultCurrency, "USD");
    EXPECT_EQ(books[0].taxRegime, "npd");
    EXPECT_EQ(ledger::getCurrentBookId(db), books[0].id);
    const auto accounts = ledger::listAccounts(db, books[0].id);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "Карта");
    EXPECT_EQ(accounts[0].currency, "USD");
    EXPECT_FALSE(ledger::listCategories(db, books[0].id).empty());
}

// Two Returns and nothing else: the first accepts the focused personal tile and the second creates
// the book from the details step as it stands, which yields "Семейная" in RUB.
TEST(FirstRun, PersonalBookWithTheDefaults) {
    i18n::setLanguage(i18n::Language::Ru);
    test::DesktopHome home;
    auto& root = home.start();
    ASSERT_EQ(root.status(), appcore::BootStatus::Onboarding);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return root.status() == appcore::BootStatus::Ready; }));
    const auto books = ledger::listActiveBooks(root.store()->db());
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].name, "Семейная");
    EXPECT_EQ(books[0].kind, "personal");
    EXPECT_EQ(books[0].defaultCurrency, "RUB");
}

}  // namespace
}  // namespace zorvik::ui
