// Monthly series of planned operations (up to 36 plans created at once under one
// inactive rule), and edits and deletes started from one plan of a series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"
#include "db/write_context.h"
#include "ledger/recurring_rule.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

inline constexpr std::size_t kMaxPlannedSeriesLength = 36;

struct PlannedSeriesBase {
    std::string kind;  // "income" or "expense"
    std::int64_t amountMinor = 0;
    std::string accountId;
    std::string counterpartyId;
    std::optional<std::string> categoryId;
    std::optional<std::string> description;
    std::optional<std::string> currency;  // the account's; when given it must be
    std::int64_t expectedAt = 0;
};

struct NewPlannedSeries {
    std::string bookId;
    PlannedSeriesBase base;
    std::int64_t until = 0;
};

struct PlannedSeriesCreated {
    std::string recurringId;
    std::vector<Transaction> plans;
};

// The rule and one plan per local monthly date, with their insert events, in one batch.
PlannedSeriesCreated createPlannedRecurrence(const db::Db& db, const db::WriteContext& ctx,
                                             const NewPlannedSeries& input);

struct PlannedSeriesPatch {
    std::optional<std::string> kind;
    std::optional<std::int64_t> amountMinor;
    std::optional<std::string> accountId;
    std::optional<std::string> counterpartyId;
    std::optional<std::optional<std::string>> categoryId;
    std::optional<std::optional<std::string>> description;
};

// The plans a scope reaches from plan `planId`: "future" — the live plans of its rule
// from its expected date on; "series" — all of them; by `expected_at`, then `id`.
std::vector<Transaction> plannedSeriesMembers(const db::Db& db, const Transaction& plan,
                                              SeriesScope scope);

// Gives the number of plans written. All members and the rule's template in one batch:
// a member whose closed part exceeds the new amount refuses the whole edit.
std::int64_t updatePlannedFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                       const std::string& id, SeriesScope scope,
                                       const PlannedSeriesPatch& patch);

// Gives the number of plans deleted ("series" deletes the rule as well).
std::int64_t deletePlannedFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                       const std::string& id, SeriesScope scope);

}  // namespace zorvik::ledger
