/*
 * Builds the data of a book's summary screen: balances, a greeting, the hero and KPI figures of
 * this month against the last one, category and counterparty sums, cash-flow buckets for the
 * chosen mode, an expense donut, the latest and recent operations, and budget rows. Figures in the
 * display currency are totals; every other currency is kept on its own lines and is never
 * converted. computeSummary sets the order. The twelve month buckets come first, because the hero,
 * the KPI cards and most flow modes reuse them. The month's category and counterparty sums are
 * computed once and feed the budgets at the end. The name maps are built before the donut and the
 * latest list read them.
 */
#include "insights/summary.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "insights/compact_amount.h"
#include "insights/period_labels.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/budget.h"
#include "ledger/category.h"
#include "ledger/category_style.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/currency_totals.h"
#include "ledger/money.h"
#include "ledger/transaction_aggregates.h"

namespace zorvik::insights {
namespace {

// The typographic minus sign is used instead of an ASCII hyphen wherever a negative figure is
// shown.
constexpr std::string_view kMinus = "\u2212";
// The donut gives its own segments to the five largest expense categories, and merges the sixth
// and any after it into one "other" segment.
constexpr int kDonutSegments = 5;
// The latest list holds up to twenty operations. The recent list takes at most five of them, after
// skipping transfers.
constexpr int kLatestCount = 20;
constexpr int kRecentCount = 5;
constexpr int kMonthBuckets = 12;
// All-time mode looks back at most sixty months: the forty-eight before the twelve-month year,
// plus that year.
constexpr int kAllTimeMonths = 60;
// Month mode shows thirty daily buckets ending today.
constexpr int kMonthModeDays = 30;

// Multiplies by 100 in 128 bits so that large minor amounts cannot overflow before the division;
// for example 1 of 3 gives 100 / 3, rounded to 33. Every caller avoids a zero denominator.
std::int64_t roundedPct(std::int64_t numerator, std::int64_t denominator) {
    return static_cast<std::int64_t>(
        ledger::divideRoundingHalfUp(static_cast<__int128>(numerator) * 100, denominator));
}

// "73", "−5": a signed integer with the display minus.
std::string signedInteger(std::int64_t v) {
    return v < 0 ? std::string(kMinus) + std::to_string(-v) : std::to_string(v);
}

// Formats whole units with the currency symbol, as the hero figures show them.
std::string wholeWithSymbol(std::int64_t minor, std::string_view currency) {
    return ledger::formatMoneyWhole(minor) + " " + ledger::currencySymbol(currency);
}

// A figure in another currency, shown beside the display-currency one.
CurrencyAmount otherCurrencyLine(Lang lang, const std::string& currency, std::int64_t minor) {
    // A negative amount is shown as a minus and its absolute value. A zero or positive amount goes
    // through the localized "summary.otherCurrency" template. The signed minor value is kept in
    // the result.
    std::string amount = ledger::formatMoneyWithSymbol(minor < 0 ? -minor : minor, currency);
    std::string line = minor < 0 ? std::string(kMinus) + " " + amount
                                 : text(lang, "summary.otherCurrency", {{"amount", amount}});
    return {currency, minor, line};
}

// The bucket's figures in the display currency, with the other currencies apart.
FlowBucket flowBucket(const db::Db& db, const std::string& bookId, std::int64_t start,
                      std::int64_t end, const std::string& displayCurrency, bool withTransfers) {
    // One flow-totals query covers the whole bucket. Every currency seen is recorded in
    // `currencies`, even with zero figures. Another currency is listed only when its income or
    // expense is non-zero. Transfers are filled only when asked for, which only day buckets do, so
    // month buckets always carry zero transfers.
    FlowBucket b;
    b.start = start;
    b.end = end;
    for (const auto& t : ledger::flowTotalsByCurrency(db, bookId, {start, end})) {
        b.currencies.insert(t.currency);
        if (t.currency == displayCurrency) {
            b.income = t.incomeMinor;
            b.expense = t.expenseMinor;
            if (withTransfers) {
                b.transferIn = t.transferInMinor;
                b.transferOut = t.transferOutMinor;
            }
        } else if (t.incomeMinor != 0 || t.expenseMinor != 0) {
            b.otherCurrencies.push_back({t.currency, t.incomeMinor, t.expenseMinor});
        }
    }
    return b;
}

// `count` local months ending with the month of `today`, oldest first.
std::vector<FlowBucket> monthBuckets(const db::Db& db, const std::string& bookId, Lang lang,
                                     const LocalDate& today, int count,
                                     const std::string& currency) {
    // Counts i down to zero so the buckets come oldest first. Each bucket spans from local
    // midnight on the first of its month to midnight on the first of the next month. With count 12
    // in March 2025, the buckets run from April 2024 to March 2025.
    std::vector<FlowBucket> out;
    out.reserve(count);
    for (int i = count - 1; i >= 0; --i) {
        LocalDate first = firstOfMonthShifted(today, -i);
        FlowBucket b = flowBucket(db, bookId, localMidnight(first),
                                  localMidnight(firstOfMonthShifted(first, 1)), currency, false);
        b.label = monthYearLabel(lang, first);
        b.shortLabel = monthName(lang, first.month, MonthForm::Short);
        out.push_back(std::move(b));
    }
    return out;
}

// The 30 local days ending today, transfers kept apart.
std::vector<FlowBucket> dayBuckets(const db::Db& db, const std::string& bookId, Lang lang,
                                   const LocalDate& today, const std::string& currency) {
    std::vector<FlowBucket> out;
    out.reserve(kMonthModeDays);
    // The buckets run from today minus 29 days up to today, each covering one local
    // midnight-to-midnight span; the short label is the day of the month.
    for (int i = kMonthModeDays - 1; i >= 0; --i) {
        LocalDate day = addDays(today, -i);
        FlowBucket b = flowBucket(db, bookId, localMidnight(day), localMidnight(addDays(day, 1)),
                                  currency, true);
        b.label = dayMonthLabel(lang, day);
        b.shortLabel = std::to_string(day.day);
        out.push_back(std::move(b));
    }
    return out;
}

// Transfers are ignored here. A bucket counts as active on display-currency income or expense, or
// on any other-currency line.
bool hasActivity(const FlowBucket& b) {
    return b.income != 0 || b.expense != 0 || !b.otherCurrencies.empty();
}

// The SixMonths, Year and AllTime modes reuse `lastYear`, which must hold the twelve month buckets
// ending this month. SixMonths needs at least six entries.
std::vector<FlowBucket> flowBucketsFor(const db::Db& db, const std::string& bookId, Lang lang,
                                       const LocalDate& today, const std::string& currency,
                                       FlowMode mode, const std::vector<FlowBucket>& lastYear) {
    switch (mode) {
        case FlowMode::Month:
            return dayBuckets(db, bookId, lang, today, currency);
        case FlowMode::SixMonths:
            // Takes the last six months of the year's buckets without querying again.
            return {lastYear.end() - 6, lastYear.end()};
        case FlowMode::Year:
            return lastYear;
        // The forty-eight earlier months end with the month just before lastYear's first one, so
        // the two ranges join with no gap. Only leading months without activity are dropped; empty
        // months in the middle stay. When every month is empty, the plain year is returned rather
        // than nothing.
        case FlowMode::AllTime: {
            std::vector<FlowBucket> all =
                monthBuckets(db, bookId, lang, firstOfMonthShifted(today, -kMonthBuckets),
                             kAllTimeMonths - kMonthBuckets, currency);
            all.insert(all.end(), lastYear.begin(), lastYear.end());
            auto first = std::find_if(all.begin(), all.end(), hasActivity);
            if (first == all.end()) {
                return lastYear;
            }
            return {first, all.end()};
        }
    }
    // Reached only for a value outside the listed modes.
    return lastYear;
}

// Zero is shown with a plus sign, like any non-negative amount.
std::string signedMoney(std::int64_t minor, std::string_view currency) {
    std::string sign = minor < 0 ? std::string(kMinus) : std::string("+");
    return sign + ledger::formatMoneyWithSymbol(minor < 0 ? -minor : minor, currency);
}

// Turns one budget's progress into a display row. The target id is the category id, else the
// counterparty id, else empty. The state picks the note and tones: Over shows the overspend in
// red, Edge shows a warning, and anything else shows a muted note with a brand-coloured bar. When
// figuresFit is false, the "beyond range" text replaces both the overspend and the spent figure.
BudgetRow budgetRowOf(Lang lang, const ledger::BudgetProgress& p) {
    BudgetRow row;
    row.id = p.target.id;
    row.name = p.targetName;
    row.targetKind = std::string(ledger::budgetTargetTypeName(p.target.targetType));
    row.targetId = p.target.categoryId.value_or(p.target.counterpartyId.value_or(""));
    row.currency = p.target.currency;
    row.colorId = p.color;
    row.capMinor = p.capMinor;
    row.spentMinor = p.spentMinor;
    row.figuresFit = p.figuresFit;
    // A figure beyond the range of amounts is said to be so, never shown as the nearest one.
    const std::string beyond = text(lang, "budgets.amount.beyondRange");
    row.fill = p.pct;
    row.over = p.state == ledger::BudgetState::Over;
    row.edge = p.state == ledger::BudgetState::Edge;
    row.barPct = p.barPct;
    if (row.over) {
        row.note = text(lang, "summary.budgets.over",
                        {{"amount", p.figuresFit ? ledger::formatMoneyWithSymbol(
                                                       p.spentMinor - p.capMinor, row.currency)
                                                 : beyond}});
        row.noteTone = Tone::Negative;
        row.barTone = Tone::Negative;
    } else if (row.edge) {
        row.note = text(lang, "summary.budgets.edge");
        row.noteTone = Tone::Warning;
        row.barTone = Tone::Warning;
    } else {
        row.note = text(lang, "summary.budgets.calm");
        row.noteTone = Tone::Muted;
        row.barTone = Tone::Brand;
    }
    // The spent figure has no symbol and the cap has one, so the text reads like "12 000,00 / 15
    // 000,00 ₽".
    row.amountText = (p.figuresFit ? ledger::formatMoney(p.spentMinor) : beyond) + " / " +
                     ledger::formatMoneyWithSymbol(p.capMinor, row.currency);
    return row;
}

// A category without its own colour takes the default colour of its kind.
std::string categoryColor(const ledger::Category& c) {
    return c.color.value_or(std::string(ledger::defaultCategoryColor(c.kind)));
}

}  // namespace

// These ids are what parseFlowModeId matches against, so changing one breaks round-trips of stored
// or passed mode ids.
std::string_view flowModeId(FlowMode mode) {
    switch (mode) {
        case FlowMode::Month:
            return "month";
        case FlowMode::SixMonths:
            return "6m";
        case FlowMode::Year:
            return "year";
        case FlowMode::AllTime:
            return "all";
    }
    return "6m";
}

// Compares the id against each mode's id in turn; an unknown id gives nothing instead of a
// default.
std::optional<FlowMode> parseFlowModeId(std::string_view id) {
    for (FlowMode m : kFlowModes) {
        if (flowModeId(m) == id) {
            return m;
        }
    }
    return std::nullopt;
}

// The translation key is built from the mode id, so every id needs a matching
// "summary.flow.mode.<id>" entry.
std::string flowModeLabel(Lang lang, FlowMode mode) {
    return text(lang, "summary.flow.mode." + std::string(flowModeId(mode)));
}

std::string_view toneId(Tone tone) {
    switch (tone) {
        case Tone::Neutral:
            return "neutral";
        case Tone::Positive:
            return "positive";
        case Tone::Negative:
            return "negative";
        case Tone::Warning:
            return "warning";
        case Tone::Muted:
            return "muted";
        case Tone::Brand:
            return "brand";
    }
    return "neutral";
}

// Hours 0–4 are night, 5–11 morning, 12–17 day and 18–23 evening; 4:59 still counts as night.
std::string greetingFor(Lang lang, std::int64_t nowMs) {
    int hour = localHourOf(nowMs);
    std::string_view key = hour < 5    ? "summary.greeting.night"
                           : hour < 12 ? "summary.greeting.morning"
                           : hour < 18 ? "summary.greeting.day"
                                       : "summary.greeting.evening";
    return text(lang, key);
}

// From a zero base, only a zero current value has a percentage (0). Growth from nothing gives
// none. Example: 150 against 200 is −50 / 200, which is −25.
std::optional<std::int64_t> changePct(std::int64_t current, std::int64_t previous) {
    if (previous == 0) {
        return current == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
    }
    // A negative base (an expense figure passed signed) still gives the change in size.
    std::int64_t base = previous < 0 ? -previous : previous;
    return roundedPct(current - previous, base);
}

// Zero change gets "±". The value is passed as a magnitude because the sign is supplied
// separately.
std::string changeText(Lang lang, std::optional<std::int64_t> pct, int previousMonth) {
    // The previous month after «к» takes the dative ("к февралю").
    std::string prev = text(lang, "summary.kpi.prev",
                            {{"label", monthName(lang, previousMonth, MonthForm::Dative)}});
    if (!pct) {
        return text(lang, "summary.kpi.changeNone", {{"prev", prev}});
    }
    std::string sign = *pct > 0 ? "+" : *pct < 0 ? std::string(kMinus) : std::string("±");
    return text(lang, "summary.kpi.change",
                {{"sign", sign}, {"value", *pct < 0 ? -*pct : *pct}, {"prev", prev}});
}

namespace {

// Palette colours a person tells apart only with effort share a family.
int colourFamily(std::string_view id) {
    if (id == "olive" || id == "moss" || id == "sage") {
        return 0;
    }
    if (id == "terracotta" || id == "wine" || id == "amber") {
        return 1;
    }
    if (id == "sky" || id == "denim") {
        return 2;
    }
    if (id == "taupe" || id == "neutral") {
        return 3;
    }
    if (id == "mustard") {
        return 4;
    }
    return id == "plum" ? 5 : 6;
}

// A segment whose colour would sit beside one of its own family takes the first colour
// of another family that no segment uses, so that neighbours never blend; the legend
// shows the same colour as its segment.
void separateNeighbourColours(std::vector<DonutSegment>& segments) {
    static constexpr std::string_view kContrastOrder[] = {"denim",      "olive", "mustard", "plum",
                                                          "terracotta", "sky",   "moss",    "amber",
                                                          "wine",       "sage",  "taupe"};
    const std::size_t n = segments.size();
    for (std::size_t i = 1; i < n; ++i) {
        if (segments[i].muted) {
            continue;
        }
        // The last segment also meets the first one around the ring.
        const DonutSegment* first = i + 1 == n && n > 2 ? &segments[0] : nullptr;
        auto clashes = [&](std::string_view colour) {
            const int family = colourFamily(colour);
            return colourFamily(segments[i - 1].colorId) == family ||
                   (first != nullptr && colourFamily(first->colorId) == family);
        };
        if (!clashes(segments[i].colorId)) {
            continue;
        }
        for (std::string_view candidate : kContrastOrder) {
            const bool used =
                std::any_of(segments.begin(), segments.end(),
                            [&](const DonutSegment& s) { return s.colorId == candidate; });
            if (!used && !clashes(candidate)) {
                segments[i].colorId = std::string(candidate);
                break;
            }
        }
    }
}

}  // namespace

// Only categories with a negative net take part, as positive amounts, so categories with net
// income are left out. The sort is by amount descending, ties by name and then id, which keeps the
// order stable. With seven expense categories, five keep their own segment and "other" holds the
// sum of the sixth and seventh.
DonutData buildDonut(Lang lang, const std::vector<CategoryExpense>& sums,
                     std::string_view currency) {
    std::vector<DonutSegment> expenses;
    std::int64_t total = 0;
    for (const auto& s : sums) {
        if (s.netMinor < 0) {
            expenses.push_back({s.categoryId, s.name, s.colorId, false, -s.netMinor, 0, {}});
            total += -s.netMinor;
        }
    }
    std::sort(expenses.begin(), expenses.end(), [](const DonutSegment& a, const DonutSegment& b) {
        if (a.amountMinor != b.amountMinor) {
            return a.amountMinor > b.amountMinor;
        }
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    DonutData d;
    d.totalMinor = total;
    for (std::size_t i = 0; i < expenses.size(); ++i) {
        if (static_cast<int>(i) < kDonutSegments) {
            d.segments.push_back(expenses[i]);
            continue;
        }
        // The "other" segment is created once, at the sixth category; each later category adds to
        // it through back().
        if (static_cast<int>(i) == kDonutSegments) {
            d.segments.push_back(
                {"other", text(lang, "summary.donut.other"), "neutral", true, 0, 0, {}});
        }
        d.segments.back().amountMinor += expenses[i].amountMinor;
    }
    separateNeighbourColours(d.segments);
    for (auto& s : d.segments) {
        // Each share is rounded on its own, so the shares need not add up to exactly 100.
        s.pct = total > 0 ? roundedPct(s.amountMinor, total) : 0;
        s.amountText = ledger::formatMoneyWithSymbol(s.amountMinor, currency);
    }
    d.state = total > 0 ? "data" : "empty";
    // The centre text is filled even when the total is zero.
    d.centerText = compactAmount(lang, total) + " " + ledger::currencySymbol(currency);
    if (total == 0) {
        d.emptyText = text(lang, "summary.donut.empty");
    }
    return d;
}

// Needs a book that requireBook accepts. Every figure below is in the display currency, which is
// chosen by ledger::commonCurrency from the accounts' currency codes and the book's default.
SummaryData computeSummary(const db::Db& db, const std::string& bookId,
                           const SummaryOptions& options) {
    const Lang lang = options.lang;
    const std::int64_t now = options.nowMs;
    const LocalDate today = localDateOf(now);
    SummaryData s;
    s.bookId = bookId;
    s.nowMs = now;

    ledger::Book book = ledger::requireBook(db, bookId);
    std::vector<ledger::Account> accounts = ledger::listAccounts(db, bookId);
    {
        std::vector<std::string> codes;
        for (const auto& a : accounts) {
            codes.push_back(a.currency);
        }
        s.displayCurrency = ledger::commonCurrency(codes, book.defaultCurrency);
    }
    const std::string& currency = s.displayCurrency;

    // Balances.
    auto sums = ledger::sumBalancesByAccount(db, bookId);
    std::map<std::string, std::int64_t> otherBalances;
    for (const auto& a : accounts) {
        std::int64_t balance = ledger::accountBalance(a, sums);
        s.balances.push_back({a.id, a.name, a.currency, a.isArchived(), balance});
        if (!a.isArchived()) {
            ++s.activeAccountCount;
        }
        if (a.currency == currency) {
            s.totalBalanceMinor += balance;
        } else {
            otherBalances[a.currency] += balance;
        }
    }
    for (const auto& [code, minor] : otherBalances) {
        s.otherBalances.push_back(otherCurrencyLine(lang, code, minor));
    }

    // Header.
    s.greeting = greetingFor(lang, now);
    s.subtitle = text(lang, "summary.subtitle", {{"monthYear", monthYearTitle(lang, today)}});

    // Month buckets, and the figures of this month and the one before.
    s.monthBuckets = monthBuckets(db, bookId, lang, today, kMonthBuckets, currency);
    // Both references point into s.monthBuckets, which holds twelve entries and is not changed
    // afterwards, so back() and size() − 2 stay valid.
    const FlowBucket& thisMonth = s.monthBuckets.back();
    const FlowBucket& lastMonth = s.monthBuckets[s.monthBuckets.size() - 2];
    for (const auto& o : thisMonth.otherCurrencies) {
        if (o.income != 0) {
            s.otherMonthIncome.push_back(otherCurrencyLine(lang, o.currency, o.income));
        }
        if (o.expense != 0) {
            // The expense is passed negated so that its line shows a minus.
            s.otherMonthExpense.push_back(otherCurrencyLine(lang, o.currency, -o.expense));
        }
    }
    const std::int64_t income = thisMonth.income;
    const std::int64_t expense = thisMonth.expense;
    // The free amount is negative when expense exceeds income.
    const std::int64_t free = income - expense;
    const std::string monthNominative = monthName(lang, today.month, MonthForm::Nominative);
    const int previousMonth = firstOfMonthShifted(today, -1).month;

    // Hero.
    s.heroTitle = text(lang, "summary.hero.title");
    s.heroMonth = monthNominative;
    s.heroAmountText = wholeWithSymbol(s.totalBalanceMinor, currency);
    s.heroIncomeText = "+" + wholeWithSymbol(income, currency);
    // A zero expense is shown as a bare "0", with no symbol or sign.
    s.heroExpenseText =
        expense == 0 ? std::string("0") : std::string(kMinus) + wholeWithSymbol(expense, currency);
    // Example: income 100 000,00 and expense 73 000,00 leave 27 000,00, which is 27%. Without
    // income the share is 0.
    s.freeSharePct = income > 0 ? roundedPct(free, income) : 0;
    s.freeShareText = signedInteger(s.freeSharePct) + "%";

    // KPI cards.
    {
        KpiCard balance{"balance",
                        text(lang, "summary.kpi.balance"),
                        s.totalBalanceMinor,
                        ledger::formatMoneyWithSymbol(s.totalBalanceMinor, currency),
                        text(lang, "summary.kpi.accounts", {{"count", s.activeAccountCount}}),
                        std::nullopt,
                        Tone::Neutral};
        // Income is toned positive for zero or any growth and negative for a drop. The expense
        // card stays neutral whatever its change.
        auto incomeChange = changePct(income, lastMonth.income);
        KpiCard incomeCard{"income",
                           text(lang, "summary.kpi.income", {{"month", monthNominative}}),
                           income,
                           ledger::formatMoneyWithSymbol(income, currency),
                           changeText(lang, incomeChange, previousMonth),
                           incomeChange,
                           !incomeChange        ? Tone::Neutral
                           : *incomeChange >= 0 ? Tone::Positive
                                                : Tone::Negative};
        auto expenseChange = changePct(expense, lastMonth.expense);
        KpiCard expenseCard{"expense",
                            text(lang, "summary.kpi.expense", {{"month", monthNominative}}),
                            expense,
                            ledger::formatMoneyWithSymbol(expense, currency),
                            changeText(lang, expenseChange, previousMonth),
                            expenseChange,
                            Tone::Neutral};
        KpiCard freeCard{"free",
                         text(lang, "summary.kpi.free"),
                         free,
                         ledger::formatMoneyWithSymbol(free, currency),
                         income > 0 ? text(lang, "summary.kpi.freeHint",
                                           {{"pct", signedInteger(roundedPct(free, income))}})
                                    : text(lang, "summary.kpi.freeHintNone"),
                         std::nullopt,
                         Tone::Neutral};
        s.kpis = {balance, incomeCard, expenseCard, freeCard};
    }

    // This month's category and counterparty sums.
    const ledger::TimeRange month{localMidnight({today.year, today.month, 1}),
                                  localMidnight(firstOfMonthShifted(today, 1))};
    // The sums are kept in full so the budgets below can reuse them; only display-currency rows go
    // to categorySums.
    const auto monthByCategory = ledger::sumByCategoryAndCurrency(db, bookId, month);
    for (const auto& c : monthByCategory) {
        if (c.currency == currency) {
            s.categorySums.push_back({c.categoryId, c.count, c.sumMinor});
        }
    }
    // Sorted by id to give a stable order.
    std::sort(s.categorySums.begin(), s.categorySums.end(),
              [](const auto& a, const auto& b) { return a.categoryId < b.categoryId; });
    const auto monthByCounterparty = ledger::sumByCounterpartyAndCurrency(db, bookId, month);
    for (const auto& c : monthByCounterparty) {
        if (c.currency == currency) {
            s.counterpartySums.push_back({c.counterpartyId, c.positiveMinor, c.negativeMinor});
        }
    }
    std::sort(s.counterpartySums.begin(), s.counterpartySums.end(),
              [](const auto& a, const auto& b) { return a.counterpartyId < b.counterpartyId; });

    // Cash flow.
    s.flowMode = options.flowMode;
    s.flowBuckets =
        flowBucketsFor(db, bookId, lang, today, currency, options.flowMode, s.monthBuckets);
    // Only day buckets fill transfer figures, so the transfer totals and texts appear only when a
    // bucket reports transfers.
    for (const auto& b : s.flowBuckets) {
        s.flowNetMinor += b.net();
        s.flowShowsTransfers = s.flowShowsTransfers || b.hasTransfers();
        s.flowTransferInMinor += b.transferIn;
        s.flowTransferOutMinor += b.transferOut;
    }
    if (s.flowShowsTransfers) {
        s.flowTransferInText = "+" + ledger::formatMoneyWithSymbol(s.flowTransferInMinor, currency);
        s.flowTransferOutText =
            std::string(kMinus) + ledger::formatMoneyWithSymbol(s.flowTransferOutMinor, currency);
        s.flowTransferNetText =
            signedMoney(s.flowTransferInMinor - s.flowTransferOutMinor, currency);
    }
    s.flowHeadline = signedMoney(s.flowNetMinor, currency);
    s.flowLegend = {text(lang, "summary.flow.income"), text(lang, "summary.flow.expense"),
                    text(lang, "summary.flow.net")};
    if (s.flowShowsTransfers) {
        s.flowLegend.push_back(text(lang, "summary.flow.transfers"));
    }

    // Names of categories and counterparties for the donut and the recent list.
    const std::vector<ledger::Category> categoryList = ledger::listCategories(db, bookId);
    const std::vector<ledger::Counterparty> counterpartyList =
        ledger::listCounterparties(db, bookId);
    std::unordered_map<std::string, ledger::Category> categories;
    for (const auto& c : categoryList) {
        categories.emplace(c.id, c);
    }
    std::unordered_map<std::string, std::string> counterparties;
    for (const auto& c : counterpartyList) {
        counterparties.emplace(c.id, c.name);
    }

    // Donut.
    {
        // Other currencies count only spending, their negative sums, per code. A category id
        // missing from the map is shown as uncategorized in neutral. Positive sums are passed on,
        // and buildDonut drops them.
        PeriodRange range = summaryDonutRange(options.donutPeriod, now);
        std::vector<CategoryExpense> expenses;
        std::map<std::string, std::int64_t> otherSpent;
        for (const auto& c :
             ledger::sumByCategoryAndCurrency(db, bookId, {range.fromAt, range.toAt})) {
            if (c.currency != currency) {
                if (c.sumMinor < 0) {
                    otherSpent[c.currency] += -c.sumMinor;
                }
                continue;
            }
            auto it = categories.find(c.categoryId);
            if (it == categories.end()) {
                expenses.push_back({c.categoryId, text(lang, "summary.donut.uncategorized"),
                                    "neutral", c.sumMinor});
            } else {
                expenses.push_back(
                    {c.categoryId, it->second.name, categoryColor(it->second), c.sumMinor});
            }
        }
        s.donut = buildDonut(lang, expenses, currency);
        s.donut.range = range;
        s.donut.subLabel = donutSubLabel(lang, options.donutPeriod, now);
        for (const auto& [code, minor] : otherSpent) {
            s.donut.otherCurrencies.push_back(otherCurrencyLine(lang, code, minor));
        }
    }

    // Latest operations.
    for (const auto& tx : ledger::recentTransactions(db, bookId, kLatestCount)) {
        RecentOperation r;
        r.id = tx.id;
        r.occurredAt = tx.occurredAt;
        r.kind = tx.kind;
        r.currency = tx.currency;
        r.amountMinor = tx.amountMinor;
        // Only a strictly positive amount counts as positive.
        r.positive = tx.amountMinor > 0;
        const ledger::Category* category = nullptr;
        if (tx.categoryId) {
            auto it = categories.find(*tx.categoryId);
            if (it != categories.end()) {
                category = &it->second;
            }
        }
        const std::string* counterparty = nullptr;
        if (tx.counterpartyId) {
            auto it = counterparties.find(*tx.counterpartyId);
            if (it != counterparties.end()) {
                counterparty = &it->second;
            }
        }
        std::string description = tx.description.value_or("");
        if (counterparty) {
            r.title = *counterparty;
        } else if (category) {
            r.title = category->name;
        } else if (!description.empty()) {
            r.title = description;
        } else {
            r.title = "—";
        }
        if (counterparty && category) {
            r.subtitle = category->name;
        } else if (r.title != description) {
            r.subtitle = description;
        }
        if (category) {
            // The icon the categories screen shows for it (a guess from the name when
            // none is stored), never a generic one.
            r.categoryIcon = ledger::resolveCategoryStyle(*category, categoryList).icon;
            r.categoryColor = categoryColor(*category);
        }
        r.dateText = dayShortMonthLabel(lang, localDateOf(tx.occurredAt));
        r.amountText = signedMoney(tx.amountMinor, tx.currency);
        s.latest.push_back(std::move(r));
    }
    // Transfers are skipped without counting. The check kept++ == 5 stops at the sixth kept
    // operation, so at most five appear. Operations go under a new day header only when it differs
    // from the previous one, so only adjacent operations of the same day share a group.
    int kept = 0;
    for (const auto& r : s.latest) {
        if (r.kind == "transfer") {
            continue;
        }
        if (kept++ == kRecentCount) {
            break;
        }
        std::string header = weekdayDayMonthLabel(lang, localDateOf(r.occurredAt));
        if (s.recent.empty() || s.recent.back().header != header) {
            s.recent.push_back({header, {}});
        }
        s.recent.back().operations.push_back(r);
    }
    if (s.recent.empty()) {
        s.recentEmptyText = text(lang, "summary.recent.empty");
    }

    // Budgets, each on the month's spending in its own currency.
    {
        // Each budget's progress is computed against this month's category and counterparty sums
        // from above.
        std::vector<ledger::BudgetTarget> targets;
        for (const auto& b : ledger::listBudgets(db, bookId)) {
            targets.push_back(ledger::budgetTarget(b));
        }
        for (const auto& p : ledger::computeBudgetProgress(
                 targets, categoryList, counterpartyList,
                 ledger::budgetSpending(monthByCategory, monthByCounterparty))) {
            s.budgets.push_back(budgetRowOf(lang, p));
        }
    }
    if (s.budgets.empty()) {
        s.budgetsEmptyText = text(lang, "summary.budgets.empty");
    }
    return s;
}

}  // namespace zorvik::insights
