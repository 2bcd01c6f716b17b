// A book with the Russian default categories, one rouble card and a hand-set clock, for
// the budget and cashback tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "db/db_test_support.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"

namespace zorvik::ledger::test {

// Sets TZ for the lifetime of the object and puts the previous value back afterwards.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

struct LedgerBook {
    db::test::TestDb t;
    ScopedTimeZone tz{"UTC0"};
    std::string bookId;
    std::string cardId;

    LedgerBook() {
        ensureSeedCurrencies(t.db, ctx());
        bookId = createBookWithDefaultCategories(t.db, ctx(), {"Личная"}, "ru").id;
        cardId = createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }

    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx();
    }

    // The live category of the book with this name.
    std::string category(const std::string& name) {
        for (const auto& c : listCategories(t.db, bookId)) {
            if (c.name == name) {
                return c.id;
            }
        }
        ADD_FAILURE() << "no category " << name;
        return {};
    }

    std::string counterparty(const std::string& name) {
        NewCounterparty in;
        in.bookId = bookId;
        in.name = name;
        return createCounterparty(t.db, ctx(), in).id;
    }

    // A completed operation; a negative amount is an expense, a positive one income.
    std::string operation(std::int64_t amountMinor, std::int64_t at,
                          std::optional<std::string> categoryId,
                          std::optional<std::string> counterpartyId = std::nullopt,
                          const std::string& status = "completed") {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = cardId;
        in.kind = amountMinor < 0 ? "expense" : "income";
        in.amountMinor = amountMinor;
        in.occurredAt = at;
        in.categoryId = std::move(categoryId);
        in.counterpartyId = std::move(counterpartyId);
        in.status = status;
        if (status == "planned") {
            in.expectedAt = at;
        }
        return createTransaction(t.db, ctx(), in).id;
    }

    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }
};

}  // namespace zorvik::ledger::test
