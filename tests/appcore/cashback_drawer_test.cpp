/*
 * Checks the helpers behind the cashback drawer and screen: parsing of the rate and monthly cap
 * fields, conversion between calendar days and stored instants, validation of the whole form, and
 * the localized screen model. The form check is expected to give a blocking reason before saving
 * and an error on save, and to yield parsed values only when every field passes. Texts depend on
 * the global interface language, so each test sets it before the call whose output it reads.
 */
#include "appcore/cashback_drawer.h"
#include "insights/cashback_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "i18n/translator.h"

namespace zorvik::ledger {
namespace {

TEST(CashbackDrawerInput, PercentageTakesEitherDecimalMarkWithinTheRange) {
    struct Case {
        std::string text;
        std::optional<double> pct;
    };
    // Comma and dot both work as decimal marks and surrounding spaces are trimmed. The range is 0
    // to 100 inclusive, so 100,5 fails while 0 and 100 pass; a second separator, a percent sign or
    // 'nan' is rejected.
    const Case cases[] = {
        {"5", 5},
        {" 1,5 ", 1.5},
        {"7.5", 7.5},
        {"0", 0},
        {"100", 100},
        {"100,5", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"5%", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseCashbackPctInput(c.text), c.pct) << c.text;
    }
}

TEST(CashbackDrawerInput, MonthlyCapIsReadExactlyInMinorUnits) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> minor;
    };
    // Results are in minor units, ×100: '3 000' gives 300 000. '0,005' is 0.5 and rounds up to 1,
    // while '0,004' rounds to 0 and is refused like '0', since the cap must be positive. '12.345'
    // gives 1 234.5, so 1 235. Fifteen integer digits are accepted and sixteen are not; a trailing
    // separator or an exponent is refused.
    const Case cases[] = {
        {"3 000", 300'000},
        {"3\xC2\xA0"
         "000,5",
         300'050},
        {"0,005", 1},
        {"0,004", std::nullopt},
        {"12.345", 1'235},
        {"999999999999999", 99'999'999'999'999'900},
        {"1000000000000000", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"5,", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseCashbackLimitInput(c.text), c.minor) << c.text;
    }
}

TEST(CashbackDrawerInput, DaysAreStoredAsTheirUtcMidnight) {
    // 1 798 675 200 000 is the start of that day in UTC, in milliseconds since the epoch, and
    // reading it back must give the same calendar day.
    EXPECT_EQ(cashbackDayInstant({2026, 12, 31}), 1'798'675'200'000);
    const LocalDate back = cashbackDayOf(1'798'675'200'000);
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 31);
    // Only the year and month matter here; February of a leap year ends on the 29th.
    const LocalDate feb = lastDayOfMonth({2028, 2, 3});
    EXPECT_EQ(feb.day, 29);
    i18n::setLanguage(i18n::Language::Ru);
    // The hint's end date is the last day of the given day's month.
    EXPECT_EQ(cashbackMonthHint({2026, 12, 14}),
              "По умолчанию кэшбек действует месяц — как у большинства банков. Действует до "
              "31.12.2026.");
}

TEST(CashbackDrawerCheck, BlocksOnTheFirstMissingItemAndReportsBadValuesOnSave) {
    i18n::setLanguage(i18n::Language::Ru);
    auto ready = [] {
        CashbackDrawerInput in;
        in.accountChosen = true;
        in.targetChosen = true;
        in.pctText = "5";
        return in;
    };
    struct Case {
        const char* name;
        CashbackDrawerInput in;
        std::optional<std::string> blocked;
        std::optional<std::string> error;
    };
    std::vector<Case> cases;
    {
        auto in = ready();
        in.accountChosen = false;
        in.targetChosen = false;
        in.pctText = "";
        // With several fields missing, only the first one checked, the account, is reported, both
        // as the block and as the error.
        cases.push_back({"no card", in, "Выберите счёт", "Выберите счёт"});
    }
    {
        auto in = ready();
        in.targetChosen = false;
        in.targetKind = CashbackTarget::Kind::Counterparty;
        // The missing-target text follows targetKind, so a counterparty target asks for a
        // counterparty.
        cases.push_back({"no counterparty", in, "Выберите контрагента", "Выберите контрагента"});
    }
    {
        auto in = ready();
        in.pctText = " ";
        // A blank rate blocks with 'enter a rate', but on save it reports the range message
        // because it also fails parsing.
        cases.push_back(
            {"empty rate", in, "Укажите процент", "Процент должен быть числом от 0 до 100"});
    }
    {
        auto in = ready();
        in.pctText = "100,5";
        // A filled but invalid rate does not block saving; the error appears only when saving is
        // attempted.
        cases.push_back(
            {"rate above 100", in, std::nullopt, "Процент должен быть числом от 0 до 100"});
    }
    {
        auto in = ready();
        in.periodKind = CashbackPeriodKind::Until;
        cases.push_back(
            {"until without a date", in, "Выберите дату окончания", "Выберите дату окончания"});
    }
    {
        auto in = ready();
        in.limitOn = true;
        in.limitText = "ноль";
        cases.push_back({"bad cap", in, std::nullopt, "Лимит должен быть числом больше нуля"});
    }
    {
        auto in = ready();
        in.limitOn = false;
        in.limitText = "ноль";
        // With the cap switched off, its text is ignored entirely.
        cases.push_back({"cap switched off", in, std::nullopt, std::nullopt});
    }
    for (const auto& c : cases) {
        const auto check = checkCashbackDrawer(c.in);
        EXPECT_EQ(check.saveBlockedReason, c.blocked) << c.name;
        EXPECT_EQ(check.error, c.error) << c.name;
    }

    auto in = ready();
    in.pctText = "0";
    in.periodKind = CashbackPeriodKind::Until;
    in.untilDay = LocalDate{2026, 12, 31};
    in.limitOn = true;
    in.limitText = "3 000";
    // Fully valid input yields parsed values: a rate of 0 is accepted, the end day becomes its UTC
    // midnight instant and the cap is in minor units.
    const auto ok = checkCashbackDrawer(in);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(ok.pct, 0.0);
    EXPECT_EQ(ok.periodUntil, 1'798'675'200'000);
    EXPECT_EQ(ok.monthlyLimitMinor, 300'000);
    in.periodKind = CashbackPeriodKind::Permanent;
    // A permanent period carries no end instant even though untilDay is still set.
    EXPECT_FALSE(checkCashbackDrawer(in).periodUntil);
}

TEST(CashbackScreen, TextsFollowTheInterfaceLanguage) {
    Account card;
    card.id = "a1";
    card.name = "Card";
    card.currency = "RUB";
    CashbackRule rule;
    rule.id = "r1";
    rule.accountId = "a1";
    rule.target = CashbackTarget::forCategory("Taxi");
    rule.pct = 7.5;
    rule.periodKind = CashbackPeriodKind::Permanent;
    CashbackScreenInput in;
    in.accounts = {card};
    in.rules = {rule};
    in.defaultCurrency = "RUB";
    in.today = {2026, 12, 14};
    i18n::setLanguage(i18n::Language::En);
    const CashbackScreen s = cashbackScreen(in);
    // Switched back before the checks: the expected strings stay English, so the texts are fixed
    // when the screen model is built, not read later.
    i18n::setLanguage(i18n::Language::Ru);
    EXPECT_EQ(s.title, "Cashback");
    EXPECT_EQ(s.subtitle, "December 2026 · 1 cashback rule on 1 card · best rate 7.5%");
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].rules[0].pctText, "7.5%");
    EXPECT_EQ(s.groups[0].rules[0].badges[0].text, "permanent");
}

}  // namespace
}  // namespace zorvik::ledger
