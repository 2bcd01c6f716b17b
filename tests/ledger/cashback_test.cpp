/*
 * Tests cashback rules from input checks through to the screen built from them. CashbackFixture
 * reuses LedgerBook's book and rouble card. rule() and cafe() build inputs on that card,
 * lastEvent() reads the newest sync event for a row, and expectRefused() asserts both the exact
 * error text and that no event was logged. The tests walk create, update, list and delete through
 * the database. The last two build cashback screens, one from stored rules and categories and one
 * from hand-made accounts, rules and balances.
 */
#include "ledger/cashback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "insights/cashback_screen.h"
#include "ledger/budget_support.h"

namespace zorvik::ledger {
namespace {

// End date for until rules; the screen shows it as до 31.12.
constexpr std::int64_t kDec31 = 1'798'675'200'000;  // 2026-12-31T00:00Z

struct CashbackFixture : ::testing::Test, test::LedgerBook {
    // Builds an input on the fixture's book and card; the other fields keep NewCashbackRule's
    // defaults, which include the month period.
    NewCashbackRule rule(CashbackTarget target, double pct) {
        NewCashbackRule in;
        in.bookId = bookId;
        in.accountId = cardId;
        in.target = std::move(target);
        in.pct = pct;
        return in;
    }

    // A category rule on the text Кафе; the category is stored as text, not as a category id.
    NewCashbackRule cafe(double pct = 5) { return rule(CashbackTarget::forCategory("Кафе"), pct); }

    // Pairs the newest event's op with its parsed payload for one row.
    Json lastEvent(const std::string& rowId) {
        auto row = t.db.get(
            "SELECT op, payload FROM sync_event WHERE row_id = ? ORDER BY seq DESC LIMIT 1",
            {rowId});
        Json j = Json::object();
        j["op"] = host::asText(row->at(0));
        j["payload"] = Json::parse(host::asText(row->at(1)));
        return j;
    }

