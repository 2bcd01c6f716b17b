/*
 * Checks that the operations journal pages through a book in the right order. It reads every page
 * by following each page's cursor and compares the result either with a model sort (`expected`) or
 * with the reference `listOperationsPageSortingAll`, for each column, direction and filter shape.
 * `JournalFixture` builds a book with three accounts, three categories (Кафе under Еда) and three
 * counterparties, and records every name in `names` so that `textKey` can rebuild the text sort
 * keys. `TextOrderFixture` adds names that differ only by ё/е, plus a deleted row and a planned
 * row. It checks `textOrderPage` index walks page by page against the reference, the hand-over of
 * cursors between the two plans, and the fallbacks to the whole-set sort. The last test covers
 * `sortAfterClick`.
 */
#include "ledger/operations_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "db/db_test_support.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/operations_text_order.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

using db::test::kT0;
using db::test::TestDb;

// The text key model used by `textKey`. Each pass of the loop replaces the first remaining "ё"
// with "е", and the loop ends when none is left, so "Ёлка"-like and "Елка"-like names fold to the
// same key once `normalizeSearchText` has run.
std::string foldedNorm(const std::string& text) {
    std::string s = normalizeSearchText(text);
    for (std::size_t p = s.find("ё"); p != std::string::npos; p = s.find("ё")) {
        s.replace(p, std::string("ё").size(), "е");
    }
    return s;
}

// The ids of every page `read` gives, from the first, each read after the last one's cursor.
template <typename Read>
std::vector<std::string> everyPage(Read read, const db::Db& db, const TransactionFilter& f,
                                   const OperationSort& sort, std::int64_t pageSize) {
    std::vector<std::string> ids;
    std::optional<OperationCursor> after;
    // At most 500 pages are read, so a cursor that never reaches the end makes the test fail on
    // content instead of hanging.
    for (int guard = 0; guard < 500; ++guard) {
        OperationPage page = read(db, f, sort, after, pageSize);
        for (const auto& r : page.rows) {
            ids.push_back(r.id);
        }
        // A page without `next` is the last one; otherwise its cursor is what the following read
        // resumes after.
        if (!page.next) {
            break;
        }
        after = page.next;
    }
    return ids;
}

