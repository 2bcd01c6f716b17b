/*
 * Turns a built receivables view into display strings: per-counterparty row texts, three tiles,
 * the subtitle, the footer and the empty states. loadReceivablesScreen reads the book's currency,
 * counterparty names and plan progress. It builds a filtered view for the screen and an unfiltered
 * one for the counterparty picker. It then hands the filtered view to receivablesScreenText, which
 * calls rowText for each row. Every amount is formatted in the single currency passed in.
 */
#include "appcore/receivables_screen.h"

#include <fmt/format.h>
#include <algorithm>
#include <ctime>
#include <map>

#include "i18n/translator.h"
#include "ledger/book.h"
#include "ledger/counterparty.h"
#include "ledger/money.h"
#include "ledger/planned_payment.h"
#include "ledger/search_text.h"

namespace zorvik::appcore {

namespace {

std::string money(std::int64_t minor, const std::string& currency) {
    return ledger::formatMoneyWithSymbol(minor, currency);
}

// Zero shows as a dash, so an empty column reads "—" instead of a zero amount.
std::string moneyOrDash(std::int64_t minor, const std::string& currency) {
    return minor == 0 ? std::string("—") : money(minor, currency);
}

ReceivablesRowText rowText(const ledger::ReceivablesRow& row, const std::string& currency) {
    ReceivablesRowText out;
    out.counterpartyId = row.counterpartyId;
    out.name = row.counterpartyName;
    out.owedToMeText = moneyOrDash(row.owedToMeMinor, currency);
    out.iOweText = moneyOrDash(row.iOweMinor, currency);
    out.netText = moneyOrDash(row.netMinor, currency);
    out.netNegative = row.netMinor < 0;
    out.overdue = row.overdue;
    // Due badge priority: overdue days, else the nearest due date, else a dash.
    if (row.overdue) {
        out.dueText = i18n::t("receivables.row.overdue-badge", {{"n", row.overdueDays}});
    } else if (row.nearestDueAt) {
        out.dueText = localDayMonth(*row.nearestDueAt);
    } else {
        out.dueText = "—";
    }
    std::int64_t incoming = 0;
    std::int64_t outgoing = 0;
    for (const auto& p : row.plans) {
        ReceivablePlanLine line;
        line.planId = p.plan.id;
        line.date = p.plan.expectedAt ? localDayMonth(*p.plan.expectedAt) : std::string("—");
        if (p.overdueDays > 0) {
            line.overdueText = i18n::t("receivables.plan.overdue", {{"n", p.overdueDays}});
        }
        line.description = p.plan.description.value_or("");
        line.amountText = money(p.signedRemainingMinor, currency);
        line.negative = p.signedRemainingMinor < 0;
        if (p.partOfSeries) {
            line.seriesText = i18n::t("receivables.plan.series");
        }
        (p.signedRemainingMinor >= 0 ? incoming : outgoing) += p.remainingMinor;
        out.plans.push_back(std::move(line));
    }
    out.openPlans = static_cast<std::int64_t>(row.plans.size());
    // Only a single open plan gets a direct id; with two or more plans the row opens the
    // counterparty card.
    if (row.plans.size() == 1) {
        out.onlyPlanId = row.plans.front().plan.id;
    }
    out.closeConfirmText = i18n::t("receivables.close-all.confirm", {{"count", out.openPlans}});
    out.closeTotalsText =
        i18n::t("receivables.close-all.totals", {{"incoming", money(incoming, currency)},
                                                 {"outgoing", money(outgoing, currency)},
                                                 {"net", money(incoming - outgoing, currency)}});
    return out;
}

}  // namespace

std::string localDayMonth(std::int64_t epochMs) {
    // Floors toward minus infinity for instants before the epoch: -1500 ms gives -2 s, where plain
    // division would give -1 s.
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000 - (epochMs % 1000 < 0));
    std::tm local{};
    // localtime_r is the POSIX reentrant conversion, so the day and month follow the process's
    // local time zone.
    localtime_r(&seconds, &local);
    return fmt::format("{:02}.{:02}", local.tm_mday, local.tm_mon + 1);
}

