// The categories and counterparties screens and their drawers on a small book: the
// figures they show, the drawers' checks, saves and deletes by key presses, read back
// through the core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/transaction.h"
#include "ui/drawers/category/category_drawer.h"
#include "ui/drawers/counterparty/counterparty_drawer.h"
#include "ui/kit/figure_tree.h"
#include "ui/kit/key_grid.h"
#include "ui/kit/period_selector.h"
#include "ui/screens/categories/categories_screen.h"
#include "ui/screens/counterparties/counterparties_screen.h"
#include "ui/shell/drawer_host.h"
#include "ui/shell/notice_banner.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// The operations screen stands in here for where the figures lead.
class DiaryProbe : public Screen {
  public:
    using Screen::Screen;
    // The probe ignores screen data; only the arguments it is opened with matter.
    void setData(const appcore::ScreenData&) override {}
    // Keeps the arguments of the latest openWith, so a test can check which filter the figures
    // passed on.
    void openWith(const QVariantMap& args) override { opened = args; }
    QVariantMap opened;
};

struct Book : ::testing::Test {
    // The probe screen is this suite's alone: the registry is the process's.
    void TearDown() override {
        // The shell is stopped before the registry copy comes back, which drops the probe's
        // factory for later suites.
        home.stop();
        Registry::instance() = savedRegistry;
    }

    // The ASSERT on boot status returns only from this helper; a failed boot still lets the
    // calling test run on.
    void start(const std::string& kind) {
        i18n::setLanguage(i18n::Language::Ru);
        // The probe is registered under "diary", the screen the figures navigate to.
        Registry::instance().addScreen(
            {"diary", "shell.nav.diary", {}, [](ShellApi&, QWidget* parent) -> Screen* {
                 return new DiaryProbe(parent);
             }});
        appcore::FirstBook book;
        book.kind = kind;
        book.name = "Книга";
        bookId = home.seedBook(book);
        // Unlike the other helpers, this store stays open for the whole test and is shared by the
        // helpers and the read-backs.
        store = home.openStore();
        accountId = ledger::listAccounts(store->db(), bookId).front().id;
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    }

    // Searches every kind and returns the first category with that name. A missing name records a
    // failure and returns a default Category with an empty id.
    ledger::Category categoryNamed(const std::string& name) {
        for (const auto& c : ledger::listCategories(store->db(), bookId)) {
            if (c.name == name) {
                return c;
            }
        }
        ADD_FAILURE() << "no category " << name;
        return {};
    }

    // ago is in milliseconds before the wall clock. The default 1000 puts the operation just
    // inside the current period. 400LL * 86'400'000 is 34'560'000'000 ms, about 400 days back.
    // Returns the new operation's id.
    std::string spend(std::int64_t minor, std::optional<std::string> categoryId,
                      std::optional<std::string> counterpartyId = std::nullopt,
                      std::int64_t ago = 1000) {
        ledger::NewTransaction tx;
        tx.bookId = bookId;
        tx.accountId = accountId;
        tx.kind = "expense";
        tx.amountMinor = minor;
        tx.occurredAt = QDateTime::currentMSecsSinceEpoch() - ago;
        tx.categoryId = std::move(categoryId);
        tx.counterpartyId = std::move(counterpartyId);
        return ledger::createTransaction(store->db(), store->ctx(), tx).id;
    }

    ShellView& shell() { return home.shell(); }
    QWidget* focus() { return QApplication::focusWidget(); }
    template <typename T>
    T* openDrawer(const std::string& kind, const DrawerArgs& args = {}) {
        shell().openDrawer(kind, args);
        auto* drawer = qobject_cast<T*>(shell().drawerHost()->drawer());
        EXPECT_NE(drawer, nullptr);
        if (drawer != nullptr) {
            // Fields are read only after isLoaded() turns true.
            EXPECT_TRUE(test::waitFor([&] { return drawer->isLoaded(); }));
        }
        return drawer;
    }
    bool waitClosed() {
        return test::waitFor([&] { return !shell().drawerHost()->isOpen(); });
    }

    // Copied when the fixture is built, before start() adds the probe, so the copy lacks it.
    Registry savedRegistry = Registry::instance();
    test::DesktopHome home;
    std::shared_ptr<db::Store> store;
    std::string bookId;
    std::string accountId;
};