struct JournalFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    std::vector<std::string> accounts;
    std::vector<std::string> categories;  // [0] parent of [1]
    std::vector<std::string> counterparties;
    // Filled in `SetUp` for each account, category and counterparty; `textKey` looks names up here
    // instead of querying the database.
    std::map<std::string, std::string> names;  // id → name of every referenced row

    void SetUp() override {
        // Seeds currencies before the accounts below are created with RUB.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        // These names start with Ё, Cyrillic А and Latin Z, so the account text order is exercised
        // by ё folding and by mixed scripts.
        for (const char* n : {"Ёлка", "Альфа", "Zeta"}) {
            accounts.push_back(createAccount(t.db, ctx(), {bookId, n, "card", "RUB"}).id);
            names[accounts.back()] = n;
        }
        NewCategory food{bookId, "Еда"};
        categories.push_back(createCategory(t.db, ctx(), food).id);
        NewCategory cafe{bookId, "Кафе"};
        // This makes Кафе a child of Еда, which `categoryFilterIds` is expected to include as a
        // descendant.
        cafe.parentId = categories[0];
        categories.push_back(createCategory(t.db, ctx(), cafe).id);
        NewCategory car{bookId, "Авто"};
        categories.push_back(createCategory(t.db, ctx(), car).id);
        for (std::size_t i = 0; i < categories.size(); ++i) {
            // The names are listed in creation order, so index i names `categories[i]`.
            names[categories[i]] = std::vector<std::string>{"Еда", "Кафе", "Авто"}[i];
        }
        for (const char* n : {"КОФЕЙНЯ", "банк", "Ёж"}) {
            NewCounterparty cp;
            cp.bookId = bookId;
            cp.name = n;
            counterparties.push_back(createCounterparty(t.db, ctx(), cp).id);
            names[counterparties.back()] = n;
        }
    }

    // Every write gets a fresh context from `TestDb::nextCtx`.
    db::WriteContext ctx() { return t.nextCtx(); }

    // The sign of `amount` picks the kind: for example, -500 becomes an "expense" of 500. A
    // category or counterparty index of -1 leaves the reference unset. The returned Transaction
    // carries a signed amount, which the amount tests compare against negative values.
    Transaction add(std::int64_t at, std::int64_t amount, int account, int category,
                    int counterparty, std::optional<std::string> description) {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = accounts[account];
        in.kind = amount < 0 ? "expense" : "income";
        in.amountMinor = amount < 0 ? -amount : amount;
        in.occurredAt = at;
        if (category >= 0) {
            in.categoryId = categories[category];
        }
        if (counterparty >= 0) {
            in.counterpartyId = counterparties[counterparty];
        }
        in.description = std::move(description);
        return createTransaction(t.db, ctx(), in);
    }

    // 90 operations with repeated amounts, dates, names and gaps in every dimension.
    std::vector<Transaction> addMany() {
        std::vector<Transaction> out;
        const char* descriptions[] = {"обед", "Такси", "", "аренда", "ёлочные игрушки"};
        for (int i = 0; i < 90; ++i) {
            const std::int64_t amount = ((i * 37) % 11 - 6) * 1000 + (i % 3 == 0 ? 0 : 500);
            const std::int64_t at = kT0 + (i * 7919 % 50) * 3'600'000;
            std::optional<std::string> d;
            if (i % 6 != 5) {
                d = descriptions[i % 5];
            }
            out.push_back(add(at, amount == 0 ? 700 : amount, i % 3, i % 4 == 3 ? -1 : i % 3,
                              i % 5 < 2 ? -1 : i % 3, d));
        }
        return out;
    }

    // This is the base filter: the fixture's book, with nothing else set.
    TransactionFilter filter() {
        TransactionFilter f;
        f.bookId = bookId;
        return f;
    }

    std::vector<std::string> walk(const TransactionFilter& f, const OperationSort& sort,
                                  std::int64_t pageSize) {
        return everyPage(listOperationsPage, t.db, f, sort, pageSize);
    }

    // Returns the key each text column sorts by, as the model understands it. Name uses the
    // description, Counterparty and Account use the referenced name, and Description takes the
    // first non-empty of the counterparty name, the category name and the description. A missing
    // reference or description gives "".
    std::string textKey(const Transaction& r, OperationColumn key) {
        auto name = [&](const std::optional<std::string>& id) {
            return id ? foldedNorm(names[*id]) : std::string();
        };
        switch (key) {
            case OperationColumn::Name:
                return foldedNorm(r.description.value_or(""));
            case OperationColumn::Counterparty:
                return name(r.counterpartyId);
            case OperationColumn::Account:
                return foldedNorm(names[r.accountId]);
            case OperationColumn::Description: {
                for (const std::string& s : {name(r.counterpartyId), name(r.categoryId),
                                             foldedNorm(r.description.value_or(""))}) {
                    if (!s.empty()) {
                        return s;
                    }
                }
                return "";
            }
            default:
                return "";
        }
    }

    // The order a sort over every row gives: the model the paged reads must match.
    std::vector<std::string> expected(std::vector<Transaction> rows, const OperationSort& sort) {
        const bool desc = sort.dir == SortOrder::Desc;
        std::stable_sort(rows.begin(), rows.end(), [&](const Transaction& a, const Transaction& b) {
            if (sort.key == OperationColumn::Date) {
                auto ka = std::tie(a.occurredAt, a.id);
                auto kb = std::tie(b.occurredAt, b.id);
                return desc ? kb < ka : ka < kb;
            }
            if (sort.key == OperationColumn::Amount) {
                if (a.amountMinor != b.amountMinor) {
                    return desc ? a.amountMinor > b.amountMinor : a.amountMinor < b.amountMinor;
                }
            } else {
                const std::string ka = textKey(a, sort.key);
                const std::string kb = textKey(b, sort.key);
                if (ka != kb) {
                    return desc ? ka > kb : ka < kb;
                }
            }
            auto ta = std::tie(a.occurredAt, a.id);
            auto tb = std::tie(b.occurredAt, b.id);
            // Ties run against the sort direction. For example, two -500 rows at kT0 and kT0+1000
            // list the earlier first when descending and the later first when ascending.
            return desc ? ta < tb : tb < ta;
        });
        std::vector<std::string> ids;
        for (const auto& r : rows) {
            ids.push_back(r.id);
        }
        return ids;
    }
};

