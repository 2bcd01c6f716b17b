/*
 * Tests receivablesScreenText, which turns ledger::buildReceivablesView output into localized
 * rows, tiles, a subtitle and a footer. Also tests the planned-payment form helpers: field checks
 * in a fixed order, monthly-series previews and hints. Both fixtures pin UTC and Russian, so dates
 * such as "07.03" and overdue day counts stay fixed.
 */
#include "appcore/receivables_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "appcore/planned_payment_form.h"
#include "i18n/translator.h"

namespace zorvik::appcore {
namespace {

// One day in milliseconds.
constexpr std::int64_t kDay = 86'400'000;
// 2026-03-10 12:00 UTC.
constexpr std::int64_t kNow = 1'773'144'000'000;

struct UtcRussian : ::testing::Test {
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        i18n::setLanguage(i18n::Language::Ru);
    }
    void TearDown() override { i18n::setLanguage(i18n::Language::Ru); }
};

// An expense is stored with a negative amountMinor. The remaining part is the positive amount
// minus what is closed. A series plan gets a recurringSourceId.
ledger::PlanProgress plan(const std::string& id, const std::string& counterparty,
                          const std::string& kind, std::int64_t amount, std::int64_t closed,
                          std::int64_t expectedAt, bool series = false) {
    ledger::PlanProgress p;
    p.plan.id = id;
    p.plan.kind = kind;
    p.plan.amountMinor = kind == "income" ? amount : -amount;
    p.plan.counterpartyId = counterparty;
    p.plan.expectedAt = expectedAt;
    p.plan.description = "План " + id;
    if (series) {
        p.plan.recurringSourceId = "rule";
    }
    p.closedMinor = closed;
    p.remainingMinor = amount - closed;
    return p;
}

using Texts = UtcRussian;

// Арбуз: income 1 000 000 − 400 000 closed = 600 000 owed to me, minus the expense of 200 000 =
// net 4 000,00 ₽. Ромашка owes −500,00 ₽, so the total net is 4 000 − 500 = 3 500,00 ₽ in my
// favour.
TEST_F(Texts, RowsTilesSubtitleAndFooterOfAMixedBook) {
    const std::map<std::string, std::string> names{{"a", "Арбуз"}, {"b", "Ромашка"}};
    const std::vector<ledger::PlanProgress> plans{
        plan("1", "a", "income", 1'000'000, 400'000, kNow - 3 * kDay),
        plan("2", "a", "expense", 200'000, 0, kNow + 5 * kDay, true),
        plan("3", "b", "expense", 50'000, 0, kNow + 2 * kDay),
    };
    const auto view = ledger::buildReceivablesView(plans, names, kNow);
    const auto text = receivablesScreenText(view, "RUB", true);

    ASSERT_EQ(text.rows.size(), 2u);
    // The overdue counterparty sorts first, with its late plan three days past kNow.
    const auto& late = text.rows[0];
    EXPECT_EQ(late.name, "Арбуз");
    EXPECT_EQ(late.owedToMeText, "6 000,00 ₽");
    EXPECT_EQ(late.iOweText, "2 000,00 ₽");
    EXPECT_EQ(late.netText, "4 000,00 ₽");
    EXPECT_EQ(late.dueText, "просрочка 3 дн.");
    // With two plans the row has no single plan id. The on-time row below, with one plan, has one.
    EXPECT_FALSE(late.onlyPlanId);
    ASSERT_EQ(late.plans.size(), 2u);
    EXPECT_EQ(late.plans[0].date, "07.03");
    EXPECT_EQ(late.plans[0].overdueText, "просрочено 3 дн.");
    EXPECT_EQ(late.plans[0].amountText, "6 000,00 ₽");
    EXPECT_EQ(late.plans[1].amountText, "−2 000,00 ₽");
    EXPECT_TRUE(late.plans[1].negative);
    EXPECT_EQ(late.plans[1].seriesText, "Часть повторяющейся серии · ежемесячно");
    EXPECT_EQ(late.closeConfirmText,
              "Будет создано 2 операции типа «факт» на ту же сумму, что в плане. Деньги попадут "
              "на счёт, а плановые отметятся как полученные/уплаченные.");
    EXPECT_EQ(
        late.closeTotalsText,
        "Поступит: 6 000,00 ₽ · Уйдёт: 2 000,00 ₽ · Нетто: 4 000,00 ₽");

    const auto& onTime = text.rows[1];
    EXPECT_EQ(onTime.owedToMeText, "—");
    EXPECT_EQ(onTime.netText, "−500,00 ₽");
    EXPECT_TRUE(onTime.netNegative);
    // An on-time row shows its due date, kNow + 2 days = 12.03.
    EXPECT_EQ(onTime.dueText, "12.03");
    EXPECT_EQ(onTime.onlyPlanId, std::optional<std::string>("3"));

    EXPECT_EQ(text.owedToMe.value, "6 000,00 ₽");
    EXPECT_EQ(text.owedToMe.caption, "1 контрагентов · 1 с просрочкой");
    EXPECT_EQ(text.net.value, "3 500,00 ₽");
    EXPECT_EQ(text.net.caption, "В вашу пользу");
    EXPECT_EQ(text.iOwe.caption, "2 контрагента · сроков в норме");
    EXPECT_EQ(text.subtitle, "2 контрагента · 1 с просрочкой");
    EXPECT_EQ(text.footer, "Итог по нетто: 3 500,00 ₽ в вашу пользу");
    EXPECT_FALSE(text.firstRun);
    EXPECT_TRUE(text.emptyLine.empty());
}

// Three empty states are told apart. With no plans at all the screen counts as a first run. With
// every plan fully closed (100 of 100) no rows show. Under a filter that hides the only plan the
// empty line names the filters.
TEST_F(Texts, EmptyStatesTellNoPlansFromAllClosedAndFiltered) {
    const std::map<std::string, std::string> names{{"a", "Арбуз"}};
    const std::vector<ledger::PlanProgress> closed{plan("1", "a", "income", 100, 100, kNow)};

    const auto none =
        receivablesScreenText(ledger::buildReceivablesView({}, names, kNow), "RUB", false);
    EXPECT_TRUE(none.firstRun);
    EXPECT_EQ(none.subtitle, "Пока пусто");
    EXPECT_TRUE(none.footer.empty());
    EXPECT_EQ(none.iOwe.caption, "обязательств нет");
    EXPECT_EQ(none.net.caption, "Без перекоса");

    const auto allClosed =
        receivablesScreenText(ledger::buildReceivablesView(closed, names, kNow), "RUB", true);
    EXPECT_FALSE(allClosed.firstRun);
    EXPECT_EQ(allClosed.emptyLine, "Открытых взаиморасчётов нет.");

    ledger::ReceivablesFilter overdue;
    overdue.overdueOnly = true;
    const std::vector<ledger::PlanProgress> future{plan("2", "a", "expense", 100, 0, kNow + kDay)};
    const auto filtered = receivablesScreenText(
        ledger::buildReceivablesView(future, names, kNow, overdue), "RUB", true);
    EXPECT_EQ(filtered.emptyLine, "По выбранным фильтрам ничего не найдено.");
}

// Only an expense of 150 000 leaves a net of −1 500,00 ₽, which the texts call in favour of the
// counterparties.
TEST_F(Texts, NetAgainstMeAndEnglish) {
    const std::map<std::string, std::string> names{{"a", "Арбуз"}};
    const auto view = ledger::buildReceivablesView(
        {plan("1", "a", "expense", 150'000, 0, kNow + kDay)}, names, kNow);
    const auto ru = receivablesScreenText(view, "RUB", true);
    EXPECT_EQ(ru.net.caption, "В пользу контрагентов");
    EXPECT_EQ(ru.footer,
              "Итог по нетто: −1 500,00 ₽ в пользу контрагентов");
    EXPECT_EQ(ru.subtitle, "1 контрагент · без просрочек");
    EXPECT_EQ(ru.iOwe.caption, "1 контрагент · сроков в норме");

    i18n::setLanguage(i18n::Language::En);
    const auto en = receivablesScreenText(view, "RUB", true);
    EXPECT_EQ(en.subtitle, "1 counterparty · nothing overdue");
    // Only the first 29 characters are compared.
    EXPECT_EQ(en.rows[0].closeConfirmText.substr(0, 29), "1 actual operation will be cr");
}

using Form = UtcRussian;

// "1 500,50" parses with a space group separator and a comma decimal to 150 050 minor units. Each
// case below spoils a copy of this valid form.
TEST_F(Form, ChecksInTheDrawersOrder) {
    PlannedPaymentForm ok;
    ok.amountText = "1 500,50";
    ok.counterpartyId = "c";
    ok.accountId = "a";
    ok.expectedAt = kNow;
    EXPECT_FALSE(checkPlannedPaymentForm(ok).error);
    EXPECT_EQ(checkPlannedPaymentForm(ok).amountMinor, 150'050);

    struct Case {
        std::function<void(PlannedPaymentForm&)> spoil;
        PlannedField field;
        std::string message;
    };
    // Errors come in field order: amount, counterparty, account, date, "until". Only the first
    // failing field is reported, as the two-fault cases show.
    const std::vector<Case> cases{
        {[](auto& f) { f.amountText = " "; }, PlannedField::Amount, "Введите сумму"},
        {[](auto& f) { f.amountText = "12,3,4"; }, PlannedField::Amount, "Невалидная сумма"},
        {[](auto& f) { f.amountText = "0,00"; }, PlannedField::Amount,
         "Сумма не может быть нулевой"},
        {[](auto& f) { f.closedMinor = 400'050; }, PlannedField::Amount,
         "Сумма не может быть меньше уже закрытой части (4000.50)"},
        // The amount comes first even when everything after it is missing too.
        {[](auto& f) {
             f.amountText.clear();
             f.counterpartyId.reset();
         },
         PlannedField::Amount, "Введите сумму"},
        {[](auto& f) { f.counterpartyId.reset(); }, PlannedField::Counterparty,
         "Выберите контрагента"},
        {[](auto& f) {
             f.accountId.reset();
             f.expectedAt.reset();
         },
         PlannedField::Account, "Выберите счёт"},
        {[](auto& f) { f.expectedAt.reset(); }, PlannedField::Date, "Невалидная дата"},
        {[](auto& f) { f.monthly = true; }, PlannedField::Until, "Выберите месяц «Повторять до»"},
        {[](auto& f) {
             f.monthly = true;
             f.until = ledger::LocalMonth{2026, 2};
         },
         PlannedField::Until, "«Повторять до» раньше стартовой даты — серия пустая"},
        {[](auto& f) {
             f.monthly = true;
             f.until = ledger::LocalMonth{2029, 3};
         },
         PlannedField::Until,
         "Серии длиннее 3 лет создаются в несколько этапов; выберите более раннюю дату"},
    };
    for (const auto& c : cases) {
        PlannedPaymentForm form = ok;
        c.spoil(form);
        const auto result = checkPlannedPaymentForm(form);
        ASSERT_TRUE(result.error) << c.message;
        EXPECT_EQ(result.error->field, c.field) << c.message;
        EXPECT_EQ(result.error->message, c.message);
    }
}

TEST_F(Form, SeriesPreviewDefaultMonthAndHints) {
    // 10 March 2026: the default "until" is March 2027, 13 monthly dates.
    EXPECT_EQ(defaultSeriesUntil(kNow), (ledger::LocalMonth{2027, 3}));
    auto preview = plannedSeriesPreview(kNow, defaultSeriesUntil(kNow));
    EXPECT_TRUE(preview.ok);
    EXPECT_EQ(preview.text, "Будет создано 13 платежей — по одному платежу в месяц.");
    // Up to February 2029 is 36 dates and allowed; March 2029 is 37.
    EXPECT_EQ(plannedSeriesPreview(kNow, ledger::LocalMonth{2029, 2}).count, 36);
    EXPECT_TRUE(plannedSeriesPreview(kNow, ledger::LocalMonth{2029, 2}).ok);
    EXPECT_FALSE(plannedSeriesPreview(kNow, ledger::LocalMonth{2029, 3}).ok);
    EXPECT_EQ(plannedSeriesPreview(kNow, ledger::LocalMonth{2026, 3}).text,
              "Будет создано 1 платёж — по одному платежу в месяц.");
    // The end of February 2026 in UTC, to the millisecond.
    EXPECT_EQ(seriesUntilInstant({2026, 2}), 1'772'323'199'999);  // 28.02.2026 23:59:59.999

    // The hint asks for a sum while the text is empty, then names the expected direction by kind.
    EXPECT_EQ(plannedAmountHint("expense", ""), "введите сумму");
    EXPECT_EQ(plannedAmountHint("expense", "5"), "ожидаемое списание");
    EXPECT_EQ(plannedAmountHint("income", "5"), "ожидаемое поступление");
    // A plan with nothing closed gets no note.
    EXPECT_EQ(plannedClosedNote(0, "RUB"), "");
    EXPECT_EQ(plannedClosedNote(400'000, "RUB"),
              "Эта плановая частично закрыта на 4 000,00 ₽ — изменения не затронут "
              "связанные "
              "фактические операции.");
}

}  // namespace
}  // namespace zorvik::appcore