// Searches depth-first, a parent before its children, and returns the first name match. The
// pointer refers into the vector passed in, so it is valid only while that view is unchanged.
const appcore::CategoryRowView* findRow(const std::vector<appcore::CategoryRowView>& rows,
                                        const std::string& name) {
    for (const auto& row : rows) {
        if (row.name == name) {
            return &row;
        }
        if (const auto* found = findRow(row.children, name)) {
            return found;
        }
    }
    return nullptr;
}

// Starts from the first top-level row and searches all levels for an exact IdRole match, stopping
// at the first hit. If the id is absent it returns an invalid index.
QModelIndex findIndex(FigureTree* tree, const std::string& id) {
    const auto found =
        tree->rows()->match(tree->rows()->index(0, 0), FigureTree::IdRole,
                            QString::fromStdString(id), 1, Qt::MatchRecursive | Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.front();
}

TEST_F(Book, CategoriesScreenShowsThePeriodFiguresAndDrillsIntoOperations) {
    start("personal");
    const auto groceries = categoryNamed("Продукты");
    spend(120000, groceries.id);
    spend(30000, groceries.id);
    shell().navigate("categories");
    auto* screen = static_cast<CategoriesScreen*>(shell().screenWidget("categories"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !screen->view().groups.empty(); }));
    // The book yields three groups, and the tree's top level holds one row for each.
    ASSERT_EQ(screen->view().groups.size(), 3u);
    EXPECT_EQ(screen->tree()->rows()->rowCount(), 3);
    const auto* row = findRow(screen->view().groups[0].roots, "Продукты");
    ASSERT_NE(row, nullptr);
    // 120000 + 30000 = 150000 minor over two operations, shown as 1 500,00 ₽.
    EXPECT_EQ(row->countText, "2 операции");
    EXPECT_EQ(row->sumText, "1 500,00 ₽");
    // The only expense of the month: all of the group's sum.
    EXPECT_EQ(row->shareText, "100 %");
    const auto* parent = findRow(screen->view().groups[0].roots, "Еда");
    ASSERT_NE(parent, nullptr);
    // The parent's count includes its sub-category's two operations.
    EXPECT_EQ(parent->count, 2);

    // The figures lead to the category's operations, the name to its card.
    FigureTree* tree = screen->tree();
    const QModelIndex index = findIndex(tree, groceries.id);
    ASSERT_TRUE(index.isValid());
    // The row is scrolled into view first, so its visual rect lies inside the viewport that is
    // clicked.
    tree->scrollTo(index);
    const QRect rect = tree->visualRect(index);
    const auto columns =
        tree->columnRects(QRect(0, rect.top(), tree->viewport()->width(), rect.height()));
    // The click lands on the centre of the last column of the row.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, columns.back().center());
    EXPECT_EQ(shell().currentScreen(), "diary");
    auto* diary = static_cast<DiaryProbe*>(shell().screenWidget("diary"));
    // The diary is opened filtered to this one category id.
    EXPECT_EQ(diary->opened.value("categoryIds").toStringList(),
              QStringList{QString::fromStdString(groceries.id)});

    shell().navigate("categories");
    tree->setFocus();
    tree->setCurrentIndex(findIndex(tree, groceries.id));
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_TRUE(shell().drawerHost()->isOpen());
    EXPECT_EQ(shell().drawerHost()->kind(), "category");
}

TEST_F(Book, TheChosenPeriodDecidesTheRowFigures) {
    start("personal");
    const auto groceries = categoryNamed("Продукты");
    // 400 days back lies outside the default period, so the row counts 0 below.
    spend(70000, groceries.id, std::nullopt, 400LL * 86'400'000);
    shell().navigate("categories");
    auto* screen = static_cast<CategoriesScreen*>(shell().screenWidget("categories"));
    ASSERT_TRUE(test::waitFor([&] { return !screen->view().groups.empty(); }));
    EXPECT_EQ(findRow(screen->view().groups[0].roots, "Продукты")->count, 0);
    insights::PeriodState all;
    all.period = "all";
    // Switching to "all" includes the old operation: count 1 and 70000 minor, i.e. 700,00 ₽.
    screen->setPeriod(all);
    ASSERT_TRUE(test::waitFor(
        [&] { return findRow(screen->view().groups[0].roots, "Продукты")->count == 1; }));
    EXPECT_EQ(findRow(screen->view().groups[0].roots, "Продукты")->sumText, "700,00 ₽");
    EXPECT_EQ(screen->periodSelector()->state().period, "all");
}

