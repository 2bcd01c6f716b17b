// The planned-payment drawer's checks and texts, without widgets: the amount hint, the
// messages of its fields in the order the drawer shows them, the monthly series'
// "repeat until" month and its preview, and the notes of a closed or serial plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"
#include "ledger/local_month.h"
#include "ledger/transaction.h"

namespace zorvik::appcore {

struct PlannedPaymentForm {
    std::string kind = "expense";  // "expense" or "income"
    std::string amountText;
    std::optional<std::string> counterpartyId;
    std::optional<std::string> accountId;
    std::optional<std::int64_t> expectedAt;  // nothing when the date does not parse
    bool monthly = false;                    // new plans only
    std::optional<ledger::LocalMonth> until;
    std::int64_t closedMinor = 0;  // the closed part of an existing plan
};

enum class PlannedField { Amount, Counterparty, Account, Date, Until };

struct PlannedFormError {
    PlannedField field;
    std::string message;
};

struct PlannedFormResult {
    std::optional<PlannedFormError> error;  // the first failing check
    std::int64_t amountMinor = 0;
    std::int64_t untilAt = 0;  // the series' last instant (monthly only)
};

// Checks in the drawer's order: amount, counterparty, account, date, then the series.
PlannedFormResult checkPlannedPaymentForm(const PlannedPaymentForm& form);

// "ожидаемое списание" / "ожидаемое поступление", or "введите сумму" while empty.
std::string plannedAmountHint(const std::string& kind, const std::string& amountText);

// The month a new series runs to unless changed: the start month plus twelve.
ledger::LocalMonth defaultSeriesUntil(std::int64_t expectedAt);
// 23:59:59.999 local of the month's last day.
std::int64_t seriesUntilInstant(const ledger::LocalMonth& month);

// "Будет создано 13 платежей — по одному платежу в месяц.", or the series' refusal.
struct SeriesPreview {
    bool ok = false;
    std::int64_t count = 0;
    std::string text;
};
SeriesPreview plannedSeriesPreview(std::int64_t expectedAt,
                                   const std::optional<ledger::LocalMonth>& until);

// "Эта плановая частично закрыта на 4 000,00 ₽ — …" (empty when nothing is
// closed).
std::string plannedClosedNote(std::int64_t closedMinor, const std::string& currency);

}  // namespace zorvik::appcore

namespace zorvik::appcore {

struct PlannedChoice {
    std::string id;
    std::string name;
    std::string kind;  // categories: "income", "expense" or "system"
};

// What the drawer needs from the book, read once when it opens.
struct PlannedDrawerData {
    std::string bookId;
    std::string currency;
    std::vector<PlannedChoice> accounts;        // active ones
    std::vector<PlannedChoice> counterparties;  // live ones, by name
    std::vector<PlannedChoice> categories;      // income, expense and system ones
    // An existing plan; `problem` is set when it cannot be edited.
    std::optional<ledger::Transaction> plan;
    std::int64_t closedMinor = 0;
    std::string problem;  // "Плановая оплата не найдена." / "Эта плановая уже закрыта или удалена."
};

PlannedDrawerData loadPlannedDrawer(const db::Db& db, const std::string& bookId,
                                    const std::optional<std::string>& planId);

// The categories a kind offers: that kind's and the system ones.
std::vector<PlannedChoice> categoriesForKind(const std::vector<PlannedChoice>& all,
                                             const std::string& kind);

}  // namespace zorvik::appcore
