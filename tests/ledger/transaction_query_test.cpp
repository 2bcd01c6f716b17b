/*
 * Checks listing and counting of operations under a TransactionFilter. The filter covers text
 * search over description, category and counterparty names, plus book, status, kind, time range
 * and category filters, and keyset paging with a cursor. The fixture creates expense rows of 100
 * through createTransaction. filter() starts each test from a filter that holds only the fixture's
 * book. Pages are chained by feeding cursorAfter(page) back into the filter, and the paged rows
 * are compared with the whole list. The cursor's text form is checked on its own at the end.
 */
#include "ledger/transaction_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "db/db_test_support.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"

namespace zorvik::ledger {
namespace {

using db::test::kT0;
using db::test::TestDb;

struct QueryFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    std::string accountId;

    void SetUp() override {
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }

    db::WriteContext ctx() { return t.nextCtx(); }

    // An empty book or account string falls back to the fixture's own, so a default call writes
    // into bookId.
    Transaction add(std::int64_t at, std::optional<std::string> description = std::nullopt,
                    std::optional<std::string> category = std::nullopt,
                    const std::string& book = "", const std::string& account = "") {
        NewTransaction in;
        in.bookId = book.empty() ? bookId : book;
        in.accountId = account.empty() ? accountId : account;
        in.kind = "expense";
        in.amountMinor = 100;
        in.occurredAt = at;
        in.description = std::move(description);
        in.categoryId = std::move(category);
        return createTransaction(t.db, ctx(), in);
    }

    TransactionFilter filter() {
        TransactionFilter f;
        f.bookId = bookId;
        return f;
    }