TEST_F(Book, NewCategoryOffersParentsOfItsKindGuessesStyleAndSavesByKeys) {
    start("personal");
    auto* drawer = openDrawer<CategoryDrawer>("new-category", {{"kind", "income"}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->title(), QString::fromUtf8("Новая категория"));
    // Every parent offered is an income category.
    const auto all = ledger::listCategories(store->db(), bookId);
    ASSERT_GT(drawer->parentField()->count(), 1);
    // Item 0 is skipped; from index 1 on, each item's data is a category id.
    for (int i = 1; i < drawer->parentField()->count(); ++i) {
        const std::string id = drawer->parentField()->itemData(i).toString().toStdString();
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == id; });
        ASSERT_NE(it, all.end());
        EXPECT_EQ(it->kind, ledger::CategoryKind::Income) << it->name;
    }
    // Switching the kind offers only that kind's parents.
    drawer->kindField()->setCurrentIndex(drawer->kindField()->findData("transfer"));
    for (int i = 1; i < drawer->parentField()->count(); ++i) {
        const std::string id = drawer->parentField()->itemData(i).toString().toStdString();
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == id; });
        EXPECT_EQ(it->kind, ledger::CategoryKind::Transfer) << it->name;
    }
    drawer->kindField()->setCurrentIndex(drawer->kindField()->findData("income"));

    // Ctrl+Enter without a name keeps the drawer with the message.
    drawer->nameField()->setFocus();
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(shell().drawerHost()->isOpen());
    EXPECT_FALSE(drawer->errorLabel()->isHidden());
    EXPECT_EQ(drawer->errorLabel()->text(), QString::fromUtf8("Укажите название"));

    // Typing the name fills in the icon and colour without the user picking them.
    test::typeText(drawer->nameField(), QString::fromUtf8("Фриланс"));
    EXPECT_EQ(drawer->iconField()->currentKey(), "laptop");
    EXPECT_EQ(drawer->colorField()->currentKey(), "olive");
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitClosed());
    const auto created = categoryNamed("Фриланс");
    EXPECT_EQ(created.kind, ledger::CategoryKind::Income);
    EXPECT_EQ(created.icon, "laptop");
    EXPECT_EQ(created.color, "olive");
    // No parent was chosen, so the category is saved at the top level.
    EXPECT_FALSE(created.parentId.has_value());
}

