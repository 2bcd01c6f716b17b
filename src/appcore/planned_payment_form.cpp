/*
 * Turns the planned-payment drawer's raw input into a checked amount and series end, and loads the
 * choices the drawer offers. checkPlannedPaymentForm stops at the first failing field. It hands
 * the monthly series check to plannedSeriesPreview, so the preview the drawer shows and the error
 * it reports follow the same rules. loadPlannedDrawer also reads an existing plan's closed part,
 * and the form later compares the amount against that value.
 */
#include "appcore/planned_payment_form.h"

#include <fmt/format.h>

#include <algorithm>

#include "i18n/translator.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/money.h"
#include "ledger/planned_payment.h"
#include "ledger/planned_series.h"
#include "ledger/recurrence.h"
#include "ledger/search_text.h"

namespace zorvik::appcore {

namespace {

// Reuses the preview, so the refusal shown under the series becomes the Until field's error with
// the same text.
std::optional<PlannedFormError> seriesError(std::int64_t expectedAt,
                                            const std::optional<ledger::LocalMonth>& until) {
    const auto preview = plannedSeriesPreview(expectedAt, until);
    if (preview.ok) {
        return std::nullopt;
    }
    return PlannedFormError{PlannedField::Until, preview.text};
}

// "4000.50": the closed part as the amount check quotes it.
std::string plainAmount(std::int64_t minor) {
    const std::int64_t whole = minor / 100;
    const std::int64_t cents = minor % 100;
    // The whole part carries the sign and cents are printed as a magnitude: -150 gives "-1.50" and
    // 5 gives "0.05".
    return fmt::format("{}.{:02}", whole, cents < 0 ? -cents : cents);
}

}  // namespace

PlannedFormResult checkPlannedPaymentForm(const PlannedPaymentForm& form) {
    PlannedFormResult out;
    // Records the error and returns the result as it stands, so amountMinor may already hold the
    // parsed value.
    auto fail = [&](PlannedField field, std::string message) {
        out.error = PlannedFormError{field, std::move(message)};
        return out;
    };
    if (ledger::trimMoneyWhitespace(form.amountText).empty()) {
        return fail(PlannedField::Amount, i18n::t("planned-drawer.error.amount-empty"));
    }
    // parseMoney reports bad text by throwing; any std::exception becomes the invalid-amount
    // message.
    try {
        out.amountMinor = ledger::parseMoney(form.amountText);
    } catch (const std::exception&) {
        return fail(PlannedField::Amount, i18n::t("planned-drawer.error.amount-invalid"));
    }
    // The sign is dropped because the direction comes from kind, so "-500" is accepted as 500.
    if (out.amountMinor < 0) {
        out.amountMinor = -out.amountMinor;
    }
    if (out.amountMinor == 0) {
        return fail(PlannedField::Amount, i18n::t("planned-drawer.error.amount-zero"));
    }
    // An existing plan cannot be cut below what was already closed against it. For example,
    // closedMinor 400050 with amount 3000 (300000) fails and quotes "4000.50". With the default
    // closedMinor of 0 this check cannot fail.
    if (out.amountMinor < form.closedMinor) {
        return fail(PlannedField::Amount, i18n::t("planned-drawer.error.amount-below-closed",
                                                  {{"closed", plainAmount(form.closedMinor)}}));
    }
    if (!form.counterpartyId || form.counterpartyId->empty()) {
        return fail(PlannedField::Counterparty, i18n::t("planned-drawer.error.counterparty"));
    }
    if (!form.accountId || form.accountId->empty()) {
        return fail(PlannedField::Account, i18n::t("planned-drawer.error.account"));
    }
    if (!form.expectedAt) {
        return fail(PlannedField::Date, i18n::t("planned-drawer.error.date"));
    }
    // The series is checked only for monthly plans. When seriesError returns nothing, until is
    // set, which keeps the dereference below valid.
    if (form.monthly) {
        if (auto error = seriesError(*form.expectedAt, form.until)) {
            out.error = std::move(error);
            return out;
        }
        out.untilAt = seriesUntilInstant(*form.until);
    }
    return out;
}

std::string plannedAmountHint(const std::string& kind, const std::string& amountText) {
    if (ledger::trimMoneyWhitespace(amountText).empty()) {
        return i18n::t("planned-drawer.hint.enter-amount");
    }
    // Any kind other than "income" gets the outgoing hint.
    return i18n::t(kind == "income" ? "planned-drawer.hint.incoming"
                                    : "planned-drawer.hint.outgoing");
}

ledger::LocalMonth defaultSeriesUntil(std::int64_t expectedAt) {
    auto m = ledger::localMonthOf(expectedAt);
    m.year += 1;  // twelve months on is the same month of the next year
    return m;
}

std::int64_t seriesUntilInstant(const ledger::LocalMonth& month) {
    // The month range's end minus one millisecond, which is the last instant before the next month
    // begins.
    return ledger::localMonthRange(month).toAt.value_or(0) - 1;
}

SeriesPreview plannedSeriesPreview(std::int64_t expectedAt,
                                   const std::optional<ledger::LocalMonth>& until) {
    SeriesPreview out;
    if (!until) {
        out.text = i18n::t("planned-drawer.error.until-missing");
        return out;
    }
    // The end is the last instant of the until month, so an until month equal to the start month
    // passes.
    const std::int64_t untilAt = seriesUntilInstant(*until);
    if (untilAt < expectedAt) {
        out.text = i18n::t("planned-drawer.error.until-before-start");
        return out;
    }
    const auto dates = ledger::monthlyDates(expectedAt, untilAt);
    out.count = static_cast<std::int64_t>(dates.size());
    // count is set before this check, so a refused series still reports how many dates it would
    // have had.
    if (dates.size() > ledger::kMaxPlannedSeriesLength) {
        out.text = i18n::t("planned-drawer.error.series-too-long");
        return out;
    }
    out.ok = true;
    out.text = i18n::t("planned-drawer.series.preview", {{"count", out.count}});
    return out;
}

std::string plannedClosedNote(std::int64_t closedMinor, const std::string& currency) {
    // Zero or negative closed amounts give no note.
    if (closedMinor <= 0) {
        return {};
    }
    return i18n::t("planned-drawer.note.partly-closed",
                   {{"amount", ledger::formatMoneyWithSymbol(closedMinor, currency)}});
}

}  // namespace zorvik::appcore