    // Fails if creation succeeds, otherwise checks the exact message, then confirms that the
    // refusal logged no event.
    template <typename E>
    void expectRefused(const NewCashbackRule& in, const std::string& message) {
        const std::int64_t before = count("SELECT count(*) FROM sync_event");
        try {
            createCashbackRule(t.db, ctx(), in);
            ADD_FAILURE() << message;
        } catch (const E& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(count("SELECT count(*) FROM sync_event"), before);
    }
};

TEST_F(CashbackFixture, CreateChecksEachFieldWithItsOwnMessage) {
    // Both ends of the 0–100 range are accepted.
    EXPECT_EQ(createCashbackRule(t.db, ctx(), cafe(0)).pct, 0);
    EXPECT_EQ(createCashbackRule(t.db, ctx(), cafe(100)).pct, 100);

    expectRefused<InvalidCashbackPctError>(
        cafe(100.5), "Процент кешбэка должен быть в диапазоне 0–100 (получено 100.5).");
    expectRefused<InvalidCashbackPctError>(
        cafe(-1), "Процент кешбэка должен быть в диапазоне 0–100 (получено -1).");
    // NaN fails the range check too and is printed as NaN in the message.
    expectRefused<InvalidCashbackPctError>(
        cafe(std::numeric_limits<double>::quiet_NaN()),
        "Процент кешбэка должен быть в диапазоне 0–100 (получено NaN).");
    // A whitespace-only category is refused, so the category is trimmed before it is checked for
    // emptiness.
    expectRefused<InvalidCashbackCategoryError>(rule(CashbackTarget::forCategory("  "), 5),
                                                "Категория кешбэка не может быть пустой.");
    expectRefused<InvalidCashbackCounterpartyError>(rule(CashbackTarget::forCounterparty(""), 5),
                                                    "Контрагент для кешбэка обязателен.");
    NewCashbackRule until = cafe();
    until.periodKind = CashbackPeriodKind::Until;
    expectRefused<InvalidCashbackPeriodError>(
        until, "periodUntil обязателен при periodKind === \"until\".");
    NewCashbackRule limited = cafe();
    limited.monthlyLimitMinor = 0;
    expectRefused<InvalidCashbackLimitError>(limited,
                                             "Месячный лимит должен быть > 0 (получено 0).");
    NewCashbackRule elsewhere = cafe();
    elsewhere.accountId = "no-such-card";
    // The unknown account and counterparty ids are quoted in their messages.
    expectRefused<AccountNotFoundError>(elsewhere, "Счёт no-such-card не найден.");
    expectRefused<CounterpartyNotFoundError>(rule(CashbackTarget::forCounterparty("nobody"), 5),
                                             "Контрагент nobody не найден.");
}

TEST_F(CashbackFixture, CreateTrimsTheCategoryDropsAStrayDateAndLogsEveryColumn) {
    NewCashbackRule in = rule(CashbackTarget::forCategory("  Кафе "), 7.5);
    in.periodUntil = kDec31;  // kind "month": the date has no meaning
    in.monthlyLimitMinor = 300'000;
    // The category is trimmed to Кафе, and because the kind is month the given end date is dropped
    // instead of stored.
    const CashbackRule r = createCashbackRule(t.db, ctx(), in);
    EXPECT_EQ(r.target.category, "Кафе");
    EXPECT_FALSE(r.periodUntil);

    // The insert event lists every column, with null for the empty counterparty and end date, and
    // has no id key.
    const Json event = lastEvent(r.id);
    EXPECT_EQ(event["op"], "insert");
    const Json& p = event["payload"];
    EXPECT_FALSE(p.contains("id"));
    EXPECT_EQ(p["account_id"], cardId);
    EXPECT_EQ(p["category"], "Кафе");
    EXPECT_TRUE(p["counterparty_id"].is_null());
    EXPECT_EQ(p["pct"], 7.5);
    EXPECT_EQ(p["period_kind"], "month");
    EXPECT_TRUE(p["period_until"].is_null());
    EXPECT_EQ(p["monthly_limit_minor"], 300'000);

    // Read back, the fractional pct and the limit come out unchanged.
    const CashbackRule stored = getCashbackRule(t.db, r.id);
    EXPECT_EQ(stored.pct, 7.5);
    EXPECT_EQ(stored.monthlyLimitMinor, 300'000);
}

TEST_F(CashbackFixture, UpdateFollowsTheKindAndDateRules) {
    NewCashbackRule untilIn = cafe();
    untilIn.periodKind = CashbackPeriodKind::Until;
    untilIn.periodUntil = kDec31;
    // One rule with an end date and one monthly rule without.
    const std::string dated = createCashbackRule(t.db, ctx(), untilIn).id;
    const std::string monthly = createCashbackRule(t.db, ctx(), cafe()).id;

    struct Case {
        std::string name;
        std::string id;
        std::optional<CashbackPeriodKind> kind;
        std::optional<std::int64_t> until;
        CashbackPeriodKind wantKind;
        std::optional<std::int64_t> wantUntil;
    };
    // The cases run in order on the same two rules, so each starts from the state the previous one
    // left. The second keeps the date the first set, and the fifth turns the rule the fourth made
    // into until into permanent.
    const std::vector<Case> cases = {
        {"a date alone moves the end", dated, std::nullopt, kDec31 - 86'400'000,
         CashbackPeriodKind::Until, kDec31 - 86'400'000},
        {"kind until without a date keeps the stored one", dated, CashbackPeriodKind::Until,
         std::nullopt, CashbackPeriodKind::Until, kDec31 - 86'400'000},
        {"a date alone on a monthly rule is dropped", monthly, std::nullopt, kDec31,
         CashbackPeriodKind::Month, std::nullopt},
        {"until with a date", monthly, CashbackPeriodKind::Until, kDec31, CashbackPeriodKind::Until,
         kDec31},
        {"permanent drops the date", monthly, CashbackPeriodKind::Permanent, std::nullopt,
         CashbackPeriodKind::Permanent, std::nullopt},
    };
    for (const Case& c : cases) {
        CashbackRulePatch patch;
        patch.periodKind = c.kind;
        patch.periodUntil = c.until;
        const CashbackRule r = updateCashbackRule(t.db, ctx(), c.id, patch);
        EXPECT_EQ(r.periodKind, c.wantKind) << c.name;
        EXPECT_EQ(r.periodUntil, c.wantUntil) << c.name;
        // Checks the stored row, not just the returned copy.
        EXPECT_EQ(getCashbackRule(t.db, c.id).periodUntil, c.wantUntil) << c.name;
    }

    // Back to "until" on a rule that has no date any more: refused with its own error,
    // not the store's check, and nothing changes.
    CashbackRulePatch toUntil;
    // After the last case the monthly rule is permanent with no date, so a request for until
    // without a date cannot be met.
    toUntil.periodKind = CashbackPeriodKind::Until;
    const std::int64_t before = count("SELECT count(*) FROM sync_event");
    try {
        updateCashbackRule(t.db, ctx(), monthly, toUntil);
        ADD_FAILURE();
    } catch (const InvalidCashbackPeriodError& e) {
        EXPECT_STREQ(e.what(), "periodUntil обязателен при periodKind === \"until\".");
    }
    // Still permanent, as the last case left it.
    EXPECT_EQ(getCashbackRule(t.db, monthly).periodKind, CashbackPeriodKind::Permanent);
    EXPECT_EQ(count("SELECT count(*) FROM sync_event"), before);
}

TEST_F(CashbackFixture, UpdateChangesTargetLimitAndAccountWithOneEvent) {
    const CashbackRule r = [&] {
        NewCashbackRule in = cafe();
        in.monthlyLimitMinor = 300'000;
        return createCashbackRule(t.db, ctx(), in);
    }();
    const std::string shop = counterparty("Лента");
    const std::string savings =
        createAccount(t.db, ctx(), {bookId, "Сбережения", "card", "RUB"}).id;

    CashbackRulePatch patch;
    patch.target = CashbackTarget::forCounterparty(shop);
    patch.pct = 3;
    // An empty limit clears the stored 300,000 instead of leaving it in place.
    patch.monthlyLimitMinor = std::optional<std::int64_t>{};
    patch.accountId = savings;
    const CashbackRule updated = updateCashbackRule(t.db, ctx(), r.id, patch);
    EXPECT_EQ(updated.accountId, savings);
    EXPECT_EQ(updated.target, CashbackTarget::forCounterparty(shop));
    EXPECT_FALSE(updated.monthlyLimitMinor);

    // All four changes go into a single update event.
    const Json event = lastEvent(r.id);
    EXPECT_EQ(event["op"], "update");
    std::vector<std::string> keys;
    for (const auto& [key, value] : event["payload"].items()) {
        keys.push_back(key);
    }
    // The payload names exactly these keys in this order: the rule columns followed by the write
    // metadata.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"account_id", "category", "counterparty_id", "pct",
                                        "period_kind", "period_until", "monthly_limit_minor",
                                        "updated_at", "hlc", "device_id", "actor_member_id"}));
    // Filtering by account ids finds the rule only on its new card.
    EXPECT_EQ(listCashbackRules(t.db, bookId, {savings}).size(), 1u);
    EXPECT_TRUE(listCashbackRules(t.db, bookId, {cardId}).empty());