TEST_F(Book, ACategoryUnderAParentTakesTheParentsColour) {
    start("personal");
    const auto food = categoryNamed("Еда");
    auto* drawer =
        openDrawer<CategoryDrawer>("new-category", {{"parentId", QString::fromStdString(food.id)}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->parentField()->currentData().toString().toStdString(), food.id);
    EXPECT_FALSE(drawer->colorField()->isEnabled());
    EXPECT_FALSE(drawer->inheritHint()->isHidden());
    EXPECT_EQ(drawer->colorField()->currentKey().toStdString(), food.color.value_or(""));
    test::typeText(drawer->nameField(), QString::fromUtf8("Кофейни"));
    QTest::keyClick(drawer->nameField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitClosed());
    const auto created = categoryNamed("Кофейни");
    EXPECT_EQ(created.parentId, food.id);
    EXPECT_EQ(created.color, food.color);
}

TEST_F(Book, DeletingACategoryMovesItsOperationsToThePickedOne) {
    start("personal");
    const auto groceries = categoryNamed("Продукты");
    const auto cafe = categoryNamed("Кафе и рестораны");
    const std::string op = spend(5000, groceries.id);
    auto* drawer =
        openDrawer<CategoryDrawer>("category", {{"id", QString::fromStdString(groceries.id)}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->title(), QString::fromUtf8("Карточка категории"));
    // An existing category's kind cannot be changed.
    EXPECT_FALSE(drawer->kindField()->isEnabled());
    ASSERT_TRUE(drawer->deleteButton()->isEnabled());
    // The first click asks where the operations should go, and confirm stays disabled until one is
    // picked.
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(drawer->reassignField()->isVisible());
    EXPECT_FALSE(drawer->confirmDeleteButton()->isEnabled());
    // Only categories of the same kind, never the category itself.
    for (int i = 1; i < drawer->reassignField()->count(); ++i) {
        EXPECT_NE(drawer->reassignField()->itemData(i).toString().toStdString(), groceries.id);
    }
    drawer->reassignField()->setCurrentIndex(
        drawer->reassignField()->findData(QString::fromStdString(cafe.id)));
    ASSERT_TRUE(drawer->confirmDeleteButton()->isEnabled());
    QTest::mouseClick(drawer->confirmDeleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitClosed());
    // The category is still found, now with deletedAt set, rather than removed.
    EXPECT_FALSE(ledger::findCategory(store->db(), bookId, groceries.id)->deletedAt ==
                 std::nullopt);
    // The operation now points at the picked category.
    EXPECT_EQ(ledger::getTransaction(store->db(), op)->categoryId, cafe.id);
}

TEST_F(Book, ASystemCategoryOrOneWithSubcategoriesCannotBeDeleted) {
    start("personal");
    const auto none = categoryNamed("Без категории");
    auto* drawer =
        openDrawer<CategoryDrawer>("category", {{"id", QString::fromStdString(none.id)}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_FALSE(drawer->deleteButton()->isEnabled());
    EXPECT_EQ(drawer->deleteButton()->toolTip(),
              QString::fromUtf8("Системную категорию нельзя удалить."));
    // Escape closes the drawer without saving.
    QTest::keyClick(focus(), Qt::Key_Escape);
    ASSERT_TRUE(waitClosed());

    const auto food = categoryNamed("Еда");
    drawer = openDrawer<CategoryDrawer>("category", {{"id", QString::fromStdString(food.id)}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_FALSE(drawer->deleteButton()->isEnabled());
    // Only the start of the tooltip is checked; the text after the bracket varies.
    EXPECT_TRUE(drawer->deleteButton()->toolTip().startsWith(
        QString::fromUtf8("Сначала удалите подкатегории (")));
}

TEST_F(Book, CounterpartyIdentifiersAreCheckedAsTypedAndStillSaved) {
    start("business");
    auto* drawer = openDrawer<CounterpartyDrawer>("new-counterparty");
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->title(), QString::fromUtf8("Новый контрагент"));
    ASSERT_NE(drawer->kindField(), nullptr);
    EXPECT_FALSE(drawer->lookupButton()->isVisible());
    test::typeText(drawer->nameField(), QString::fromUtf8("Ромашка"));
    // The kind field exists only in a business book; it is set here to supplier.
    drawer->kindField()->setCurrentIndex(drawer->kindField()->findData("supplier"));

    // One typed value for a field, the text the field keeps, and the hint that value shows.
    struct Case {
        QLineEdit* field;
        QLabel* hint;
        const char* typed;
        const char* kept;
        const char* hintText;
    };
    // Per the table, non-digits are dropped from the INN and the KPP is upper-cased. Each case
    // clears its field first, so the last case for each field leaves the value that gets saved.
    const Case cases[] = {
        {drawer->innField(), drawer->innHint(), "12a34", "1234",
         "10 цифр — ООО · 12 цифр — ИП/самозанятый"},
        {drawer->innField(), drawer->innHint(), "1234567895", "1234567895",
         "Контрольная сумма не сходится"},
        {drawer->innField(), drawer->innHint(), "1234567894", "1234567894",
         "10 цифр — ООО · 12 цифр — ИП/самозанятый"},
        {drawer->ogrnField(), drawer->ogrnHint(), "1234567890128", "1234567890128",
         "Невалидный ОГРН/ОГРНИП"},
        {drawer->ogrnField(), drawer->ogrnHint(), "1234567890127", "1234567890127", "опционально"},
        {drawer->kppField(), drawer->kppHint(), "7707ab00", "7707AB00", "для ООО · обязательно"},
        {drawer->kppField(), drawer->kppHint(), "7707ab0x1", "7707AB0X1", "Невалидный КПП"},
        {drawer->kppField(), drawer->kppHint(), "7707ab001", "7707AB001", "для ООО · обязательно"},
    };
    for (const auto& c : cases) {
        c.field->clear();
        test::typeText(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(c.hint->text(), QString::fromUtf8(c.hintText)) << c.typed;
    }
    // The KPP only for an organisation's ten-digit INN.
    EXPECT_TRUE(drawer->kppField()->isVisible());
    drawer->innField()->clear();
    // The INN with the checksum warning is typed again, and the save below still goes through.
    test::typeText(drawer->innField(), QString::fromUtf8("1234567895"));
    QTest::keyClick(drawer->innField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitClosed());
    const auto saved = ledger::findCounterpartyByName(store->db(), bookId, "Ромашка");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->inn, "1234567895");
    EXPECT_EQ(saved->ogrn, "1234567890127");
    EXPECT_EQ(saved->kpp, "7707AB001");
    EXPECT_EQ(saved->kind, "supplier");
    // The untouched note is saved as absent, not as an empty string.
    EXPECT_EQ(saved->note, std::nullopt);
}

TEST_F(Book, PersonalBooksAskOnlyForTheName) {
    start("personal");
    auto* drawer = openDrawer<CounterpartyDrawer>("new-counterparty");
    ASSERT_NE(drawer, nullptr);
    // A personal book's drawer has no kind field and keeps the INN field hidden.
    EXPECT_EQ(drawer->kindField(), nullptr);
    EXPECT_FALSE(drawer->innField()->isVisible());
    QTest::keyClick(drawer->nameField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(drawer->errorLabel()->text(), QString::fromUtf8("Укажите название"));
    // The surrounding spaces are dropped; the record is found by the bare name below.
    test::typeText(drawer->nameField(), QString::fromUtf8("  Пекарня  "));
    QTest::keyClick(drawer->nameField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitClosed());
    EXPECT_TRUE(ledger::findCounterpartyByName(store->db(), bookId, "Пекарня").has_value());
}

TEST_F(Book, DeletingACounterpartyReassignsItsOperationsAndSaysSo) {
    start("business");
    ledger::NewCounterparty input;
    input.bookId = bookId;
    input.name = "Акме";
    input.kind = "client";
    const auto acme = ledger::createCounterparty(store->db(), store->ctx(), input);
    const std::string a = spend(1000, std::nullopt, acme.id);
    const std::string b = spend(2000, std::nullopt, acme.id);

    shell().navigate("counterparties");
    auto* screen = static_cast<CounterpartiesScreen*>(shell().screenWidget("counterparties"));
    ASSERT_TRUE(test::waitFor([&] { return !screen->view().sections.empty(); }));
    ASSERT_EQ(screen->view().sections.size(), 1u);
    // A client counterparty falls into the clients section.
    EXPECT_EQ(screen->view().sections[0].title, "Клиенты · 1");
    const auto& row = screen->view().sections[0].roots[0];
    EXPECT_EQ(row.month.countText, "2 операции");
    // 1000 + 2000 = 3000 minor of expense, shown as −30,00 ₽.
    EXPECT_EQ(row.allTime.expenseText, "−30,00 ₽");

    auto* drawer =
        openDrawer<CounterpartyDrawer>("counterparty", {{"id", QString::fromStdString(acme.id)}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->nameField()->text(), QString::fromUtf8("Акме"));
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(drawer->reassignField()->isVisible());
    // The default reassignment target is «Без контрагента», and confirm is clicked without
    // choosing another.
    EXPECT_EQ(drawer->reassignField()->itemText(0), QString::fromUtf8("«Без контрагента»"));
    QTest::mouseClick(drawer->confirmDeleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(
        shell().banner()->text(),
        QString::fromUtf8("2 операции перенесено на «Без контрагента». Контрагент «Акме» удалён."));
    EXPECT_EQ(ledger::getTransaction(store->db(), a)->counterpartyId, std::nullopt);
    EXPECT_EQ(ledger::getTransaction(store->db(), b)->counterpartyId, std::nullopt);
    // With its only counterparty gone, the screen reloads to no sections and shows the empty text.
    ASSERT_TRUE(test::waitFor([&] { return screen->view().sections.empty(); }));
    EXPECT_EQ(screen->view().emptyText,
              "Контрагентов пока нет. Нажмите «Контрагент» в шапке, чтобы добавить.");
}

}  // namespace
}  // namespace zorvik::ui