    // Collects ids into a set, so comparisons ignore row order.
    static std::set<std::string> ids(const std::vector<Transaction>& rows) {
        std::set<std::string> out;
        for (const auto& r : rows) {
            out.insert(r.id);
        }
        return out;
    }
};

TEST_F(QueryFixture, SearchMatchesDescriptionCategoryAndCounterpartyNames) {
    auto cafes = createCategory(t.db, ctx(), {bookId, "Кофейни", CategoryKind::Expense}).id;
    auto cp = createCounterparty(t.db, ctx(), NewCounterparty{bookId, "Кофе Хаус"}).id;
    // Three rows match 'кофе' by different routes: an upper-case description, the category name
    // 'Кофейни', and the counterparty name. The 'Чай' row matches none of them.
    auto described = add(kT0, "КОФЕ С СОБОЙ");
    auto inCategory = add(kT0 + 1, std::nullopt, cafes);
    NewTransaction withCp;
    withCp.bookId = bookId;
    withCp.accountId = accountId;
    withCp.kind = "expense";
    withCp.amountMinor = 5;
    withCp.occurredAt = kT0 + 2;
    withCp.counterpartyId = cp;
    auto byCounterparty = createTransaction(t.db, ctx(), withCp);
    add(kT0 + 3, "Чай");

    auto f = filter();
    f.search = "кофе";
    EXPECT_EQ(ids(listTransactions(t.db, f)),
              (std::set<std::string>{described.id, inCategory.id, byCounterparty.id}));
    EXPECT_EQ(countTransactions(t.db, f), 3);
    // Mixed case gives the same count, so matching ignores case in Cyrillic.
    f.search = "КоФе";
    EXPECT_EQ(countTransactions(t.db, f), 3);
}

// The needle is matched as given, spaces included (a screen trims its own field), and a
// needle too long to be a search is refused with a message of its own.
TEST_F(QueryFixture, SearchKeepsTheNeedleAsGivenAndRefusesAnOverlongOne) {
    auto spaced = add(kT0, "сок ёж мёд");
    auto glued = add(kT0 + 1, "ёжик");
    auto tail = add(kT0 + 2, "мёдёж");
    auto f = filter();
    // With its spaces kept, ' ЁЖ ' occurs only inside 'сок ёж мёд'. The other two hold ёж at the
    // edge of the text, with no space beside it.
    f.search = " ЁЖ ";
    EXPECT_EQ(ids(listTransactions(t.db, f)), std::set<std::string>{spaced.id});
    EXPECT_EQ(countTransactions(t.db, f), 1);
    f.search = "ёж";
    EXPECT_EQ(ids(listTransactions(t.db, f)),
              (std::set<std::string>{spaced.id, glued.id, tail.id}));
    // A needle made only of spaces matches nothing rather than everything.
    f.search = "  ";
    EXPECT_TRUE(listTransactions(t.db, f).empty());
    EXPECT_EQ(countTransactions(t.db, f), 0);

    // Exactly kMaxSearchTextChars characters is still accepted. Each ё takes two UTF-8 bytes, and
    // the refusal message speaks of characters.
    std::string longest;
    for (std::size_t i = 0; i < kMaxSearchTextChars; ++i) {
        longest += "ё";
    }
    f.search = longest;
    EXPECT_EQ(countTransactions(t.db, f), 0);
    // One character over the limit, and a 60000-byte run of '%', must both be refused. Each needle
    // is tried on list and count alike, and the message must start with the fixed Russian prefix.
    for (const std::string& needle : {longest + "ж", std::string(60'000, '%')}) {
        f.search = needle;
        // Pass 0 calls listTransactions and pass 1 calls countTransactions.
        for (int read = 0; read < 2; ++read) {
            try {
                read == 0 ? (void)listTransactions(t.db, f) : (void)countTransactions(t.db, f);
                ADD_FAILURE() << "accepted a needle of " << needle.size() << " bytes";
            } catch (const SearchTextTooLongError& e) {
                EXPECT_EQ(
                    std::string(e.what()).rfind("Текст поиска длиннее 1000 символов (в нём ", 0),
                    0u)
                    << e.what();
            }
        }
    }
}

// A count with a ceiling reads no further than one row past it, by the candidates and by
// the walk alike, and equals the exact count below it.
TEST_F(QueryFixture, ACountWithACeilingStopsOnePastIt) {
    // Twelve rows: i = 0, 3, 6 and 9 are 'Чай', and the other eight match 'кофе'.
    for (int i = 0; i < 12; ++i) {
        add(kT0 + i, i % 3 == 0 ? "Чай" : "Кофе с собой");
    }
    auto f = filter();
    f.search = "кофе";
    ASSERT_EQ(countTransactions(t.db, f), 8);
    for (const bool walk : {false, true}) {
        // limits is declared inside the loop body, so the scoped limits hold only during the walk
        // pass and end before the next iteration.
        std::optional<ScopedSearchPlanLimits> limits;
        if (walk) {
            limits.emplace(SearchPlanLimits{1, 2, 1});
        }
        // With a ceiling of 3 the count stops at 4, one past it. Ceilings of 8 and 100 reach the
        // true 8 and return it exactly.
        EXPECT_EQ(countTransactions(t.db, f, 3), 4) << walk;
        EXPECT_EQ(countTransactions(t.db, f, 8), 8) << walk;
        EXPECT_EQ(countTransactions(t.db, f, 100), 8) << walk;
    }
    f.search.reset();
    // Without a search, a ceiling of 3 still returns all 12.
    EXPECT_EQ(countTransactions(t.db, f, 3), 12) << "the derived totals answer exactly";
}

TEST_F(QueryFixture, LikeWildcardsInTheSearchAreLiteral) {
    auto literal = add(kT0, "Скидка 50% на всё");
    add(kT0 + 1, "Скидка 500 рублей");
    add(kT0 + 2, "a_b");
    auto underscore = add(kT0 + 3, "x_y");
    auto f = filter();
    // '%' must match only itself: '50%' picks the 50% row and not 'Скидка 500 рублей'. A lone
    // backslash likewise matches nothing and raises no error.
    f.search = "50%";
    EXPECT_EQ(ids(listTransactions(t.db, f)), std::set<std::string>{literal.id});
    f.search = "x_";
    EXPECT_EQ(ids(listTransactions(t.db, f)), std::set<std::string>{underscore.id});
    f.search = "\\";
    EXPECT_EQ(countTransactions(t.db, f), 0);
}

TEST_F(QueryFixture, PagesOfTwoHundredAtOneInstantHaveNoGapsOrRepeats) {
    std::set<std::string> all;
    // All 450 rows share kT0, so only the id decides their order.
    for (int i = 0; i < 450; ++i) {
        all.insert(add(kT0).id);
    }
    for (auto order : {SortOrder::Desc, SortOrder::Asc}) {
        auto f = filter();
        f.order = order;
        f.limit = kTransactionPageSize;
        std::vector<Transaction> combined;
        std::vector<std::size_t> sizes;
        for (;;) {
            auto page = listTransactions(t.db, f);
            sizes.push_back(page.size());
            if (page.empty()) {
                break;
            }
            combined.insert(combined.end(), page.begin(), page.end());
            f.cursor = cursorAfter(page);
        }
        // Pages of 200, 200 and 50, then an empty page that ends the loop.
        EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50, 0}));
        EXPECT_EQ(combined.size(), 450u);
        EXPECT_EQ(ids(combined), all);
        // With equal times, the listed order is plain id order in the sort direction.
        EXPECT_TRUE(std::is_sorted(combined.begin(), combined.end(), [&](auto& a, auto& b) {
            return order == SortOrder::Desc ? a.id > b.id : a.id < b.id;
        }));
    }
}

TEST_F(QueryFixture, RangeIsHalfOpenAndOrderIsNewestFirst) {
    auto atFrom = add(kT0);
    auto inside = add(kT0 + 500);
    add(kT0 + 1000);  // exactly toAt: outside
    add(kT0 - 1);
    auto f = filter();
    f.fromAt = kT0;
    f.toAt = kT0 + 1000;
    auto rows = listTransactions(t.db, f);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, inside.id);
    EXPECT_EQ(rows[1].id, atFrom.id);
    EXPECT_EQ(countTransactions(t.db, f), 2);
}

