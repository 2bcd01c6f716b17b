// Cashback rules: a user's notes of which card pays what percentage back for a category
// of purchases or for one counterparty, with an optional validity and monthly cap. A
// look-up list only: the rules neither create nor change operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"

namespace zorvik::db {
struct WriteContext;
}  // namespace zorvik::db

namespace zorvik::ledger {

ZORVIK_DEFINE_ERROR(CashbackRuleNotFoundError, Error);
ZORVIK_DEFINE_ERROR(InvalidCashbackPctError, Error);
ZORVIK_DEFINE_ERROR(InvalidCashbackCategoryError, Error);
ZORVIK_DEFINE_ERROR(InvalidCashbackCounterpartyError, Error);
ZORVIK_DEFINE_ERROR(InvalidCashbackPeriodError, Error);
ZORVIK_DEFINE_ERROR(InvalidCashbackLimitError, Error);

enum class CashbackPeriodKind { Month, Until, Permanent };

// The stored form: "month", "until", "permanent".
std::string_view cashbackPeriodKindName(CashbackPeriodKind kind);
std::optional<CashbackPeriodKind> parseCashbackPeriodKind(std::string_view name);

// A category is kept by its name, so that a rule outlives the category's deletion and
// re-creation; a counterparty by its id.
struct CashbackTarget {
    enum class Kind { Category, Counterparty };
    Kind kind = Kind::Category;
    std::string category;        // the name, for Kind::Category
    std::string counterpartyId;  // for Kind::Counterparty

    static CashbackTarget forCategory(std::string name) {
        return {Kind::Category, std::move(name), {}};
    }
    static CashbackTarget forCounterparty(std::string id) {
        return {Kind::Counterparty, {}, std::move(id)};
    }
    friend bool operator==(const CashbackTarget&, const CashbackTarget&) = default;
};

struct CashbackRule {
    std::string id;
    std::string bookId;
    std::string accountId;
    CashbackTarget target;
    double pct = 0;
    CashbackPeriodKind periodKind = CashbackPeriodKind::Month;
    std::optional<std::int64_t> periodUntil;  // UTC midnight of the day; set exactly for Until
    std::optional<std::int64_t> monthlyLimitMinor;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

// The record under the database column names.
Json cashbackRuleToJson(const CashbackRule& rule);

struct NewCashbackRule {
    std::string bookId;
    std::string accountId;  // a live account of the book
    CashbackTarget target;
    double pct = 0;  // finite, 0…100
    CashbackPeriodKind periodKind = CashbackPeriodKind::Month;
    std::optional<std::int64_t> periodUntil;        // required for Until, dropped otherwise
    std::optional<std::int64_t> monthlyLimitMinor;  // > 0 when given
};

// Validates and inserts with its insert event, in one atomic batch.
CashbackRule createCashbackRule(const db::Db& db, const db::WriteContext& ctx,
                                const NewCashbackRule& input);

// Absent members keep their value. A new kind Until without a date keeps the stored
// date; a date alone applies to the stored kind (and is dropped unless that is Until).
struct CashbackRulePatch {
    // Another live account of the book moves the rule there: the drawer lets the user
    // pick one while editing, and what the user sees is what is saved.
    std::optional<std::string> accountId;
    std::optional<CashbackTarget> target;
    std::optional<double> pct;
    std::optional<CashbackPeriodKind> periodKind;
    std::optional<std::int64_t> periodUntil;
    std::optional<std::optional<std::int64_t>> monthlyLimitMinor;  // null removes the cap
};

// One update event with category, counterparty_id, pct, period_kind, period_until,
// monthly_limit_minor (and account_id when the rule moves) and the write-context columns.
CashbackRule updateCashbackRule(const db::Db& db, const db::WriteContext& ctx,
                                const std::string& id, const CashbackRulePatch& patch);

// Soft delete with its event; an id without a live row is a no-op.
void deleteCashbackRule(const db::Db& db, const db::WriteContext& ctx, const std::string& id);

// The live rule, else CashbackRuleNotFoundError.
CashbackRule getCashbackRule(const db::Db& db, const std::string& id);

struct CashbackRuleFilter {
    std::optional<std::string> accountId;
};

// Live rules of the book by `account_id`, then `pct` descending.
std::vector<CashbackRule> listCashbackRules(const db::Db& db, const std::string& bookId,
                                            const CashbackRuleFilter& filter = {});

// The key a category rule is matched by: the trimmed, lower-cased name.
std::string cashbackCategoryKey(std::string_view name);

// A percentage as this system prints it in messages: the shortest text that reads back
// as the same number ("0", "1.5", "100.5").
std::string formatCashbackPctNumber(double pct);

}  // namespace zorvik::ledger
