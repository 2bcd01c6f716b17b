/*
 * Turns budget progress rows into the finished texts and figures of the budgets screen and its
 * drawer, and loads what both need from the database. The loaders read rows, categories,
 * counterparties and the book, then pass them to the builders. budgetsScreen sums through
 * budgetTotals in one currency and formats the hero, the three tiles and the two sections; section
 * reuses budgetTotals for each target type. Sums are kept in 128-bit integers and clamped back to
 * int64. When clamping changes a figure, figuresFit turns false and moneyText prints the
 * out-of-range wording instead of a number.
 */
#include "insights/budget_screen.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "i18n/translator.h"
#include "ledger/book.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/russian_plural.h"

namespace zorvik::ledger {
namespace {

// Saturates to the int64 range; the 128-bit input comes from sums and differences of int64
// amounts, which may leave it.
std::int64_t clampToInt64(__int128 v) {
    return static_cast<std::int64_t>(std::clamp<__int128>(
        v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
}

// True exactly when clamping leaves the value unchanged. For example, cap − spent of two large
// amounts of opposite sign may not fit.
bool fitsInt64(__int128 v) {
    return v == clampToInt64(v);
}

// Passes n as the numeric "count", so t picks the plural family member of budgets.count for the
// current language.
std::string counted(std::int64_t n) {
    return i18n::t("budgets.count", {{"count", n}});
}

// The figure with the currency symbol, or the words that say it is beyond the range of
// amounts (no nearest number is passed off as the sum).
std::string moneyText(__int128 minor, bool fits, std::string_view currency) {
    // Both the caller's flag and this value's own range must hold, so a figure clamped earlier is
    // never printed as if it were exact.
    return fits && fitsInt64(minor) ? formatMoneyWithSymbol(clampToInt64(minor), currency)
                                    : i18n::t("budgets.amount.beyondRange");
}

// The one currency all the rows share, else `fallback`: the currency their sums are
// shown in.
std::string sumCurrency(const std::vector<BudgetProgress>& rows, std::string_view fallback) {
    // Collects each row's budget currency, duplicates included, and lets commonCurrency choose
    // between them and the fallback.
    std::vector<std::string> codes;
    codes.reserve(rows.size());
    for (const auto& row : rows) {
        codes.push_back(row.target.currency);
    }
    return commonCurrency(codes, fallback);
}

// Builds one section from the rows of one target type. Its sums use the currency shared by that
// section's rows, with the screen's currency as fallback, so it can differ from the screen's when
// only the other section mixes currencies. budgetTotals gets a default date because only the sums
// are used here, not daysLeft.
BudgetSection section(BudgetTargetType type, const std::vector<BudgetProgress>& all,
                      std::string_view fallbackCurrency) {
    BudgetSection s;
    s.targetType = type;
    for (const auto& row : all) {
        if (row.target.targetType == type) {
            s.rows.push_back(row);
        }
    }
    const std::string currency = sumCurrency(s.rows, fallbackCurrency);
    const BudgetTotals sums = budgetTotals(s.rows, {}, currency);
    const auto n = static_cast<std::int64_t>(s.rows.size());
    const bool categories = type == BudgetTargetType::Category;
    s.title = i18n::t(categories ? "budgets.section.categories" : "budgets.section.counterparties",
                      {{"n", n}});
    // With no rows the summary is the "none" text rather than zero amounts. Both amounts share one
    // figuresFit flag, so if any section sum was clamped, neither is shown.
    s.summary =
        n == 0
            ? i18n::t("budgets.section.none")
            : i18n::t("budgets.section.summary",
                      {{"budgets", counted(n)},
                       {"amounts", moneyText(sums.spentMinor, sums.figuresFit, currency) + " / " +
                                       moneyText(sums.capMinor, sums.figuresFit, currency)}});
    s.emptyText = i18n::t(categories ? "budgets.section.empty.categories"
                                     : "budgets.section.empty.counterparties");
    return s;
}

}  // namespace

// Chooses among the three Russian noun forms whatever the interface language is.
std::string_view budgetNoun(std::int64_t n) {
    return russianPlural(n, "бюджет", "бюджета", "бюджетов");
}

std::string budgetAmountsText(std::int64_t spentMinor, std::int64_t capMinor,
                              std::string_view currency) {
    return formatMoneyWithSymbol(spentMinor, currency) + " / " +
           formatMoneyWithSymbol(capMinor, currency);
}

// The spent side goes through moneyText with the row's figuresFit flag, while the cap is formatted
// directly from its int64 value.
std::string budgetAmountsText(const BudgetProgress& row) {
    return moneyText(row.spentMinor, row.figuresFit, row.target.currency) + " / " +
           formatMoneyWithSymbol(row.capMinor, row.target.currency);
}

std::string budgetStateText(const BudgetProgress& row) {
    switch (row.state) {
        case BudgetState::Over:
            // The overspend is computed in 128 bits, so spent − cap of extreme values cannot wrap,
            // and moneyText says when it leaves the range. Example: spent 1 100 000 and cap 1 000
            // 000 minor units give 100 000.
            return i18n::t(
                "budgets.state.over",
                {{"amount", moneyText(static_cast<__int128>(row.spentMinor) - row.capMinor,
                                      row.figuresFit, row.target.currency)}});
        case BudgetState::Edge:
            return i18n::t("budgets.state.edge");
        case BudgetState::OnPlan:
            break;
    }
    // OnPlan breaks out of the switch to this shared return, as does any value not listed.
    return i18n::t("budgets.state.ok");
}

BudgetTotals budgetTotals(const std::vector<BudgetProgress>& rows, const LocalDate& today,
                          std::string_view currency) {
    __int128 cap = 0;
    __int128 spent = 0;
    BudgetTotals t;
    for (const auto& row : rows) {
        // Rows in other currencies are left out of every sum and out of the figuresFit check.
        if (row.target.currency != currency) {
            continue;
        }
        cap += row.capMinor;
        spent += row.spentMinor;
        t.figuresFit = t.figuresFit && row.figuresFit;
    }
    // Any row's own flag, or any of the three sums leaving int64, marks all figures as not
    // fitting; the figures are still stored clamped.
    t.figuresFit = t.figuresFit && fitsInt64(cap) && fitsInt64(spent) && fitsInt64(cap - spent);
    t.capMinor = clampToInt64(cap);
    t.spentMinor = clampToInt64(spent);
    t.remainingMinor = clampToInt64(cap - spent);
    // Only a positive cap gives a percentage; a zero or negative cap leaves usedPct at 0. Example:
    // spent 1 100 000 and cap 1 000 000 give 110 000 000 / 1 000 000 = 110, rounded half up.
    if (cap > 0) {
        t.usedPct = static_cast<int>(std::clamp<__int128>(divideRoundingHalfUp(spent * 100, cap),
                                                          std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
    }
    // Never negative. Example: day 20 of a 30-day month leaves 10; the last day of the month
    // leaves 0.
    t.daysLeft = std::max(0, daysInMonth({today.year, today.month}) - today.day);
    return t;
}

BudgetsScreen budgetsScreen(const std::vector<BudgetProgress>& rows, const LocalDate& today,
                            std::string_view defaultCurrency) {
    BudgetsScreen s;
    // Chosen before the totals, so the hero, the tiles and both sections' fallback all use the
    // same currency.
    s.currency = sumCurrency(rows, defaultCurrency);
    const std::string& currency = s.currency;
    const auto n = static_cast<std::int64_t>(rows.size());
    s.title = i18n::t("budgets.title");
    s.subtitle = i18n::t("budgets.subtitle", {{"month", localMonthTitle({today.year, today.month})},
                                              {"budgets", counted(n)}});
    s.totals = budgetTotals(rows, today, currency);
    const BudgetTotals& t = s.totals;
    // Every screen-level amount shares the totals' figuresFit flag.
    auto money = [&](__int128 minor) { return moneyText(minor, t.figuresFit, currency); };

    s.hero.title = i18n::t("budgets.hero.title");
    s.hero.usedText = std::to_string(t.usedPct) + "%";
    s.hero.amountsText = money(t.spentMinor) + " / " + money(t.capMinor);
    // A negative remaining is shown as overspend. Its magnitude is negated in 128 bits, so the
    // minimum int64 cannot overflow.
    s.hero.remainingText =
        t.remainingMinor < 0
            ? i18n::t("budgets.state.over",
                      {{"amount", money(-static_cast<__int128>(t.remainingMinor))}})
            : i18n::t("budgets.hero.left", {{"amount", money(t.remainingMinor)}});
    // The bar is clamped to 0..100, while usedText keeps the true percentage such as 110%. The
    // tone checks overspend first, then 90% or more; for example, 90% with money left is Warning.
    s.hero.barPct = std::clamp(t.usedPct, 0, 100);
    s.hero.tone = t.remainingMinor < 0 ? BudgetBarTone::Over
                  : t.usedPct >= 90    ? BudgetBarTone::Warning
                                       : BudgetBarTone::Normal;

    s.tiles[0] = {i18n::t("budgets.tile.cap"), money(t.capMinor), counted(n)};
    // With a zero cap there is no meaningful percentage, so the hint is a dash.
    s.tiles[1] = {i18n::t("budgets.tile.spent"), money(t.spentMinor),
                  t.capMinor > 0 ? i18n::t("budgets.tile.spentHint", {{"pct", t.usedPct}}) : "—"};
    // The left tile never goes below zero, since the overspend is shown in the hero. On the
    // month's last day daysLeft is 0 and the hint says the month is closed.
    s.tiles[2] = {i18n::t("budgets.tile.left"), money(std::max<std::int64_t>(0, t.remainingMinor)),
                  t.daysLeft > 0 ? i18n::t("budgets.tile.days", {{"count", t.daysLeft}})
                                 : i18n::t("budgets.tile.closed")};

    s.sections[0] = section(BudgetTargetType::Category, rows, currency);
    s.sections[1] = section(BudgetTargetType::Counterparty, rows, currency);
    return s;
}

// Gathers the targets held by other budgets. Skipping the edited budget's own id keeps its target
// on offer while it is being edited.
BudgetDrawerChoices budgetDrawerChoices(const std::vector<Budget>& budgets,
                                        const std::vector<Category>& categories,
                                        const std::vector<Counterparty>& counterparties,
                                        const std::optional<std::string>& editingId) {
    std::unordered_set<std::string> takenCategories;
    std::unordered_set<std::string> takenCounterparties;
    for (const auto& b : budgets) {
        if (editingId && b.id == *editingId) {
            continue;
        }
        (b.subject.targetType == BudgetTargetType::Category ? takenCategories : takenCounterparties)
            .insert(b.subject.id);
    }
    BudgetDrawerChoices out;
    for (const auto& c : categories) {
        // Deleted categories, non-expense ones and taken ones are left out; input order is kept.
        if (!c.deletedAt && c.kind == CategoryKind::Expense && !takenCategories.contains(c.id)) {
            out.categories.push_back(c);
        }
    }
    for (const auto& c : counterparties) {
        if (!c.deletedAt && !takenCounterparties.contains(c.id)) {
            out.counterparties.push_back(c);
        }
    }
    return out;
}

BudgetDrawerCheck checkBudgetDrawer(std::string_view amountText, BudgetTargetType targetType,
                                    bool targetChosen) {
    // Gives two results. saveBlockedReason names the first missing input (amount, then target) and
    // is set before parsing, so an unparsable amount with a target chosen yields an error but no
    // blocked reason. error follows the order: empty, unparsable, otherwise invalid, not positive,
    // then missing target.
    const std::string missingTarget =
        i18n::t(targetType == BudgetTargetType::Category ? "budgets.drawer.missing.category"
                                                         : "budgets.drawer.missing.counterparty");
    BudgetDrawerCheck check;
    const bool empty = trimMoneyWhitespace(amountText).empty();
    if (empty) {
        check.saveBlockedReason = i18n::t("budgets.drawer.missing.amount");
    } else if (!targetChosen) {
        check.saveBlockedReason = missingTarget;
    }
    if (empty) {
        check.error = i18n::t("budgets.drawer.error.empty");
        return check;
    }
    // MoneyParseError is caught first for its specific text; any other std::exception gets the
    // generic invalid text.
    try {
        check.limitMinor = parseMoney(amountText);
    } catch (const MoneyParseError&) {
        check.error = i18n::t("budgets.drawer.error.parse");
        return check;
    } catch (const std::exception&) {
        check.error = i18n::t("budgets.drawer.error.invalid");
        return check;
    }
    // A zero or negative limit keeps limitMinor but reports notPositive ahead of a missing target.
    // Example: "0" with a target chosen gives limitMinor 0 and only the notPositive error.
    if (*check.limitMinor <= 0) {
        check.error = i18n::t("budgets.drawer.error.notPositive");
    } else if (!targetChosen) {
        check.error = missingTarget;
    }
    return check;
}

BudgetDrawerPreview budgetDrawerPreview(const std::optional<std::string>& targetName,
                                        std::optional<std::int64_t> limitMinor,
                                        std::string_view currency) {
    // Without a limit yet, the preview shows zero in the given currency.
    return {targetName ? *targetName : i18n::t("budgets.drawer.preview.new"),
            i18n::t("budgets.drawer.preview.limit",
                    {{"amount", formatMoneyWithSymbol(limitMinor.value_or(0), currency)}})};
}

BudgetsScreenData loadBudgetsScreen(const db::Db& db, const std::string& bookId,
                                    std::int64_t nowMs) {
    BudgetsScreenData out;
    // The local day of nowMs fixes both the month whose spending is read and the totals' days
    // left.
    const LocalDate today = localDateOf(nowMs);
    out.month = localMonthRange({today.year, today.month});
    const auto rows = loadBudgetProgress(db, bookId, out.month);
    const auto categories = listCategories(db, bookId);
    for (const auto& row : rows) {
        // Only rows with a category target get an entry, keyed by budget id, listing the category
        // and its descendants.
        if (row.target.categoryId) {
            out.categoryIds[row.target.id] =
                categoryWithDescendants(*row.target.categoryId, categories);
        }
    }
    out.screen = budgetsScreen(rows, today, requireBook(db, bookId).defaultCurrency);
    return out;
}

BudgetDrawerData loadBudgetDrawer(const db::Db& db, const std::string& bookId,
                                  const std::optional<std::string>& editingId) {
    BudgetDrawerData out;
    const auto budgets = listBudgets(db, bookId);
    // If no listed budget has editingId, editing stays empty and the book's default currency is
    // used; the choices still skip that id.
    if (editingId) {
        for (const auto& b : budgets) {
            if (b.id == *editingId) {
                out.editing = b;
            }
        }
    }
    out.choices = budgetDrawerChoices(budgets, listCategories(db, bookId),
                                      listCounterparties(db, bookId), editingId);
    out.currency = out.editing ? out.editing->currency : requireBook(db, bookId).defaultCurrency;
    return out;
}

}  // namespace zorvik::ledger
