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
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

using db::test::kT0;
using db::test::TestDb;

std::string foldedNorm(const std::string& text) {
    std::string s = normalizeSearchText(text);
    for (std::size_t p = s.find("ё"); p != std::string::npos; p = s.find("ё")) {
        s.replace(p, std::string("ё").size(), "е");
    }
    return s;
}

struct JournalFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    std::vector<std::string> accounts;
    std::vector<std::string> categories;  // [0] parent of [1]
    std::vector<std::string> counterparties;
    std::map<std::string, std::string> names;  // id → name of every referenced row
    int tick = 0;

    void SetUp() override {
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        for (const char* n : {"Ёлка", "Альфа", "Zeta"}) {
            accounts.push_back(createAccount(t.db, ctx(), {bookId, n, "card", "RUB"}).id);
            names[accounts.back()] = n;
        }
        NewCategory food{bookId, "Еда"};
        categories.push_back(createCategory(t.db, ctx(), food).id);
        NewCategory cafe{bookId, "Кафе"};
        cafe.parentId = categories[0];
        categories.push_back(createCategory(t.db, ctx(), cafe).id);
        NewCategory car{bookId, "Авто"};
        categories.push_back(createCategory(t.db, ctx(), car).id);
        for (std::size_t i = 0; i < categories.size(); ++i) {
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

    db::WriteContext ctx() {
        ++tick;
        char hlc[40];
        std::snprintf(hlc, sizeof hlc, "%016llx:%04x:devicea1",
                      static_cast<unsigned long long>(t.clock.now()), tick);
        return db::WriteContext{"device-a", std::nullopt, t.clock.now(), hlc};
    }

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

    TransactionFilter filter() {
        TransactionFilter f;
        f.bookId = bookId;
        return f;
    }

    std::vector<std::string> walk(const TransactionFilter& f, const OperationSort& sort,
                                  std::int64_t pageSize) {
        std::vector<std::string> ids;
        std::optional<OperationCursor> after;
        for (int guard = 0; guard < 100; ++guard) {
            OperationPage page = listOperationsPage(t.db, f, sort, after, pageSize);
            for (const auto& r : page.rows) {
                ids.push_back(r.id);
            }
            if (!page.next) {
                break;
            }
            after = page.next;
        }
        return ids;
    }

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
    const auto cafeBank = add(kT0, -100, 0, 1, 1, std::nullopt);   // "банк"
    const auto car = add(kT0 + 1, -100, 0, 2, -1, std::nullopt);   // "Авто"
    const auto food = add(kT0 + 2, -100, 0, 0, -1, std::nullopt);  // "Еда"
    EXPECT_EQ(walk(filter(), {OperationColumn::Description, SortOrder::Asc}, 20),
              (std::vector{car.id, cafeBank.id, food.id}));
}

TEST_F(JournalFixture, SortedCategoryFilterIncludesDescendantsAcrossPages) {
    const auto rows = addMany();
    TransactionFilter f = filter();
    f.categoryIds = categoryFilterIds(t.db, bookId, categories[0]);
    std::vector<Transaction> inCategory;
    for (const auto& r : rows) {
        if (r.categoryId == categories[0] || r.categoryId == categories[1]) {
            inCategory.push_back(r);
        }
    }
    for (OperationColumn key : {OperationColumn::Date, OperationColumn::Amount}) {
        for (SortOrder dir : {SortOrder::Desc, SortOrder::Asc}) {
            EXPECT_EQ(walk(f, {key, dir}, 4), expected(inCategory, {key, dir}));
        }
    }
}

TEST_F(JournalFixture, SearchFindsAnOperationByItsCounterpartyAlone) {
    const auto coffee = add(kT0, -300, 0, -1, 0, std::nullopt);  // КОФЕЙНЯ, no description
    add(kT0 + 1, -300, 0, -1, 1, std::string("чай"));
    TransactionFilter f = filter();
    f.search = "кофе";
    for (OperationColumn key : {OperationColumn::Date, OperationColumn::Amount}) {
        EXPECT_EQ(walk(f, {key, SortOrder::Desc}, 20), std::vector{coffee.id});
    }
    EXPECT_EQ(countTransactions(t.db, f), 1);
}

TEST(OperationSortClicks, SameKeyFlipsANewKeyStartsByItsKind) {
    struct Case {
        OperationSort current;
        OperationColumn clicked;
        OperationSort next;
    };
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