    // Staying on the same account leaves account_id out of the event.
    CashbackRulePatch same;
    same.accountId = savings;
    same.pct = 4;
    updateCashbackRule(t.db, ctx(), r.id, same);
    // When accountId equals the stored one, account_id is left out of the event.
    EXPECT_FALSE(lastEvent(r.id)["payload"].contains("account_id"));

    const std::string otherBook = createBook(t.db, ctx(), {"Другая"}).id;
    CashbackRulePatch away;
    away.accountId = createAccount(t.db, ctx(), {otherBook, "Чужая", "card", "RUB"}).id;
    // An account that belongs to another book is treated as not found.
    EXPECT_THROW(updateCashbackRule(t.db, ctx(), r.id, away), AccountNotFoundError);
    CashbackRulePatch bad;
    bad.monthlyLimitMinor = std::optional<std::int64_t>{-5};
    EXPECT_THROW(updateCashbackRule(t.db, ctx(), r.id, bad), InvalidCashbackLimitError);
    // An unknown id is refused even with an empty patch.
    EXPECT_THROW(updateCashbackRule(t.db, ctx(), "nope", {}), CashbackRuleNotFoundError);
}

TEST_F(CashbackFixture, DeleteIsOnceAndListOrdersByAccountThenRate) {
    const std::string second = createAccount(t.db, ctx(), {bookId, "Вторая", "card", "RUB"}).id;
    // Three rates per card: 1, 10 and 5 on the main card, and 1.5, 10.5 and 5.5 on the second.
    for (double pct : {1.0, 10.0, 5.0}) {
        createCashbackRule(t.db, ctx(), cafe(pct));
        NewCashbackRule other = cafe(pct + 0.5);
        other.accountId = second;
        createCashbackRule(t.db, ctx(), other);
    }
    auto all = listCashbackRules(t.db, bookId);
    ASSERT_EQ(all.size(), 6u);
    // Cards are ordered by id, so the three rules of the smaller id come first.
    const std::string firstAccount = std::min(cardId, second);
    EXPECT_EQ(all[0].accountId, firstAccount);
    // Within a card, rates run from highest to lowest.
    EXPECT_GE(all[0].pct, all[1].pct);
    EXPECT_GE(all[1].pct, all[2].pct);
    EXPECT_NE(all[3].accountId, firstAccount);

    deleteCashbackRule(t.db, ctx(), all[0].id);
    const std::int64_t before = count("SELECT count(*) FROM sync_event");
    // A second delete and an unknown id both do nothing and log no events, so the row's last event
    // is still the first delete.
    deleteCashbackRule(t.db, ctx(), all[0].id);
    deleteCashbackRule(t.db, ctx(), "never-existed");
    EXPECT_EQ(count("SELECT count(*) FROM sync_event"), before);
    EXPECT_EQ(lastEvent(all[0].id)["op"], "delete");
    EXPECT_THROW(getCashbackRule(t.db, all[0].id), CashbackRuleNotFoundError);
    // Six rules, minus the deleted one.
    EXPECT_EQ(listCashbackRules(t.db, bookId).size(), 5u);
}

TEST_F(CashbackFixture, ACafeRuleOutlivesItsCategory) {
    const std::string cafeId =
        createCategory(t.db, ctx(),
                       {bookId, "Кафе", CategoryKind::Expense, std::nullopt, std::nullopt, "plum"})
            .id;
    // The rule names its category in lower case with a leading space.
    createCashbackRule(t.db, ctx(), rule(CashbackTarget::forCategory(" кафе"), 5));
    auto screen = [&] {
        CashbackScreenInput in;
        in.rules = listCashbackRules(t.db, bookId);
        in.accounts = listAccounts(t.db, bookId);
        in.categories = listCategories(t.db, bookId);
        in.defaultCurrency = "RUB";
        in.today = {2026, 12, 14};
        return cashbackScreen(in);
    };
    auto before = screen();
    ASSERT_EQ(before.groups.size(), 1u);
    // The screen still links the rule to the Кафе category and borrows its plum color, so the
    // match ignores case and surrounding spaces.
    EXPECT_EQ(before.groups[0].rules[0].categoryId, cafeId);
    EXPECT_EQ(before.groups[0].rules[0].style.color, "plum");

    // The rule itself survives the category's deletion.
    softDeleteCategory(t.db, ctx(), bookId, cafeId, {});
    auto after = screen();
    ASSERT_EQ(after.groups.size(), 1u);
    const CashbackRuleView& v = after.groups[0].rules[0];
    // Once the category is gone, the title is the trimmed rule text, with no category id and the
    // default expense color.
    EXPECT_EQ(v.title, "кафе");
    EXPECT_FALSE(v.categoryId);
    EXPECT_EQ(v.style.color, std::string(defaultCategoryColor(CategoryKind::Expense)));
}

TEST(CashbackScreen, GroupsByCardNameWithOrphansLastAndTheBestRate) {
    auto account = [](std::string id, std::string name, bool archived = false) {
        Account a;
        a.id = std::move(id);
        a.name = std::move(name);
        a.currency = "RUB";
        // Every card starts at 1,000 minor units before balances are applied.
        a.initialBalanceMinor = 1'000;
        if (archived) {
            // Any set archivedAt marks the card as archived.
            a.archivedAt = 1;
        }
        return a;
    };
    auto rule = [](std::string id, std::string account, double pct) {
        CashbackRule r;
        r.id = std::move(id);
        r.accountId = std::move(account);
        r.target = CashbackTarget::forCategory("Такси");
        r.pct = pct;
        return r;
    };
    CashbackScreenInput in;
    in.accounts = {account("a1", "Тинькофф"), account("a2", "Альфа"), account("a3", "Black"),
                   account("a4", "Старая", true)};
    in.rules = {rule("r1", "a1", 1), rule("r2", "a2", 3), rule("r3", "a2", 7.5),
                rule("r4", "a4", 10), rule("r5", "gone", 2)};
    in.rules[1].periodKind = CashbackPeriodKind::Permanent;
    in.rules[2].periodKind = CashbackPeriodKind::Until;
    in.rules[2].periodUntil = kDec31;
    in.rules[2].monthlyLimitMinor = 300'000;
    in.rules[0].target = CashbackTarget::forCounterparty("cp");
    Counterparty cp;
    cp.id = "cp";
    cp.name = "Яндекс";
    in.counterparties = {cp};
    // Added to a2's initial 1,000: 1,000 − 250 gives the 750 checked below.
    in.balances = {{"a2", -250}};
    in.defaultCurrency = "RUB";
    in.today = {2026, 12, 14};

    const CashbackScreen s = cashbackScreen(in);
    std::vector<std::string> titles;
    for (const auto& g : s.groups) {
        titles.push_back(g.title);
    }
    // Black, with no rules, gets no group, and rules on archived or missing cards gather in Без
    // счёта, which is listed last.
    EXPECT_EQ(titles, (std::vector<std::string>{"Альфа", "Тинькофф", "Без счёта"}));
    EXPECT_EQ(s.groups[0].balanceMinor, 750);
    // Rules inside a group run from the highest rate down, so r3 at 7.5 leads Альфа.
    EXPECT_EQ(s.groups[0].rules[0].rule.id, "r3");
    EXPECT_EQ(s.groups[0].rules[0].pctText, "7,5%");
    ASSERT_EQ(s.groups[0].rules[0].badges.size(), 2u);
    EXPECT_EQ(s.groups[0].rules[0].badges[0].text, "до 31.12");
    // The 300,000 minor-unit limit is shown in whole roubles.
    EXPECT_EQ(s.groups[0].rules[0].badges[1].text, "лимит 3 000 ₽");
    EXPECT_EQ(s.groups[0].rules[1].badges[0].text, "постоянно");
    // A counterparty rule takes the counterparty's name as its title and gets a badge saying so.
    EXPECT_EQ(s.groups[1].rules[0].title, "Яндекс");
    EXPECT_EQ(s.groups[1].rules[0].badges[0].text, "контрагент");
    EXPECT_FALSE(s.groups[2].accountId);
    EXPECT_EQ(s.groups[2].rules[0].rule.id, "r4");
    // The best rate includes orphan rules, so r4's 10 beats r3's 7.5.
    EXPECT_EQ(s.bestPct, 10);
    // The subtitle counts all five rules but only the two cards that have groups.
    EXPECT_EQ(s.subtitle, "декабрь 2026 · 5 кэшбеков на 2 картах · лучшая ставка 10%");
    EXPECT_FALSE(s.empty);

    CashbackScreenInput none;
    none.today = {2026, 12, 14};
    EXPECT_TRUE(cashbackScreen(none).empty);
    // With a single rule, the subtitle uses the singular forms and a comma as the decimal
    // separator.
    in.rules = {rule("r1", "a1", 1.5)};
    EXPECT_EQ(cashbackScreen(in).subtitle,
              "декабрь 2026 · 1 кэшбек на 1 карте · лучшая ставка 1,5%");
}

}  // namespace
}  // namespace zorvik::ledger
