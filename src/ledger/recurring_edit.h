// Edits and deletes of a personal recurring series started from one of its operations:
// that operation alone, it and every later one (the old rule ends, a new one starts),
// or the whole series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/query.h"
#include "db/write_context.h"
#include "ledger/recurring_rule.h"

namespace zorvik::ledger {

struct RecurrencePatch {
    std::optional<std::string> kind;
    std::optional<std::int64_t> amountMinor;  // > 0
    std::optional<std::string> accountId;
    std::optional<std::optional<std::string>> categoryId;
    std::optional<std::optional<std::string>> counterpartyId;
    std::optional<std::optional<std::string>> description;
};

struct SeriesEditResult {
    std::int64_t affected = 0;
    std::optional<std::string> newRecurringId;
};

// Each scope's writes (operations, old rule, new rule) are one atomic batch; a new rule
// is materialised right after it.
SeriesEditResult updatePersonalRecurrenceFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                                      const std::string& id, SeriesScope scope,
                                                      const RecurrencePatch& patch);
SeriesEditResult deletePersonalRecurrenceFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                                      const std::string& id, SeriesScope scope);

}  // namespace zorvik::ledger
