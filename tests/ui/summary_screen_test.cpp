// The summary screen over a small book: the figures of the core on the screen, the flow
// modes and the donut period reloading it, and where its rows and segments lead.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "insights/local_calendar.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/transaction.h"
#include "ui/kit/charts/count_up.h"
#include "ui/kit/charts/donut_chart.h"
#include "ui/kit/charts/flow_chart.h"
#include "ui/kit/period_selector.h"
#include "ui/screens/summary/summary_screen.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// The shell as far as the screen uses it: reads run at once on the test's store, and
// navigation and drawers are only recorded.
class RecordingShell : public ShellApi, public AppearanceControl {
  public:
    // Keeps the test's store, so every read and write the screen asks for lands in the fixture's
    // database.
    explicit RecordingShell(std::shared_ptr<db::Store> store) : store_(std::move(store)) {}
    // Records each navigation in order; the tests check the count and the first entry's screen
    // name and arguments.
    void navigate(const std::string& screen, const QVariantMap& args) override {
        navigations.push_back({screen, args});
    }
    // Records each drawer request; the tests check the kind ("tx", "new-tx") and the "id"
    // argument.
    void openDrawer(const std::string& kind, const DrawerArgs& args) override {
        drawers.push_back({kind, args});
    }
    void closeDrawer() override {}
    // Only the last text is kept. An empty banner after setData is the test's sign that nothing
    // was reported.
    void showBanner(const QString& text, BannerKind) override { banner = text; }
    void switchBook(const std::string&) override {}
    void reloadBook() override {}
    void refreshAll() override {}
    // Errors land in the same field as banners, so one check on `banner` covers both.
    void reportError(const std::exception& error, std::string_view) override {
        banner = QString::fromUtf8(error.what());
    }
    // Runs the job synchronously and reports success with a null exception_ptr. An exception from
    // the job leaves write itself instead of reaching `done`.
    void write(std::function<void(db::Store&)> job, std::string_view,
               std::function<void(std::exception_ptr)> done) override {
        job(*store_);
        if (done) {
            done(nullptr);
        }
    }
    std::shared_ptr<db::Store> store() const override { return store_; }
    // No shared screen data; the tests hand data to the screen through setData.
    const appcore::ScreenData* data() const override { return nullptr; }
    AppearanceControl& appearance() override { return *this; }
    void setLanguage(i18n::Language) override {}
    void setThemePref(appcore::ThemePref) override {}
    // runInBackground runs the job on the store at once and then calls the function it returns.
    // The screen's load and its follow-up both finish inside the call, so a test can read the
    // screen right after setData without waiting.
    void runInBackground(QObject*, std::function<std::function<void()>(db::Store&)> job) override {
        job (*store_)();
    }

    std::vector<std::pair<std::string, QVariantMap>> navigations;
    std::vector<std::pair<std::string, DrawerArgs>> drawers;
    QString banner;

  private:
    std::shared_ptr<db::Store> store_;
};

// Every test gets the same setup: Russian formatting, reduced motion, a seeded book named "Дом",
// its first account and the id of its "Продукты" category.
struct SummaryScreenTest : ::testing::Test {
    void SetUp() override {
        // The expected strings depend on Russian formatting: space as thousands separator, comma
        // as decimal mark, "тыс" for thousands.
        i18n::setLanguage(i18n::Language::Ru);
        // With reduced motion, count-up labels show their final value at once. The last test turns
        // it off.
        charts::setReducedMotion(true);
        appcore::FirstBook first;
        first.name = "Дом";
        bookId = home.seedBook(first);
        store = home.openStore();
        account = ledger::listAccounts(store->db(), bookId).front().id;
        // The seeded book is expected to hold a "Продукты" category; the ASSERT below stops the
        // test if none was found.
        for (const auto& c : ledger::listCategories(store->db(), bookId)) {
            if (c.name == "Продукты") {
                food = c.id;
            }
        }
        ASSERT_FALSE(food.empty());
    }
    // Resets the override to nullopt so a value set by one test does not leak into the next.
    void TearDown() override { charts::setReducedMotion(std::nullopt); }