namespace zorvik::appcore {

PlannedDrawerData loadPlannedDrawer(const db::Db& db, const std::string& bookId,
                                    const std::optional<std::string>& planId) {
    PlannedDrawerData out;
    out.bookId = bookId;
    const auto book = ledger::getBook(db, bookId);
    // A missing book falls back to RUB, so amounts can still be formatted.
    out.currency = book ? book->defaultCurrency : std::string("RUB");
    for (const auto& a : ledger::listAccounts(db, bookId)) {
        if (!a.isArchived()) {
            out.accounts.push_back({a.id, a.name, a.currency});
        }
    }
    for (const auto& c : ledger::listCounterparties(db, bookId)) {
        out.counterparties.push_back({c.id, c.name, {}});
    }
    // Stable sort: names equal under the collation keep the order listCounterparties returned.
    std::stable_sort(
        out.counterparties.begin(), out.counterparties.end(),
        [](const auto& a, const auto& b) { return ledger::russianCollationLess(a.name, b.name); });
    for (const auto& c : ledger::listCategories(db, bookId)) {
        // Transfer categories are not offered. The rest carry their kind name, which
        // categoriesForKind filters on.
        if (c.kind != ledger::CategoryKind::Transfer) {
            out.categories.push_back({c.id, c.name, std::string(ledger::categoryKindName(c.kind))});
        }
    }
    if (planId) {
        const auto row = ledger::findTransactionRow(db, *planId);
        // A plan of another book reads as not found, and a deleted or no-longer-planned one as not
        // open. Only an open plan fills plan and closedMinor. Without planId, plan and problem
        // both stay empty.
        if (!row || row->bookId != bookId) {
            out.problem = i18n::t("planned-drawer.not-found");
        } else if (row->deletedAt || row->status != ledger::kTransactionStatusPlanned) {
            out.problem = i18n::t("planned-drawer.not-open");
        } else {
            out.plan = *row;
            out.closedMinor = ledger::getPlannedClosedAmount(db, *planId);
        }
    }
    return out;
}

std::vector<PlannedChoice> categoriesForKind(const std::vector<PlannedChoice>& all,
                                             const std::string& kind) {
    std::vector<PlannedChoice> out;
    for (const auto& c : all) {
        if (c.kind == kind) {
            out.push_back(c);
        }
    }
    // A second pass puts the system categories after the kind's own, with each group in input
    // order.
    for (const auto& c : all) {
        if (c.kind == "system") {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace zorvik::appcore
