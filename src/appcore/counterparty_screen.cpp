/*
 * Builds the counterparties screen and the text of the deletion banner. loadCounterpartiesData
 * reads the counterparties, their stats for the current local month and for all time, and each
 * one's last-used instant. buildCounterpartiesView rolls both sets of stats up the tree. It splits
 * the query-filtered tree into sections. Each row, built recursively by makeRow through a shared
 * Context, shows month and all-time figures and the latest use in its subtree. The subtitle counts
 * the whole, unfiltered tree.
 */
#include "appcore/counterparty_screen.h"

#include <cstdlib>
#include <limits>

#include "appcore/category_screen.h"
#include "i18n/count_format.h"
#include "i18n/translator.h"
#include "insights/local_calendar.h"
#include "insights/period_labels.h"
#include "ledger/local_month.h"
#include "ledger/money.h"
#include "ledger/search_text.h"
#include "ledger/transaction_aggregates.h"

namespace zorvik::appcore {

namespace {

// Maps the minimum int64 to the maximum, because std::llabs of that value is undefined.
std::int64_t absMinor(std::int64_t v) {
    return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                         : std::llabs(v);
}

// Zero stats leave the income and expense texts empty.
CounterpartyFiguresView figures(const ledger::CounterpartyStats& s, const std::string& currency) {
    CounterpartyFiguresView f;
    f.count = s.txCount;
    f.incomeMinor = s.totalIncomeMinor;
    // Expense is shown as an absolute value whatever sign it is stored with.
    f.expenseMinor = absMinor(s.totalExpenseMinor);
    f.countText = i18n::t("category.screen.operations", {{"count", f.count}});
    if (f.incomeMinor != 0) {
        f.incomeText = "+" + ledger::formatMoneyWithSymbol(f.incomeMinor, currency);
    }
    if (f.expenseMinor != 0) {
        // The absolute expense is negated again so the formatter shows it as outgoing; income gets
        // an explicit "+".
        f.expenseText = ledger::formatMoneyWithSymbol(-f.expenseMinor, currency);
    }
    return f;
}

// Holds a reference to the data, so it must not outlive the CounterpartiesData it was built from.
// Both maps are keyed by counterparty id and already include descendants.
struct Context {
    const CounterpartiesData& data;
    std::map<std::string, ledger::CounterpartyStats> monthRolled;
    std::map<std::string, ledger::CounterpartyStats> allRolled;
    std::int64_t nowMs;
};

// Returns the latest own last-used instant across the node and all its descendants; it is empty
// when none was ever used.
std::optional<std::int64_t> lastUsedOfTree(const ledger::CounterpartyNode& node,
                                           const Context& ctx) {
    std::optional<std::int64_t> best;
    if (auto it = ctx.data.lastUsed.find(node.counterparty.id); it != ctx.data.lastUsed.end()) {
        best = it->second;
    }
    for (const auto& child : node.children) {
        const auto c = lastUsedOfTree(child, ctx);
        if (c && (!best || *c > *best)) {
            best = c;
        }
    }
    return best;
}

CounterpartyRowView makeRow(const ledger::CounterpartyNode& node, const Context& ctx) {
    const auto& c = node.counterparty;
    CounterpartyRowView row;
    row.id = c.id;
    row.name = c.name;
    const auto style = ledger::resolveCounterpartyStyle(c, ctx.data.counterparties);
    row.icon = style.icon;
    row.color = style.color;
    row.favorite = c.isFavorite;
    // Only business books get a note: the INN when present and non-empty, otherwise the kind's
    // label.
    if (ctx.data.business && c.inn && !c.inn->empty()) {
        row.note = i18n::t("counterparty.screen.inn", {{"inn", *c.inn}});
    } else if (ctx.data.business) {
        row.note =
            i18n::t("counterparty.kind." + std::string(ledger::counterpartyKindInfo(c.kind).kind));
    }
    auto stats = [](const std::map<std::string, ledger::CounterpartyStats>& m,
                    const std::string& id) {
        auto it = m.find(id);
        // A counterparty with no stats gets zero figures instead of a missing entry.
        return it == m.end() ? ledger::CounterpartyStats{} : it->second;
    };
    row.month = figures(stats(ctx.monthRolled, c.id), ctx.data.currency);
    row.allTime = figures(stats(ctx.allRolled, c.id), ctx.data.currency);
    if (const auto last = lastUsedOfTree(node, ctx)) {
        row.lastUsedText = lastUsedLabel(*last, ctx.nowMs);
    }
    // Every child is shown; the search has already pruned the tree passed in.
    for (const auto& child : node.children) {
        row.children.push_back(makeRow(child, ctx));
    }
    return row;
}

std::size_t countBelow(const std::vector<ledger::CounterpartyNode>& nodes) {
    std::size_t n = 0;
    for (const auto& node : nodes) {
        n += node.children.size() + countBelow(node.children);
    }
    return n;
}

}  // namespace

CounterpartiesData loadCounterpartiesData(const db::Db& db, const std::string& bookId,
                                          const std::string& currency, bool business,
                                          std::int64_t nowMs) {
    CounterpartiesData data;
    data.counterparties = ledger::listCounterparties(db, bookId);
    // The month comes from the local calendar at `nowMs`. The all-time stats are read with no
    // range.
    const auto range = ledger::localMonthRange(ledger::localMonthOf(nowMs));
    data.month = ledger::getCounterpartyStatsByBook(db, bookId, {range.fromAt, range.toAt});
    data.allTime = ledger::getCounterpartyStatsByBook(db, bookId);
    data.lastUsed = ledger::lastUsedByCounterparty(db, bookId);
    data.currency = currency;
    data.business = business;
    return data;
}

CounterpartiesView buildCounterpartiesView(const CounterpartiesData& data, std::string_view query,
                                           std::int64_t nowMs) {
    CounterpartiesView view;
    const auto lang = i18n::currentLanguage();
    Context ctx{data, ledger::rollUpCounterpartyStats(data.counterparties, data.month),
                ledger::rollUpCounterpartyStats(data.counterparties, data.allTime), nowMs};
    const auto tree = ledger::counterpartyTree(data.counterparties);
    const std::size_t sub = countBelow(tree);
    // Counts and subtitle cover every counterparty, so typing a query does not change them.
    view.subtitle = i18n::t("counterparty.screen.subtitle.count", {{"count", tree.size()}});
    if (sub > 0) {
        view.subtitle += ", " + i18n::t("counterparty.screen.subtitle.subs", {{"count", sub}});
    }
    const auto today = insights::localDateOf(nowMs);
    view.subtitle +=
        " · " + insights::monthName(lang, today.month, insights::MonthForm::Nominative);

    const std::string trimmed(ledger::trimText(query));
    const auto shown = ledger::filterCounterpartyTree(tree, trimmed);
    // Sections come from the filtered tree. An empty section kind stands for the single "all"
    // section.
    for (const auto& section : ledger::counterpartySections(shown, data.business)) {
        CounterpartySectionView out;
        out.kind = section.kind;
        out.title =
            (section.kind.empty() ? i18n::t("counterparty.section.all")
                                  : i18n::t("counterparty.kind." + section.kind + ".plural")) +
            " · " + i18n::formatCount(section.roots.size());
        std::int64_t expense = 0;
        // Only roots are added: their rolled all-time expense already covers their descendants.
        for (const auto& root : section.roots) {
            if (auto it = ctx.allRolled.find(root.counterparty.id); it != ctx.allRolled.end()) {
                expense += absMinor(it->second.totalExpenseMinor);
            }
        }
        const std::string noun =
            i18n::t("counterparty.screen.noun", {{"count", section.roots.size()}});
        const std::size_t subs = countBelow(section.roots);
        // The summary prefers the all-time expense. Without one it shows the sub-counterparty
        // count, and with neither just the noun.
        if (expense != 0) {
            out.summary = noun + " · " + ledger::formatMoneyWithSymbol(expense, data.currency);
        } else if (subs > 0) {
            out.summary =
                noun + " · " + i18n::t("counterparty.screen.subtitle.subs", {{"count", subs}});
        } else {
            out.summary = noun;
        }
        for (const auto& root : section.roots) {
            out.roots.push_back(makeRow(root, ctx));
        }
        view.sections.push_back(std::move(out));
    }
    // With no counterparties at all, the text invites creating one. With counterparties but no
    // section, the text names the query. Otherwise it stays empty.
    if (data.counterparties.empty()) {
        view.emptyText = i18n::t("counterparty.screen.empty.default",
                                 {{"action", i18n::t("counterparty.screen.action.new")}});
    } else if (view.sections.empty()) {
        view.emptyText = i18n::t("counterparty.screen.empty.filtered", {{"query", trimmed}});
    }
    return view;
}

std::string counterpartyDeletedBanner(const std::string& name,
                                      const std::optional<std::string>& targetName,
                                      std::optional<std::int64_t> movedOperations) {
    const std::string deleted = i18n::t("counterparty.delete.done", {{"name", name}});
    // An absent, zero or negative moved count gives only the deletion text.
    if (!movedOperations || *movedOperations <= 0) {
        return deleted;
    }
    // The moved-operations sentence comes before the deletion text. Without a target name, it uses
    // the text that names no target.
    const std::string moved =
        targetName ? i18n::t("counterparty.delete.moved",
                             {{"count", *movedOperations}, {"target", *targetName}})
                   : i18n::t("counterparty.delete.movedNone", {{"count", *movedOperations}});
    return moved + " " + deleted;
}

}  // namespace zorvik::appcore