ReceivablesScreenText receivablesScreenText(const ledger::ReceivablesView& view,
                                            const std::string& currency, bool anyPlans) {
    ReceivablesScreenText out;
    for (const auto& row : view.rows) {
        out.rows.push_back(rowText(row, currency));
    }
    const auto rows = static_cast<std::int64_t>(view.rows.size());

    out.owedToMe.title = i18n::t("receivables.tile.owed-to-me");
    out.owedToMe.value = money(view.owedToMeMinor, currency);
    out.owedToMe.caption = i18n::t("receivables.tile.owed-to-me.caption",
                                   {{"n", view.owedToMeCount}, {"m", view.owedToMeOverdueCount}});

    out.net.title = i18n::t("receivables.tile.net");
    out.net.value = money(view.netMinor, currency);
    out.net.negative = view.netMinor < 0;
    // The caption is chosen by the sign of the net: even, ours or theirs.
    out.net.caption = i18n::t(view.netMinor == 0  ? "receivables.tile.net.even"
                              : view.netMinor > 0 ? "receivables.tile.net.ours"
                                                  : "receivables.tile.net.theirs");

    out.iOwe.title = i18n::t("receivables.tile.i-owe");
    out.iOwe.value = money(view.iOweMinor, currency);
    // With nobody to pay, the caption carries no count.
    out.iOwe.caption = view.iOweCount == 0
                           ? i18n::t("receivables.tile.i-owe.none")
                           : i18n::t("receivables.tile.i-owe.caption", {{"count", view.iOweCount}});

    // The subtitle joins the counterparty count and the overdue part with " · ". The footer is
    // filled only when there are rows, and its suffix is added only for a non-zero net.
    if (rows == 0) {
        out.subtitle = i18n::t("receivables.subtitle.empty");
    } else {
        out.subtitle = i18n::t("receivables.subtitle.counterparties", {{"count", rows}}) + " · " +
                       (view.overdueCount == 0
                            ? i18n::t("receivables.subtitle.no-overdue")
                            : i18n::t("receivables.subtitle.overdue", {{"n", view.overdueCount}}));
        out.footer = i18n::t("receivables.footer.net", {{"net", money(view.netMinor, currency)}});
        if (view.netMinor > 0) {
            out.footer += i18n::t("receivables.footer.ours");
        } else if (view.netMinor < 0) {
            out.footer += i18n::t("receivables.footer.theirs");
        }
    }
    out.footerHint = i18n::t("receivables.footer.hint");
    // The big empty state appears only when nothing is listed, the book has no plan progress at
    // all and no filter is active. Otherwise an empty list gets one line, which tells a filtered
    // list apart from one with nothing open.
    out.firstRun = rows == 0 && !anyPlans && !view.filtered;
    if (rows == 0 && !out.firstRun) {
        out.emptyLine =
            i18n::t(view.filtered ? "receivables.empty.filtered" : "receivables.empty.none-open");
    }
    return out;
}

ReceivablesScreenData loadReceivablesScreen(const db::Db& db, const std::string& bookId,
                                            std::int64_t now,
                                            const ledger::ReceivablesFilter& filter) {
    ReceivablesScreenData out;
    const auto book = ledger::getBook(db, bookId);
    out.currency = book ? book->defaultCurrency : std::string("RUB");
    // Id-to-name map for the view; a counterparty missing from it is shown by its id.
    std::map<std::string, std::string> names;
    for (const auto& c : ledger::listCounterparties(db, bookId)) {
        names.emplace(c.id, c.name);
    }
    const auto plans = ledger::listPlanProgress(db, bookId);
    out.view = ledger::buildReceivablesView(plans, names, now, filter);
    // A second, unfiltered build lets the picker keep every counterparty with open plans while a
    // filter hides some rows. Its rows are re-sorted by name because the view orders them by
    // overdue days first.
    for (const auto& row : ledger::buildReceivablesView(plans, names, now).rows) {
        out.counterparties.push_back({row.counterpartyId, row.counterpartyName});
    }
    std::sort(
        out.counterparties.begin(), out.counterparties.end(),
        [](const auto& a, const auto& b) { return ledger::russianCollationLess(a.name, b.name); });
    // anyPlans is true whenever listPlanProgress returned anything, including plans the view
    // skipped.
    out.text = receivablesScreenText(out.view, out.currency, !plans.empty());
    return out;
}

}  // namespace zorvik::appcore