TEST_F(JournalFixture, EveryColumnAndDirectionPagesThroughTheWholeSetInOrder) {
    const auto rows = addMany();
    // Casting 0..5 covers every `OperationColumn` the journal sorts by. A page size of 7 leaves a
    // last page of 6 out of the 90 rows, so a partial page is exercised too.
    for (int k = 0; k < 6; ++k) {
        for (SortOrder dir : {SortOrder::Desc, SortOrder::Asc}) {
            const OperationSort sort{static_cast<OperationColumn>(k), dir};
            SCOPED_TRACE(std::string(operationColumnId(sort.key)) +
                         (dir == SortOrder::Desc ? " desc" : " asc"));
            EXPECT_EQ(walk(filter(), sort, 7), expected(rows, sort));
        }
    }
}

TEST_F(JournalFixture, AmountDescendingPutsTheLargestIncomeOfTheWholeSetFirst) {
    for (int i = 0; i < 1000; ++i) {
        // Only i==3 is an income (9'999'900); all the others are expenses of -(1000+i). So after
        // the income, the next largest is -1000 from i=0, among 1000 rows that are far more than
        // one page.
        add(kT0 + i * 60'000, i == 3 ? 9'999'900 : -(1000 + i), 0, 0, -1, std::nullopt);
    }
    const OperationSort sort{OperationColumn::Amount, SortOrder::Desc};
    OperationPage first = listOperationsPage(t.db, filter(), sort, std::nullopt, 20);
    ASSERT_EQ(first.rows.size(), 20u);
    EXPECT_EQ(first.rows.front().amountMinor, 9'999'900);
    EXPECT_EQ(first.rows[1].amountMinor, -1000);
}

TEST_F(JournalFixture, EqualAmountsShowTheEarlierFirstDescendingAndTheLaterFirstAscending) {
    const auto early = add(kT0, -500, 0, 0, -1, std::nullopt);
    const auto late = add(kT0 + 1000, -500, 0, 0, -1, std::nullopt);
    auto ids = [&](SortOrder dir) { return walk(filter(), {OperationColumn::Amount, dir}, 20); };
    EXPECT_EQ(ids(SortOrder::Desc), (std::vector{early.id, late.id}));
    EXPECT_EQ(ids(SortOrder::Asc), (std::vector{late.id, early.id}));
}

TEST_F(JournalFixture, CategoryColumnOrdersByCounterpartyWhenThereIsOneElseByCategory) {
    // The expected ascending keys are "Авто", "банк" (the counterparty, which takes precedence
    // over the category Кафе) and "Еда".
    const auto cafeBank = add(kT0, -100, 0, 1, 1, std::nullopt);   // "банк"
    const auto car = add(kT0 + 1, -100, 0, 2, -1, std::nullopt);   // "Авто"
    const auto food = add(kT0 + 2, -100, 0, 0, -1, std::nullopt);  // "Еда"
    EXPECT_EQ(walk(filter(), {OperationColumn::Description, SortOrder::Asc}, 20),
              (std::vector{car.id, cafeBank.id, food.id}));
}

TEST_F(JournalFixture, SortedCategoryFilterIncludesDescendantsAcrossPages) {
    const auto rows = addMany();
    TransactionFilter f = filter();
    // The filter is expected to cover Еда and its child Кафе, so the model below keeps both
    // categories.
    f.categoryIds = categoryFilterIds(t.db, bookId, categories[0]);
    std::vector<Transaction> inCategory;
    for (const auto& r : rows) {
        if (r.categoryId == categories[0] || r.categoryId == categories[1]) {
            inCategory.push_back(r);
        }
    }
    for (OperationColumn key : {OperationColumn::Date, OperationColumn::Amount}) {
        for (SortOrder dir : {SortOrder::Desc, SortOrder::Asc}) {
            // A page size of 4 makes the filtered set span many pages, so each cursor must stay
            // inside the filter.
            EXPECT_EQ(walk(f, {key, dir}, 4), expected(inCategory, {key, dir}));
        }
    }
}

TEST_F(JournalFixture, SearchFindsAnOperationByItsCounterpartyAlone) {
    // This row has no description, so only its counterparty name can match "кофе". The other row's
    // "чай" and "банк" must not match.
    const auto coffee = add(kT0, -300, 0, -1, 0, std::nullopt);  // КОФЕЙНЯ, no description
    add(kT0 + 1, -300, 0, -1, 1, std::string("чай"));
    TransactionFilter f = filter();
    f.search = "кофе";
    for (OperationColumn key : {OperationColumn::Date, OperationColumn::Amount}) {
        EXPECT_EQ(walk(f, {key, SortOrder::Desc}, 20), std::vector{coffee.id});
    }
    EXPECT_EQ(countTransactions(t.db, f), 1);
}

// A book that exercises every join of the text orders: two counterparties and two
// categories whose names differ only by ё/е (one key, several named rows), equal texts on
// many days, empty and missing descriptions, rows with neither counterparty nor category,
// deleted and planned rows that must never show.
struct TextOrderFixture : JournalFixture {
    // Every row the default filter must list; the deleted row and the planned row are kept out of
    // it.
    std::vector<Transaction> live;

    void SetUp() override {
        JournalFixture::SetUp();
        // "ЕЖ" folds to the same key as the existing "Ёж" (index 2), giving one key for two named
        // rows.
        NewCounterparty ezh{bookId, "ЕЖ"};
        counterparties.push_back(createCounterparty(t.db, ctx(), ezh).id);
        names[counterparties.back()] = "ЕЖ";
        // Categories at indexes 3 and 4 fold to a single key for the same reason.
        NewCategory tree{bookId, "ёлка"};
        categories.push_back(createCategory(t.db, ctx(), tree).id);
        names[categories.back()] = "ёлка";
        NewCategory tree2{bookId, "Елка"};
        categories.push_back(createCategory(t.db, ctx(), tree2).id);
        names[categories.back()] = "Елка";
        live = addMany();
        const char* texts[] = {"Ёлка", "елка", "", "Zeta", "обед"};
        // The 60 extra rows use only nine distinct hours. Their category is missing when i%7==0
        // and otherwise 3 or 4. Their counterparty is missing when i%3==0 and otherwise 2 or 3.
        // Their description is missing when i%4==1. Every fifth row is a 900 income; the rest are
        // expenses of -(300+i).
        for (int i = 0; i < 60; ++i) {
            const int category = i % 7 == 0 ? -1 : 3 + i % 2;
            const int counterparty = i % 3 == 0 ? -1 : (i % 2 == 0 ? 2 : 3);
            std::optional<std::string> d;
            if (i % 4 != 1) {
                d = texts[i % 5];
            }
            live.push_back(add(kT0 + (i % 9) * 3'600'000, i % 5 == 0 ? 900 : -300 - i, i % 3,
                               category, counterparty, d));
        }
        // Never listed: a deleted row and a planned one.
        const auto gone = add(kT0 + 5, -100, 0, -1, -1, std::string("ааа"));
        // The deleted row has the description "ааа"; if it leaked into a page, it would head the
        // Name order.
        softDeleteTransaction(t.db, ctx(), gone.id);
        // This planned row shares that description and differs only in status, so the status
        // filters decide whether it appears.
        NewTransaction plan;
        plan.bookId = bookId;
        plan.accountId = accounts[0];
        plan.kind = "expense";
        plan.amountMinor = 100;
        plan.occurredAt = kT0 + 7;
        plan.expectedAt = kT0 + 7;
        plan.status = "planned";
        plan.description = "ааа";
        createTransaction(t.db, ctx(), plan);
    }

    // Returns labelled filter shapes: one field at a time, a bounded and an open period, a
    // one-letter search, a search matching the ё/е names, and a combination. The labels feed the
    // scoped traces.
    std::vector<std::pair<std::string, TransactionFilter>> shapes() {
        std::vector<std::pair<std::string, TransactionFilter>> out;
        out.push_back({"none", filter()});
        TransactionFilter f = filter();
        f.accountId = accounts[1];
        out.push_back({"account", f});
        f = filter();
        f.categoryIds = categoryFilterIds(t.db, bookId, categories[0]);
        out.push_back({"category with descendants", f});
        f = filter();
        f.categoryIds = std::vector{categories[3]};
        out.push_back({"category ёлка", f});
        f = filter();
        f.counterpartyId = counterparties[2];
        out.push_back({"counterparty", f});
        f = filter();
        f.kind = "income";
        out.push_back({"kind", f});
        f = filter();
        f.fromAt = kT0 + 3'600'000;
        f.toAt = kT0 + 20 * 3'600'000;
        out.push_back({"period", f});
        f = filter();
        f.toAt = kT0 + 6 * 3'600'000;
        out.push_back({"nothing after a day", f});
        f = filter();
        f.search = "е";
        out.push_back({"short search", f});
        f = filter();
        f.search = "ёлк";
        out.push_back({"search", f});
        f = filter();
        f.kind = "income";
        f.accountId = accounts[2];
        f.toAt = kT0 + 30 * 3'600'000;
        out.push_back({"kind, account and period", f});
        return out;
    }

    // Every page of the reference sort, by its own cursors.
    std::vector<std::string> walkReference(const TransactionFilter& f, const OperationSort& sort,
                                           std::int64_t pageSize) {
        return everyPage(listOperationsPageSortingAll, t.db, f, sort, pageSize);
    }
};

// These are the four columns whose keys are text, the ones `textOrderPage` can walk.
constexpr OperationColumn kTextColumns[] = {OperationColumn::Name, OperationColumn::Description,
                                            OperationColumn::Counterparty,
                                            OperationColumn::Account};

// The index walks themselves (the journal would sort so small a set whole), page by
// page: each page equals the reference's page after the same cursor.
TEST_F(TextOrderFixture, IndexWalksGiveTheWholeSetSortPageByPage) {
    for (const auto& [label, f] : shapes()) {
        // The filter SQL is built once per shape; `fromCandidates` says whether it draws rows from
        // search candidates.
        const TransactionFilterSql s = transactionFilterSql(t.db, f, kSearchCandidateLimit);
        for (OperationColumn key : kTextColumns) {
            for (SortOrder dir : {SortOrder::Desc, SortOrder::Asc}) {
                const OperationSort sort{key, dir};
                for (std::int64_t size : {1, 7}) {
                    SCOPED_TRACE(label + " / " + std::string(operationColumnId(key)) +
                                 (dir == SortOrder::Desc ? " desc / " : " asc / ") +
                                 std::to_string(size));
                    std::vector<std::string> seen;
                    std::optional<OperationCursor> after;
                    for (int guard = 0; guard < 500; ++guard) {
                        auto walked = textOrderPage(t.db, f, s, sort, after, size);
                        // When the filter comes from search candidates, the walk must decline on
                        // its first call, so there is nothing to compare.
                        if (s.fromCandidates) {
                            EXPECT_FALSE(walked);
                            break;
                        }
                        ASSERT_TRUE(walked);
                        // The reference reads after the same cursor, so each page is compared on
                        // its own rather than only as part of the concatenation.
                        OperationPage reference =
                            listOperationsPageSortingAll(t.db, f, sort, after, size);
                        std::vector<std::string> got;
                        std::vector<std::string> want;
                        for (const auto& r : walked->rows) {
                            got.push_back(r.id);
                            seen.push_back(r.id);
                        }
                        for (const auto& r : reference.rows) {
                            want.push_back(r.id);
                        }
                        ASSERT_EQ(got, want);
                        ASSERT_EQ(walked->next.has_value(), reference.next.has_value());
                        if (!walked->next) {
                            break;
                        }
                        // The two plans must produce identical cursor text, or a page read by one
                        // plan could not resume a walk of the other.
                        EXPECT_EQ(walked->next->text, reference.next->text);
                        after = walked->next;
                    }
                    std::vector<std::string> unique = seen;
                    std::sort(unique.begin(), unique.end());
                    // `std::unique` on the sorted copy returns `end()` only when no id was seen
                    // twice.
                    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
                    // When the walk declined, `seen` is empty, so the count is compared only for
                    // walked shapes.
                    if (!s.fromCandidates) {
                        EXPECT_EQ(static_cast<std::int64_t>(seen.size()),
                                  countTransactions(t.db, f));
                    }
                }
            }
        }
    }
}

TEST_F(TextOrderFixture, JournalPagesEqualTheReferenceForEveryFilterAndColumn) {
    auto all = shapes();
    // The "all" and "planned" statuses bring the planned row into the set, so the fallback between
    // plans is also checked for rows that the walks skip.
    for (const char* status : {"all", "planned"}) {
        TransactionFilter f = filter();
        f.status = status;
        all.push_back({std::string("status ") + status, f});
    }
    for (const auto& [label, f] : all) {
        for (int k = 0; k < 6; ++k) {
            for (SortOrder dir : {SortOrder::Desc, SortOrder::Asc}) {
                const OperationSort sort{static_cast<OperationColumn>(k), dir};
                SCOPED_TRACE(label + " / " + std::string(operationColumnId(sort.key)) +
                             (dir == SortOrder::Desc ? " desc" : " asc"));
                const auto ids = walk(f, sort, 6);
                EXPECT_EQ(ids, walkReference(f, sort, 6));
                EXPECT_EQ(static_cast<std::int64_t>(ids.size()), countTransactions(t.db, f));
            }
        }
    }
}

TEST_F(TextOrderFixture, UnfilteredTextOrdersMatchTheModelOfTheRules) {
    for (OperationColumn key : kTextColumns) {
        for (SortOrder dir : {SortOrder::Desc, SortOrder::Asc}) {
            SCOPED_TRACE(std::string(operationColumnId(key)) +
                         (dir == SortOrder::Desc ? " desc" : " asc"));
            EXPECT_EQ(walk(filter(), {key, dir}, 9), expected(live, {key, dir}));
        }
    }
}

// Cursors are the same text in both plans, so a page after a walked page may be sorted
// whole (and back) without a row lost or repeated.
TEST_F(TextOrderFixture, CursorsCarryOverBetweenTheWalkAndTheWholeSetSort) {
    const TransactionFilter f = filter();
    const TransactionFilterSql s = transactionFilterSql(t.db, f, kSearchCandidateLimit);
    for (OperationColumn key : kTextColumns) {
        const OperationSort sort{key, SortOrder::Asc};
        std::vector<std::string> ids;
        std::optional<OperationCursor> after;
        for (int i = 0; i < 500; ++i) {
            // Even pages come from the index walk and odd pages from the whole-set sort. The
            // dereference relies on the walk accepting the unfiltered filter, as the "none" shape
            // in the index-walk test does.
            OperationPage page = i % 2 == 0 ? *textOrderPage(t.db, f, s, sort, after, 5)
                                            : listOperationsPageSortingAll(t.db, f, sort, after, 5);
            for (const auto& r : page.rows) {
                ids.push_back(r.id);
            }
            if (!page.next) {
                break;
            }
            after = page.next;
        }
        // A page size of 50 gives the reference a different set of page boundaries to compare
        // against.
        EXPECT_EQ(ids, walkReference(f, sort, 50));
    }
}

TEST_F(TextOrderFixture, AnEmptyCounterpartyNameFallsBackToTheWholeSetSort) {
    // Clearing one counterparty's `name_norm` directly in SQL leaves a row with an empty key.
    t.db.run("UPDATE counterparty SET name_norm = '' WHERE id = ?", {counterparties[1]});
    const TransactionFilter f = filter();
    const TransactionFilterSql s = transactionFilterSql(t.db, f, kSearchCandidateLimit);
    const OperationSort sort{OperationColumn::Description, SortOrder::Asc};
    // For the Description column, the walk declines, and the journal's pages still equal the
    // reference.
    EXPECT_FALSE(textOrderPage(t.db, f, s, sort, std::nullopt, 10));
    EXPECT_EQ(walk(f, sort, 7), walkReference(f, sort, 7));
    // The counterparty order keeps walking: an empty name is one more key.
    const OperationSort byCounterparty{OperationColumn::Counterparty, SortOrder::Asc};
    EXPECT_TRUE(textOrderPage(t.db, f, s, byCounterparty, std::nullopt, 10));
    EXPECT_EQ(walk(f, byCounterparty, 7), walkReference(f, byCounterparty, 7));
}

TEST_F(TextOrderFixture, WithoutTheLocalIndexesTheSortIsWhole) {
    // Without this index, the Name walk declines, and the journal must still produce the model
    // order.
    t.db.run("DROP INDEX local_idx_tx_text");
    const TransactionFilter f = filter();
    const TransactionFilterSql s = transactionFilterSql(t.db, f, kSearchCandidateLimit);
    const OperationSort sort{OperationColumn::Name, SortOrder::Desc};
    EXPECT_FALSE(textOrderPage(t.db, f, s, sort, std::nullopt, 10));
    EXPECT_EQ(walk(f, sort, 7), expected(live, sort));
}

TEST(OperationSortClicks, SameKeyFlipsANewKeyStartsByItsKind) {
    struct Case {
        OperationSort current;
        OperationColumn clicked;
        OperationSort next;
    };
    // A click on the current column flips its direction. A click on a new column starts it in a
    // direction of its own: in this table, Amount starts descending and Account starts ascending.
    const Case cases[] = {
        {{OperationColumn::Date, SortOrder::Desc},
         OperationColumn::Date,
         {OperationColumn::Date, SortOrder::Asc}},
        {{OperationColumn::Date, SortOrder::Desc},
         OperationColumn::Amount,
         {OperationColumn::Amount, SortOrder::Desc}},
        {{OperationColumn::Amount, SortOrder::Asc},
         OperationColumn::Amount,
         {OperationColumn::Amount, SortOrder::Desc}},
        {{OperationColumn::Date, SortOrder::Desc},
         OperationColumn::Account,
         {OperationColumn::Account, SortOrder::Asc}},
        {{OperationColumn::Name, SortOrder::Asc},
         OperationColumn::Name,
         {OperationColumn::Name, SortOrder::Desc}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sortAfterClick(c.current, c.clicked), c.next);
    }
}

}  // namespace
}  // namespace zorvik::ledger