TEST_F(QueryFixture, PagesOfSeveralCategoriesFollowTheOrderOfTheWholeList) {
    auto food = createCategory(t.db, ctx(), {bookId, "Еда", CategoryKind::Expense}).id;
    auto cafe = createCategory(t.db, ctx(), {bookId, "Кафе", CategoryKind::Expense, food}).id;
    auto other = createCategory(t.db, ctx(), {bookId, "Транспорт", CategoryKind::Expense}).id;
    // food's subtree holds food and cafe, so six of the seven rows match; only the 'Транспорт' row
    // is left out.
    const std::string cats[] = {food, cafe, other, cafe, food, cafe, cafe};
    for (int i = 0; i < 7; ++i) {
        // Two operations share each instant, so ties fall to the id.
        add(kT0 + (i / 2) * 1000, std::nullopt, cats[i]);
    }
    for (SortOrder order : {SortOrder::Desc, SortOrder::Asc}) {
        auto f = filter();
        f.order = order;
        f.categoryIds = categoryFilterIds(t.db, bookId, food);
        std::vector<std::string> whole;
        for (const auto& r : listTransactions(t.db, f)) {
            whole.push_back(r.id);
        }
        ASSERT_EQ(whole.size(), 6u);
        std::vector<std::string> paged;
        f.limit = 2;
        // A short page ends the loop: six rows take three full pages and then an empty one. Ten is
        // only a cap.
        for (int page = 0; page < 10; ++page) {
            auto rows = listTransactions(t.db, f);
            for (const auto& r : rows) {
                paged.push_back(r.id);
            }
            if (rows.size() < 2) {
                break;
            }
            f.cursor = cursorAfter(rows);
        }
        EXPECT_EQ(paged, whole);
    }
}

TEST_F(QueryFixture, CategoryFilterTakesDescendantsAndEmptyListMatchesNothing) {
    auto food = createCategory(t.db, ctx(), {bookId, "Еда", CategoryKind::Expense}).id;
    auto cafe = createCategory(t.db, ctx(), {bookId, "Кафе", CategoryKind::Expense, food}).id;
    auto other = createCategory(t.db, ctx(), {bookId, "Транспорт", CategoryKind::Expense}).id;
    auto a = add(kT0, std::nullopt, food);
    auto b = add(kT0 + 1, std::nullopt, cafe);
    add(kT0 + 2, std::nullopt, other);
    add(kT0 + 3);

    auto f = filter();
    // categoryFilterIds expands food to food itself and its child cafe.
    f.categoryIds = categoryFilterIds(t.db, bookId, food);
    EXPECT_EQ(ids(listTransactions(t.db, f)), (std::set<std::string>{a.id, b.id}));
    f.categoryIds = std::vector<std::string>{cafe};
    EXPECT_EQ(ids(listTransactions(t.db, f)), std::set<std::string>{b.id});
    // An engaged but empty list matches nothing, unlike an unset categoryIds, which does not
    // filter by category.
    f.categoryIds = std::vector<std::string>{};
    EXPECT_TRUE(listTransactions(t.db, f).empty());
    EXPECT_EQ(countTransactions(t.db, f), 0);
}

TEST_F(QueryFixture, StatusDeletedAndOtherBooksAreFilteredOut) {
    std::string otherBook = t.addBook("Другая");
    std::string otherAccount = createAccount(t.db, ctx(), {otherBook, "Нал", "cash", "RUB"}).id;
    add(kT0, std::nullopt, std::nullopt, otherBook, otherAccount);
    auto live = add(kT0);
    auto gone = add(kT0);
    softDeleteTransaction(t.db, ctx(), gone.id);
    NewTransaction plan;
    plan.bookId = bookId;
    plan.accountId = accountId;
    plan.kind = "income";
    plan.amountMinor = 10;
    plan.occurredAt = kT0;
    plan.status = "planned";
    plan.expectedAt = kT0;
    auto planned = createTransaction(t.db, ctx(), plan);

    auto f = filter();
    // The default filter keeps only live completed rows in the book. The other book's row, the
    // deleted row and the planned row are all left out.
    EXPECT_EQ(ids(listTransactions(t.db, f)), std::set<std::string>{live.id});
    f.status = "planned";
    EXPECT_EQ(ids(listTransactions(t.db, f)), std::set<std::string>{planned.id});
    // 'all' counts the live completed row and the planned one, but still not the deleted row: 2.
    f.status = "all";
    EXPECT_EQ(countTransactions(t.db, f), 2);
    f.kind = "income";
    // Kind 'income' narrows the count to the planned income row.
    EXPECT_EQ(countTransactions(t.db, f), 1);
}

TEST(TransactionCursorText, RoundTripsAndRefusesGarbage) {
    TransactionCursor c{1700000000123, "0190-abc"};
    auto back = parseTransactionCursor(formatTransactionCursor(c));
    EXPECT_EQ(back.occurredAt, c.occurredAt);
    EXPECT_EQ(back.id, c.id);
    // Empty text, text with no colon, an empty time, and a non-numeric time are each refused. So
    // is text whose time is followed by a colon with nothing after it.
    for (const char* bad : {"", "abc", "12:", ":id", "12x:id"}) {
        EXPECT_THROW(parseTransactionCursor(bad), TransactionCursorError) << bad;
    }
}

}  // namespace
}  // namespace zorvik::ledger