    // Amounts are positive minor units and `kind` decides the sign. 10000000 shows as "+100 000
    // ₽", and 250000 as "−2 500 ₽". Returns the new transaction's id.
    std::string op(const char* kind, std::int64_t amount, std::int64_t at,
                   std::optional<std::string> category = std::nullopt) {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = account;
        in.kind = kind;
        in.amountMinor = amount;
        in.occurredAt = at;
        in.categoryId = std::move(category);
        return ledger::createTransaction(store->db(), store->ctx(), in).id;
    }

    // A book id alone is enough for the screen to load its summary from the store.
    appcore::ScreenData data() {
        appcore::ScreenData d;
        d.book.id = bookId;
        return d;
    }

    test::DesktopHome home;
    std::string bookId;
    std::shared_ptr<db::Store> store;
    std::string account;
    std::string food;
    // Sunday 16 March 2025, 14:30 on the test's calendar (UTC).
    std::int64_t now = insights::localMidnight({2025, 3, 16}) + (14 * 60 + 30) * 60'000;
};

// The book holds March income of 100 000, a March expense of 2 500 and a February expense of 1
// 000. "Now" falls in March, so the February expense counts only among the recent rows.
TEST_F(SummaryScreenTest, ShowsTheFiguresOfTheBook) {
    op("income", 10000000, insights::localMidnight({2025, 3, 2}) + 3600'000);
    const std::string lunch =
        op("expense", 250000, insights::localMidnight({2025, 3, 14}) + 3600'000, food);
    op("expense", 100000, insights::localMidnight({2025, 2, 10}), food);

    RecordingShell shell(store);
    SummaryScreen screen(shell);
    screen.resize(1100, 900);
    // Must come before setData. The month chip, the flow range and the donut range are all taken
    // from this moment (16 March).
    screen.setNow(now);
    screen.setData(data());
    ASSERT_NE(screen.summary(), nullptr);
    EXPECT_EQ(shell.banner, QString());

    auto label = [&](const char* name) {
        auto* l = screen.findChild<QLabel*>(name);
        return l ? l->text() : QString("<none>");
    };
    // 100 000 − 2 500 = 96 500; February's 1 000 is outside the month.
    EXPECT_EQ(label("summaryHeroAmount"), QString::fromUtf8("96 500 ₽"));
    EXPECT_EQ(label("summaryHeroIncome"), QString::fromUtf8("+100 000 ₽"));
    EXPECT_EQ(label("summaryHeroExpense"), QString::fromUtf8("\u22122 500 ₽"));
    // (100 000 − 2 500) / 100 000 = 97.5 %, shown rounded as 98%.
    EXPECT_EQ(label("summaryHeroFree"), QString::fromUtf8("98%"));
    EXPECT_EQ(label("summaryKpiValue1"), QString::fromUtf8("100 000,00 ₽"));
    EXPECT_EQ(label("summaryKpiValue2"), QString::fromUtf8("2 500,00 ₽"));
    EXPECT_EQ(label("summaryFlowHeadline"), QString::fromUtf8("+96 500,00 ₽"));
    // Six bars by default, the last one titled with the month of `now`.
    EXPECT_EQ(screen.flowChart()->bars().size(), 6u);
    EXPECT_EQ(screen.flowChart()->bars().back().tooltip.title, QString::fromUtf8("март 2025"));
    // Only March's 2 500 expense feeds the donut, shown as "2,5 тыс ₽".
    EXPECT_EQ(screen.donut()->centerText(), QString::fromUtf8("2,5 тыс ₽"));
    EXPECT_EQ(screen.periodSelector()->chip()->text(), QString::fromUtf8("Март"));
    // All three operations appear, the February one included.
    ASSERT_EQ(screen.recentRows().size(), 3);

    // A recent row opens its operation.
    QWidget* newest = screen.recentRows().front();
    // The first row is the 14 March lunch, the latest occurrence; income on 2 March and the
    // February expense come after it.
    EXPECT_EQ(newest->property("operationId").toString().toStdString(), lunch);
    QTest::mouseClick(newest, Qt::LeftButton);
    ASSERT_EQ(shell.drawers.size(), 1u);
    EXPECT_EQ(shell.drawers[0].first, "tx");
    EXPECT_EQ(shell.drawers[0].second.value("id").toString().toStdString(), lunch);

    // The donut's segment opens the category's operations over the donut's range.
    charts::DonutChart* donut = screen.donut();
    // The donut's only segment is the food category, so part 0 is the one clicked.
    QTest::mouseClick(donut, Qt::LeftButton, {}, donut->partCenter(0).toPoint());
    ASSERT_EQ(shell.navigations.size(), 1u);
    EXPECT_EQ(shell.navigations[0].first, "diary");
    const QVariantMap& args = shell.navigations[0].second;
    EXPECT_EQ(args.value("categoryIds").toStringList(), QStringList{QString::fromStdString(food)});
    // The range runs from 1 March to midnight of 17 March, the day after `now`, which covers the
    // month up to today inclusive.
    EXPECT_EQ(args.value("from").toLongLong(), insights::localMidnight({2025, 3, 1}));
    EXPECT_EQ(args.value("to").toLongLong(), insights::localMidnight({2025, 3, 17}));

    // The new-operation button opens the editor.
    QTest::mouseClick(screen.newOperationButton(), Qt::LeftButton);
    EXPECT_EQ(shell.drawers.back().first, "new-tx");
}

// With only a February expense, the March donut starts with no parts.
TEST_F(SummaryScreenTest, FlowModeAndDonutPeriodReloadTheirCards) {
    op("expense", 100000, insights::localMidnight({2025, 2, 10}), food);
    RecordingShell shell(store);
    SummaryScreen screen(shell);
    screen.setNow(now);
    screen.setData(data());
    ASSERT_NE(screen.summary(), nullptr);
    EXPECT_EQ(screen.donut()->parts().size(), 0u);

    // Month mode rebuilds the flow chart with 30 bars in place of the default six.
    QTest::mouseClick(screen.flowModeButton(insights::FlowMode::Month), Qt::LeftButton);
    EXPECT_EQ(screen.flowChart()->bars().size(), 30u);
    EXPECT_TRUE(screen.flowModeButton(insights::FlowMode::Month)->isChecked());

    // "Всё время" takes in February's expense.
    screen.periodSelector()->menu()->actions().at(0)->trigger();
    // The single part is February's 1 000 expense, shown as "1 тыс ₽".
    ASSERT_EQ(screen.donut()->parts().size(), 1u);
    EXPECT_EQ(screen.donut()->centerText(), QString::fromUtf8("1 тыс ₽"));
    // Reloading the donut's period leaves the chosen flow mode alone.
    EXPECT_EQ(screen.summary()->flowMode, insights::FlowMode::Month);
}

TEST_F(SummaryScreenTest, FiguresCountUpUnlessMotionIsReduced) {
    op("income", 500000, insights::localMidnight({2025, 3, 2}));
    // Overrides SetUp's reduced motion; TearDown resets it.
    charts::setReducedMotion(false);
    RecordingShell shell(store);
    SummaryScreen screen(shell);
    screen.setNow(now);
    screen.setData(data());
    auto* hero = screen.findChild<charts::CountUpLabel*>("summaryHeroAmount");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->counting());
    // The label starts counting from zero.
    EXPECT_EQ(hero->text(), QString::fromUtf8("0 ₽"));
    ASSERT_TRUE(test::waitFor([&] { return !hero->counting(); }));
    // 500000 minor units count up to "5 000 ₽".
    EXPECT_EQ(hero->text(), QString::fromUtf8("5 000 ₽"));
    // A later change jumps.
    screen.setData(data());
    EXPECT_FALSE(hero->counting());
}

}  // namespace
}  // namespace zorvik::ui
