// What the settlements screen of a business book shows, computed from the open plans:
// one row per counterparty with what it owes and is owed, how late, and its plans; the
// tiles' totals. Texts are the screen's own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"
#include "ledger/planned_payment.h"

namespace zorvik::ledger {

struct ReceivablesFilter {
    std::optional<std::string> counterpartyId;
    std::optional<std::string> kind;  // "income" or "expense"
    bool overdueOnly = false;

    bool any() const { return counterpartyId || kind || overdueOnly; }
};

struct ReceivablePlan {
    Transaction plan;
    std::int64_t remainingMinor = 0;
    std::int64_t signedRemainingMinor = 0;  // + income, − expense
    std::int64_t overdueDays = 0;           // 0 unless the expected date has passed
    bool partOfSeries = false;
};

struct ReceivablesRow {
    std::string counterpartyId;
    std::string counterpartyName;
    std::int64_t owedToMeMinor = 0;
    std::int64_t iOweMinor = 0;
    std::int64_t netMinor = 0;
    std::optional<std::int64_t> nearestDueAt;
    bool overdue = false;
    std::int64_t overdueDays = 0;
    std::vector<ReceivablePlan> plans;  // by expected date
};

struct ReceivablesView {
    std::vector<ReceivablesRow> rows;  // most overdue first, then by name
    std::int64_t owedToMeMinor = 0;
    std::int64_t iOweMinor = 0;
    std::int64_t netMinor = 0;
    std::int64_t owedToMeCount = 0;         // rows with something owed to me
    std::int64_t owedToMeOverdueCount = 0;  // … of them overdue
    std::int64_t iOweCount = 0;
    std::int64_t overdueCount = 0;
    bool filtered = false;
};

// Whole days a plan expected at `expectedAt` is late at `now`: 0 when not yet due,
// else at least 1.
std::int64_t overdueDaysAt(std::int64_t expectedAt, std::int64_t now);

ReceivablesView buildReceivablesView(const std::vector<PlanProgress>& plans,
                                     const std::map<std::string, std::string>& counterpartyNames,
                                     std::int64_t now, const ReceivablesFilter& filter = {});

// The view of the book's live plans at `now`.
ReceivablesView loadReceivablesView(const db::Db& db, const std::string& bookId, std::int64_t now,
                                    const ReceivablesFilter& filter = {});

}  // namespace zorvik::ledger
