/*
 * Tests buildCounterpartiesView and counterpartyDeletedBanner. The view builder takes a
 * CounterpartiesData snapshot (counterparties, per-id month and all-time totals, last-used
 * instants), a search query and a "now" instant. It returns sections of root rows with nested
 * children and localized texts. Most cases read one shared five-counterparty sample with one child
 * under "acme". The fixture sets Russian before and after each test, so a test that switches to
 * English cannot leak it into the next.
 */
#include "appcore/counterparty_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/translator.h"
#include "insights/local_calendar.h"

namespace zorvik::appcore {
namespace {

using ledger::Counterparty;
using ::testing::ElementsAre;

// Every counterparty built here sits in book "b"; the parent id and the favourite flag are the
// only optional parts, and all other fields keep their defaults.
Counterparty cp(std::string id, std::string name, std::string kind,
                std::optional<std::string> parent = std::nullopt, bool favorite = false) {
    Counterparty c;
    c.id = std::move(id);
    c.bookId = "b";
    c.name = std::move(name);
    c.kind = std::move(kind);
    c.parentId = std::move(parent);
    c.isFavorite = favorite;
    return c;
}

// Noon local time on 14 December 2026 (local midnight plus 12 hours in milliseconds), so "this
// month" is December 2026 and day names read against that date.
const std::int64_t kNow = insights::localMidnight({2026, 12, 14}) + 12 * 3'600'000;

CounterpartiesData sample(bool business) {
    CounterpartiesData d;
    d.currency = "RUB";
    d.business = business;
    d.counterparties = {
        cp("shop", "Ярмарка", "supplier"),
        cp("bank", "Банк", "bank"),
        cp("acme", "Акме", "client"),
        cp("acme-spb", "Акме СПб", "client", "acme"),
        cp("zeta", "Зета", "client", std::nullopt, true),
    };
    // Index 2 is "acme", so only Акме has an INN, which the business view shows as its note.
    d.counterparties[2].inn = "7707083893";
    // Each aggregate reads {count, income, expense} in minor units, with expense negative: {2,
    // 300000, 0} shows as "2 операции" and "+3 000,00 ₽".
    d.month["acme-spb"] = {2, 300000, 0};
    d.allTime["acme-spb"] = {5, 800000, -1000};
    d.allTime["acme"] = {1, 0, -50000};
    d.allTime["shop"] = {3, 0, -75000};
    // The child's last use (2 December 2026) is later than the parent's (9 January 2024), so the
    // parent row shows the child's date.
    d.lastUsed["acme-spb"] = insights::localMidnight({2026, 12, 2});
    d.lastUsed["acme"] = insights::localMidnight({2024, 1, 9});
    return d;
}

std::vector<std::string> names(const std::vector<CounterpartyRowView>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(r.name);
    }
    return out;
}

class CounterpartiesViewTest : public ::testing::Test {
  protected:
    void SetUp() override { i18n::setLanguage(i18n::Language::Ru); }
    void TearDown() override { i18n::setLanguage(i18n::Language::Ru); }
};

// Sections follow kind order (clients, suppliers, banks), and titles count roots only: the clients
// title says 2 although "acme-spb" is a third client. Зета comes before Акме only because it is a
// favourite, since Акме sorts first by name.
TEST_F(CounterpartiesViewTest, BusinessBooksGroupByKindInKindOrderFavouritesFirst) {
    const auto view = buildCounterpartiesView(sample(true), "", kNow);
    ASSERT_EQ(view.sections.size(), 3u);
    EXPECT_EQ(view.sections[0].title, "Клиенты · 2");
    EXPECT_EQ(view.sections[1].title, "Поставщики · 1");
    EXPECT_EQ(view.sections[2].title, "Банки · 1");
    EXPECT_THAT(names(view.sections[0].roots), ElementsAre("Зета", "Акме"));
    // The section's all-time expense of its subtrees, as an absolute amount.
    EXPECT_EQ(view.sections[0].summary, "2 контрагента · 510,00 ₽");
    // Banks have no all-time totals, so the summary drops the amount part.
    EXPECT_EQ(view.sections[2].summary, "1 контрагент");
    EXPECT_EQ(view.sections[0].roots[1].note, "ИНН 7707083893");
    // Without an INN, a business row falls back to its kind label as the note.
    EXPECT_EQ(view.sections[1].roots[0].note, "Поставщик");
}

TEST_F(CounterpartiesViewTest, PersonalBooksShowOneSection) {
    const auto view = buildCounterpartiesView(sample(false), "", kNow);
    ASSERT_EQ(view.sections.size(), 1u);
    // A personal book puts all four roots in a single section, and the first root carries no note
    // there.
    EXPECT_EQ(view.sections[0].title, "Контрагенты · 4");
    EXPECT_EQ(view.sections[0].roots[0].note, "");
}

// For Акме, month = only the child's {2, 300000, 0}. All time = 1+5 = 6 operations, income
// 0+800000 = +8 000,00 ₽, expense −50000 + −1000 = −51000 → −510,00 ₽. A zero month expense gives
// an empty text instead of "−0,00".
TEST_F(CounterpartiesViewTest, ParentsIncludeTheirDescendantsForMonthAndAllTime) {
    const auto view = buildCounterpartiesView(sample(true), "", kNow);
    const auto& acme = view.sections[0].roots[1];
    EXPECT_EQ(acme.month.count, 2);
    EXPECT_EQ(acme.month.countText, "2 операции");
    EXPECT_EQ(acme.month.incomeText, "+3 000,00 ₽");
    EXPECT_EQ(acme.month.expenseText, "");
    EXPECT_EQ(acme.allTime.count, 6);
    EXPECT_EQ(acme.allTime.incomeText, "+8 000,00 ₽");
    EXPECT_EQ(acme.allTime.expenseText, "−510,00 ₽");
    EXPECT_EQ(acme.lastUsedText, "2 декабря");
    // A child keeps only its own totals (5), not the parent's.
    EXPECT_EQ(acme.children[0].allTime.count, 5);
}

// The Russian cases walk the 1 / 2–4 / 5+ / 11–14 / 21 plural forms. English takes the plural for
// 21. The subgroup part is left out when there are none, and the month name comes from kNow.
TEST_F(CounterpartiesViewTest, SubtitlePlurals) {
    struct Case {
        std::size_t top;
        std::size_t subs;
        const char* ru;
        const char* en;
    };
    const Case cases[] = {
        {1, 0, "1 контрагент · декабрь", "1 counterparty · December"},
        {2, 1, "2 контрагента, 1 подгруппа · декабрь", "2 counterparties, 1 subgroup · December"},
        {5, 2, "5 контрагентов, 2 подгруппы · декабрь", "5 counterparties, 2 subgroups · December"},
        {11, 5, "11 контрагентов, 5 подгрупп · декабрь",
         "11 counterparties, 5 subgroups · December"},
        {21, 0, "21 контрагент · декабрь", "21 counterparties · December"},
    };
    // Each case makes `top` roots t0… and hangs all `subs` children under t0.
    for (const auto& c : cases) {
        CounterpartiesData d;
        d.currency = "RUB";
        for (std::size_t i = 0; i < c.top; ++i) {
            d.counterparties.push_back(
                cp("t" + std::to_string(i), "Т" + std::to_string(i), "other"));
        }
        for (std::size_t i = 0; i < c.subs; ++i) {
            d.counterparties.push_back(
                cp("s" + std::to_string(i), "П" + std::to_string(i), "other", "t0"));
        }
        // The language switches per call; the fixture's TearDown restores Russian afterwards.
        i18n::setLanguage(i18n::Language::Ru);
        EXPECT_EQ(buildCounterpartiesView(d, "", kNow).subtitle, c.ru);
        i18n::setLanguage(i18n::Language::En);
        EXPECT_EQ(buildCounterpartiesView(d, "", kNow).subtitle, c.en);
    }
}

TEST_F(CounterpartiesViewTest, SearchKeepsParentsAndEmptyTexts) {
    // The query " спб" matches only "Акме СПб". The result keeps its parent Акме as the root with
    // the match as its child, drops every other section, and leaves emptyText blank because
    // something was found.
    const auto view = buildCounterpartiesView(sample(true), " спб", kNow);
    ASSERT_EQ(view.sections.size(), 1u);
    ASSERT_THAT(names(view.sections[0].roots), ElementsAre("Акме"));
    EXPECT_THAT(names(view.sections[0].roots[0].children), ElementsAre("Акме СПб"));
    EXPECT_EQ(view.emptyText, "");

    // A query with no match quotes the query in the empty text. A book with no counterparties at
    // all gets the invitation to add one instead.
    EXPECT_EQ(buildCounterpartiesView(sample(true), "нет такого", kNow).emptyText,
              "По запросу «нет такого» ничего не найдено.");
    CounterpartiesData none;
    EXPECT_EQ(buildCounterpartiesView(none, "", kNow).emptyText,
              "Контрагентов пока нет. Нажмите «Контрагент» в шапке, чтобы добавить.");
}

TEST_F(CounterpartiesViewTest, DeleteBanner) {
    // A target name gives "в «…»", no target gives "на «Без контрагента»", and a count that is
    // absent or 0 drops the transfer sentence, leaving only the deletion.
    EXPECT_EQ(counterpartyDeletedBanner("Акме", std::string("Зета"), 3),
              "3 операции перенесено в «Зета». Контрагент «Акме» удалён.");
    EXPECT_EQ(counterpartyDeletedBanner("Акме", std::nullopt, 5),
              "5 операций перенесено на «Без контрагента». Контрагент «Акме» удалён.");
    EXPECT_EQ(counterpartyDeletedBanner("Акме", std::nullopt, std::nullopt),
              "Контрагент «Акме» удалён.");
    EXPECT_EQ(counterpartyDeletedBanner("Акме", std::string("Зета"), 0),
              "Контрагент «Акме» удалён.");
    i18n::setLanguage(i18n::Language::En);
    // One operation takes the English singular.
    EXPECT_EQ(counterpartyDeletedBanner("Acme", std::string("Zeta"), 1),
              "1 operation moved to “Zeta”. Counterparty “Acme” deleted.");
}

}  // namespace
}  // namespace zorvik::appcore
