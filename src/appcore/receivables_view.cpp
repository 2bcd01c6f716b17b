/*
 * Groups open plans by counterparty into settlement rows and totals. buildReceivablesView works on
 * data that has already been read, so it can be run with any clock value and filter.
 * loadReceivablesView only reads counterparty names and plan progress and passes them in.
 */
#include "appcore/receivables_view.h"

#include <algorithm>

#include "ledger/counterparty.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {

// Days late, rounded down but at least 1 once the due instant has passed. For example, 3 hours
// late gives 1 and 50 hours gives 2; due now or later gives 0.
std::int64_t overdueDaysAt(std::int64_t expectedAt, std::int64_t now) {
    if (expectedAt >= now) {
        return 0;
    }
    return std::max<std::int64_t>(1, (now - expectedAt) / 86'400'000);
}

ReceivablesView buildReceivablesView(const std::vector<PlanProgress>& plans,
                                     const std::map<std::string, std::string>& names,
                                     std::int64_t now, const ReceivablesFilter& filter) {
    std::map<std::string, ReceivablesRow> byCounterparty;
    for (const auto& p : plans) {
        const auto& t = p.plan;
        // Plans without a counterparty or due date, or with nothing left to pay, are left out.
        // This is why the dereferences of expectedAt below are valid.
        if (!t.counterpartyId || p.remainingMinor <= 0 || !t.expectedAt) {
            continue;
        }
        if ((filter.counterpartyId && *filter.counterpartyId != *t.counterpartyId) ||
            (filter.kind && *filter.kind != t.kind)) {
            continue;
        }
        auto& row = byCounterparty[*t.counterpartyId];
        // A freshly created map entry has an empty id. That is when the name is looked up, falling
        // back to the id itself.
        if (row.counterpartyId.empty()) {
            row.counterpartyId = *t.counterpartyId;
            auto it = names.find(row.counterpartyId);
            row.counterpartyName = it == names.end() ? row.counterpartyId : it->second;
        }
        const bool income = t.kind == "income";
        (income ? row.owedToMeMinor : row.iOweMinor) += p.remainingMinor;
        if (!row.nearestDueAt || *t.expectedAt < *row.nearestDueAt) {
            row.nearestDueAt = *t.expectedAt;
        }
        // The signed remainder is positive for income and negative for any other kind.
        ReceivablePlan rp{t, p.remainingMinor, income ? p.remainingMinor : -p.remainingMinor,
                          overdueDaysAt(*t.expectedAt, now), t.recurringSourceId.has_value()};
        row.overdue = row.overdue || rp.overdueDays > 0;
        row.plans.push_back(std::move(rp));
    }

    ReceivablesView view;
    view.filtered = filter.any();
    for (auto& [id, row] : byCounterparty) {
        row.netMinor = row.owedToMeMinor - row.iOweMinor;
        // A row is overdue when any of its plans is, and its earliest plan is then late too, so
        // the row's days come from nearestDueAt.
        row.overdueDays = row.overdue ? overdueDaysAt(*row.nearestDueAt, now) : 0;
        // The overdue-only filter drops rows after their figures are computed but before they are
        // summed, so the totals cover only the rows shown.
        if (filter.overdueOnly && !row.overdue) {
            continue;
        }
        std::stable_sort(row.plans.begin(), row.plans.end(), [](const auto& a, const auto& b) {
            return *a.plan.expectedAt < *b.plan.expectedAt;
        });
        view.owedToMeMinor += row.owedToMeMinor;
        view.iOweMinor += row.iOweMinor;
        if (row.owedToMeMinor > 0) {
            ++view.owedToMeCount;
            view.owedToMeOverdueCount += row.overdue ? 1 : 0;
        }
        view.iOweCount += row.iOweMinor > 0 ? 1 : 0;
        view.overdueCount += row.overdue ? 1 : 0;
        view.rows.push_back(std::move(row));
    }
    view.netMinor = view.owedToMeMinor - view.iOweMinor;
    // Most overdue first, then by name. Rows that are not overdue have 0 days and sort by name
    // alone.
    std::sort(view.rows.begin(), view.rows.end(), [](const auto& a, const auto& b) {
        if (a.overdueDays != b.overdueDays) {
            return a.overdueDays > b.overdueDays;
        }
        return russianCollationLess(a.counterpartyName, b.counterpartyName);
    });
    return view;
}

ReceivablesView loadReceivablesView(const db::Db& db, const std::string& bookId, std::int64_t now,
                                    const ReceivablesFilter& filter) {
    std::map<std::string, std::string> names;
    for (const auto& c : listCounterparties(db, bookId)) {
        names.emplace(c.id, c.name);
    }
    return buildReceivablesView(listPlanProgress(db, bookId), names, now, filter);
}

}  // namespace zorvik::ledger
