// Planned operations of business books: expected incomes and payments with a
// counterparty, closed wholly or in parts by actual operations through plan links, and
// what each counterparty owes and is owed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

// Input the plan writes refuse; the message is the system's own text.
ZORVIK_DEFINE_ERROR(PlannedTransactionError, Error);
ZORVIK_DEFINE_ERROR(PlannedTransactionNotFoundError, Error);

// ---- plans

// createTransaction with status "planned" (expectedAt required, income or expense);
// `occurredAt` is set to `expectedAt`.
Transaction createPlannedTransaction(const db::Db& db, const db::WriteContext& ctx,
                                     NewTransaction input);

struct PlannedPatch {
    std::optional<std::string> kind;
    std::optional<std::int64_t> amountMinor;  // > 0 and not below the closed part
    std::optional<std::string> accountId;
    std::optional<std::optional<std::string>> categoryId;
    std::optional<std::optional<std::string>> counterpartyId;
    std::optional<std::optional<std::string>> description;
    std::optional<std::int64_t> expectedAt;  // sets occurred_at too
};

// Edits an open or closed plan (checks in a fixed order, then updateTransaction).
Transaction updatePlannedTransaction(const db::Db& db, const db::WriteContext& ctx,
                                     const std::string& id, const PlannedPatch& patch);

struct PlannedFilter {
    std::optional<std::string> counterpartyId;
    std::optional<std::string> kind;
    std::optional<std::int64_t> toAt;  // expected_at ≤ toAt
};

// Live plans of the book by `expected_at`, then `id`.
std::vector<Transaction> listPlannedTransactions(const db::Db& db, const std::string& bookId,
                                                 const PlannedFilter& filter = {});

// A plan with how much of it live payments have closed.
struct PlanProgress {
    Transaction plan;
    std::int64_t closedMinor = 0;
    std::int64_t remainingMinor = 0;  // |amount| − closed
};
// listPlannedTransactions with each plan's closed part, in one query.
std::vector<PlanProgress> listPlanProgress(const db::Db& db, const std::string& bookId,
                                           const PlannedFilter& filter = {});

// Σ of the plan's live links whose payment is a live operation: deleting the payment
// reopens its part of the plan.
std::int64_t getPlannedClosedAmount(const db::Db& db, const std::string& planId);

struct CounterpartyReceivables {
    std::string counterpartyId;
    std::int64_t receivablesMinor = 0;  // Σ remaining of open income plans
    std::int64_t payablesMinor = 0;     // Σ remaining of open expense plans
};
// Per counterparty with anything open, by counterparty id; plans without one are left out.
std::vector<CounterpartyReceivables> getReceivablesByCounterparty(const db::Db& db,
                                                                  const std::string& bookId);

// ---- links

struct PlanLink {
    std::string id;
    std::string plannedTransactionId;
    std::string actualTransactionId;
    std::int64_t amountMinor = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};
Json planLinkToJson(const PlanLink& link);

struct ClosePlanInput {
    std::string bookId;
    std::string plannedId;
    std::string actualId;
    std::int64_t amountMinor = 0;
};
// Links a live completed operation of the book to the plan for `amountMinor` (at most
// the plan's remaining); the plan row itself is not changed.
PlanLink closePlannedTransaction(const db::Db& db, const db::WriteContext& ctx,
                                 const ClosePlanInput& input);

struct CloseAllResult {
    std::int64_t closedCount = 0;
    std::int64_t totalIncomeMinor = 0;
    std::int64_t totalExpenseMinor = 0;
};
// A completed operation for the remaining of every open plan of the counterparty, each
// linked to its plan; all in one atomic batch.
CloseAllResult closeAllPlannedForCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                              const std::string& bookId,
                                              const std::string& counterpartyId);

// The same for one plan; the amount closed (0 when there was nothing to close).
std::int64_t closeOnePlanned(const db::Db& db, const db::WriteContext& ctx,
                             const std::string& bookId, const std::string& planId);

// Live links whose plan and payment are live operations of the book, by `created_at`.
std::vector<PlanLink> listPlanLinks(const db::Db& db, const std::string& bookId);

}  // namespace zorvik::ledger
