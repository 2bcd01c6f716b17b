// The management reports and documents: profit and loss, cash flow, counterparties, the
// reconciliation act and the operations register. Figures of different currencies are
// never added: each currency gets a section of its own.
#include <algorithm>
#include <array>
#include <set>

#include "insights/local_calendar.h"
#include "insights/report_support.h"
#include "ledger/account.h"
#include "ledger/planned_payment.h"
#include "ledger/transaction_query.h"

namespace zorvik::insights::reports {
namespace {

// Caps the month or quarter loop in bucketsOf, so a very long request period yields at most this
// many columns instead of an unbounded number.
constexpr int kMaxBuckets = 1000;

// One report column. `key` names the column in every row, and [start, end) is the time span summed
// into it.
struct Bucket {
    std::string key;
    std::string header;
    std::int64_t start = 0;  // inclusive, clipped to the period
    std::int64_t end = 0;    // exclusive, clipped to the period
};

// The period cut by months, quarters or not at all, on the local calendar.
std::vector<Bucket> bucketsOf(const Context& c, std::string grouping) {
    // The request's toAt is treated as an inclusive last millisecond, so one is added to get an
    // exclusive end. The counterparties query uses `<= toAt` on the same value.
    const std::int64_t from = c.request.fromAt;
    const std::int64_t to = c.request.toAt + 1;
    std::vector<Bucket> out;
    // Any grouping other than month or quarter, "total" included, gives a single bucket spanning
    // the whole period.
    if (grouping != "month" && grouping != "quarter") {
        out.push_back(Bucket{"p0", "Итог", from, to});
        return out;
    }
    static constexpr std::array<const char*, 12> months = {
        "Янв", "Фев", "Мар", "Апр", "Май", "Июн", "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"};
    static constexpr std::array<const char*, 4> roman = {"I", "II", "III", "IV"};
    const int step = grouping == "month" ? 1 : 3;
    LocalDate first = localDateOf(from);
    first.day = 1;
    if (step == 3) {
        // Moves back to the first month of the quarter. Example: May (5) gives (5 − 1) / 3 * 3 + 1
        // = 4, which is April.
        first.month = (first.month - 1) / 3 * 3 + 1;
    }
    for (int i = 0; i < kMaxBuckets; ++i) {
        // Bucket i starts i * step months after the aligned first month. The loop stops once a
        // start reaches the exclusive end.
        const LocalDate start = firstOfMonthShifted(first, i * step);
        const std::int64_t startAt = localMidnight(start);
        if (startAt >= to) {
            break;
        }
        const std::int64_t endAt = localMidnight(firstOfMonthShifted(start, step));
        Bucket b;
        b.key = (step == 1 ? "m" : "q") + std::to_string(i);
        b.header =
            step == 1
                ? std::string(months[start.month - 1]) + " " + std::to_string(start.year)
                : std::string(roman[(start.month - 1) / 3]) + " " + std::to_string(start.year);
        // The first and last buckets are clipped to the period. Example: 15 Feb to 10 Apr by
        // months gives buckets for 15 Feb–1 Mar, Mar, and 1 Apr up to the end of 10 Apr, keyed m0,
        // m1 and m2.
        b.start = std::max(startAt, from);
        b.end = std::min(endAt, to);
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<ReportColumn> bucketColumns(const std::vector<Bucket>& buckets) {
    // Column layout: a label column first, then one money column per bucket keyed by the bucket
    // key, then a "total" column.
    std::vector<ReportColumn> cols = {textColumn("label", "Статья", 32)};
    for (const auto& b : buckets) {
        cols.push_back(moneyColumn(b.key, b.header, 14));
    }
    cols.push_back(moneyColumn("total", "Итог", 14));
    return cols;
}

// The currencies of the report, the book's own first.
std::vector<std::string> orderedCurrencies(const Context& c, std::set<std::string> found) {
    // `found` is taken by value, so erasing from it does not touch the caller's set.
    std::vector<std::string> out;
    // The book's default currency goes first when present. It is also added when nothing was
    // found, so a report without data still has one section. The remaining currencies follow in
    // the set's sorted order.
    if (found.erase(c.book.defaultCurrency) > 0 || found.empty()) {
        out.push_back(c.book.defaultCurrency);
    }
    out.insert(out.end(), found.begin(), found.end());
    return out;
}

std::string sectionTitle(const std::string& title, const std::string& currency,
                         std::size_t currencies) {
    // A currency suffix is added only when the report has more than one section to tell apart.
    return currencies > 1 ? title + " · " + currency : title;
}

// ---- income and expense lines by top-level category

struct Line {
    // An empty id is also the map key shared by all uncategorised operations of a side.
    std::string id;  // the top-level category, or empty for "Без категории"
    std::string label;
    std::int64_t sortOrder = 0;
};

// The line of an operation: its category's top-level ancestor when that one is of the
// operation's side, else the side's "Без категории".
Line lineOf(const Context& c, const std::optional<std::string>& categoryId, bool income) {
    const ledger::Category* top = nullptr;
    if (categoryId) {
        auto it = c.categories.find(*categoryId);
        // Walks up at most 17 categories (steps 0–16). If a parent id is missing from the book's
        // categories, the last category found is kept as `top`.
        for (int step = 0; it != c.categories.end() && step <= 16; ++step) {
            top = &it->second;
            if (!top->parentId) {
                break;
            }
            it = c.categories.find(*top->parentId);
        }
    }
    const auto side = income ? ledger::CategoryKind::Income : ledger::CategoryKind::Expense;
    // A category whose top ancestor belongs to the other side does not count. Example: an income
    // operation filed under an expense tree lands in income's "Без категории".
    if (top != nullptr && top->kind == side) {
        return Line{top->id, top->name, top->sortOrder};
    }
    return Line{"", "Без категории", 0};
}

// Sums by line and bucket for one side and one currency.
struct SideFigures {
    std::map<std::string, Line> lines;
    std::map<std::string, std::vector<std::int64_t>> byLine;  // line id → per bucket
    std::vector<std::int64_t> totals;                         // per bucket
};

struct Flows {
    SideFigures income;
    SideFigures expense;
};

// Income and expense of completed operations per currency, line and bucket, summed in SQL
// one bucket at a time (the book's operations are never loaded).
std::map<std::string, Flows> flowsOf(const Context& c, const std::vector<Bucket>& buckets) {
    std::map<std::string, Flows> out;
    const std::size_t n = buckets.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Income and non-negative adjustments count as the income side; expenses and negative
        // adjustments count as the expense side. Sums are of absolute amounts, so both sides are
        // non-negative. Transfers are excluded.
        const auto rows = c.db.all(
            "SELECT category_id, currency, "
            "CASE WHEN kind = 'income' OR (kind = 'adjustment' AND amount_minor >= 0) "
            "THEN 1 ELSE 0 END AS side, "
            "SUM(CASE WHEN amount_minor < 0 THEN -amount_minor ELSE amount_minor END) "
            "FROM \"transaction\" WHERE book_id = ? AND status = 'completed' "
            "AND deleted_at IS NULL AND kind IN ('income', 'expense', 'adjustment') "
            "AND occurred_at >= ? AND occurred_at < ? GROUP BY 1, 2, 3",
            {c.book.id, buckets[i].start, buckets[i].end});
        for (const auto& r : rows.rows) {
            const std::optional<std::string> categoryId =
                host::isNull(r[0]) ? std::nullopt : std::optional<std::string>(host::asText(r[0]));
            const bool income = host::asInt(r[2]) == 1;
            const std::int64_t sum = host::asInt(r[3]);
            Flows& flows = out[host::asText(r[1])];
            SideFigures& side = income ? flows.income : flows.expense;
            // Several categories can share one top-level line, so their sums are added into the
            // same cell rather than assigned.
            const Line line = lineOf(c, categoryId, income);
            side.lines.emplace(line.id, line);
            auto& values = side.byLine[line.id];
            // Each vector grows to the bucket count when first touched, so a line seen only in a
            // later bucket still has zeros in the earlier ones.
            values.resize(n, 0);
            values[i] += sum;
            side.totals.resize(n, 0);
            side.totals[i] += sum;
        }
    }
    // A currency with rows on one side only still gets zero totals of full length on the other
    // side.
    for (auto& [currency, flows] : out) {
        flows.income.totals.resize(n, 0);
        flows.expense.totals.resize(n, 0);
    }
    return out;
}

std::int64_t sumOf(const std::vector<std::int64_t>& values) {
    std::int64_t s = 0;
    for (auto v : values) {
        s += v;
    }
    return s;
}

ReportRecord captionRow(const std::string& label) {
    return {{"label", label}};
}

ReportRecord figureRow(const std::string& label, const std::vector<Bucket>& buckets,
                       const std::vector<std::int64_t>& values, std::int64_t total) {
    ReportRecord row{{"label", label}};
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        // A missing value is shown as zero, so shorter vectors still fill every bucket column.
        row[buckets[i].key] = money(i < values.size() ? values[i] : 0);
    }
    row["total"] = money(total);
    return row;
}

// The side's lines in report order: by sort order, then name; "Без категории" last.
void appendLines(std::vector<ReportRecord>& rows, const SideFigures& side,
                 const std::vector<Bucket>& buckets) {
    // Pointers into `side.lines` stay valid because that map is not changed while they are used.
    std::vector<const Line*> lines;
    for (const auto& [id, line] : side.lines) {
        lines.push_back(&line);
    }
    std::sort(lines.begin(), lines.end(), [](const Line* a, const Line* b) {
        // An uncategorised line always sorts after categorised ones. Otherwise lines are ordered
        // by sortOrder, then by label.
        if (a->id.empty() != b->id.empty()) {
            return b->id.empty();
        }
        return std::tie(a->sortOrder, a->label) < std::tie(b->sortOrder, b->label);
    });
    for (const Line* line : lines) {
        // `at` finds an entry because flowsOf inserts each line id into `lines` and `byLine`
        // together.
        const auto& values = side.byLine.at(line->id);
        rows.push_back(figureRow(line->label, buckets, values, sumOf(values)));
    }
}

ReportDecimal marginOf(std::int64_t profit, std::int64_t income) {
    // profit / income × 100 with two decimals, rounded half away from zero.
    const __int128 scaled = static_cast<__int128>(profit) * 10'000;
    // Integer division truncates toward zero, so half the divisor is added with the quotient's
    // sign to round away from zero. Examples: profit 1 on income 20000 gives (10000 + 10000) /
    // 20000 = 1, which is 0.01 %. Profit −1 gives (−10000 − 10000) / 20000 = −1, which is −0.01 %.
    const __int128 half = (scaled >= 0) == (income > 0) ? income / 2 : -(income / 2);
    return ReportDecimal{static_cast<std::int64_t>((scaled + half) / income), 2};
}

std::string groupingOf(const Context& c) {
    // An absent groupBy means monthly columns. Any other text than the three accepted values
    // raises a parameter error before anything is queried.
    const auto g = c.request.params.groupBy.value_or("month");
    if (g != "month" && g != "quarter" && g != "total") {
        throw ReportParameterError("Группировка должна быть month, quarter или total, получено: " +
                                   g);
    }
    return g;
}

}  // namespace

BusinessReport buildProfitAndLoss(const Context& c) {
    const auto buckets = bucketsOf(c, groupingOf(c));
    BusinessReport report;
    report.meta.fromAt = c.request.fromAt;
    report.meta.toAt = c.request.toAt;
    report.meta.title =
        "Прибыли и убытки · " + bookDisplayName(c.info) + " · " + periodYears(report.meta);
    auto flows = flowsOf(c, buckets);
    std::set<std::string> found;
    for (const auto& [currency, f] : flows) {
        found.insert(currency);
    }
    const auto currencies = orderedCurrencies(c, found);
    for (const auto& currency : currencies) {
        // operator[] creates empty flows for a currency without data, such as a default currency
        // added only by orderedCurrencies. The resizes give such flows zero totals.
        Flows& f = flows[currency];
        f.income.totals.resize(buckets.size(), 0);
        f.expense.totals.resize(buckets.size(), 0);
        ReportSection s;
        s.title = sectionTitle("Прибыли и убытки", currency, currencies.size());
        s.columns = bucketColumns(buckets);
        s.rows.push_back(captionRow("ДОХОДЫ"));
        appendLines(s.rows, f.income, buckets);
        const std::int64_t income = sumOf(f.income.totals);
        const std::int64_t expense = sumOf(f.expense.totals);
        s.rows.push_back(figureRow("Итого доходы", buckets, f.income.totals, income));
        s.rows.push_back(captionRow("РАСХОДЫ"));
        appendLines(s.rows, f.expense, buckets);
        s.rows.push_back(figureRow("Итого расходы", buckets, f.expense.totals, expense));
        std::vector<std::int64_t> profit(buckets.size());
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            profit[i] = f.income.totals[i] - f.expense.totals[i];
        }
        s.rows.push_back(figureRow("Валовая прибыль", buckets, profit, income - expense));
        ReportRecord margin{{"label", std::string("Маржа, %")}};
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            // A bucket without income leaves its margin cell unset instead of dividing by zero.
            if (f.income.totals[i] != 0) {
                margin[buckets[i].key] = marginOf(profit[i], f.income.totals[i]);
            }
        }
        if (income != 0) {
            margin["total"] = marginOf(income - expense, income);
        }
        s.rows.push_back(std::move(margin));
        if (currencies.size() > 1) {
            s.note = "Суммы в " + currency + "; валюты не складываются между собой.";
        }
        report.sections.push_back(std::move(s));
    }
    return report;
}

BusinessReport buildCashFlow(const Context& c) {
    std::string grouping = groupingOf(c);
    // Cash flow has no quarter layout: a quarter request falls back to a single total column.
    if (grouping == "quarter") {
        grouping = "total";
    }
    const auto buckets = bucketsOf(c, grouping);
    const std::size_t n = buckets.size();
    BusinessReport report;
    report.meta.fromAt = c.request.fromAt;
    report.meta.toAt = c.request.toAt;
    report.meta.title =
        "Движение денежных средств · " + bookDisplayName(c.info) + " · " + periodYears(report.meta);

    const auto accounts = ledger::listAccounts(c.db, c.book.id);
    // Each account's balance before the period and its movement in each bucket.
    std::map<std::string, std::int64_t> opening;
    for (const auto& a : accounts) {
        // The balance before the period starts from the account's initial balance. Every completed
        // operation dated before fromAt is then added, whatever its kind, transfers included.
        opening[a.id] = a.initialBalanceMinor;
    }
    for (const auto& r :
         c.db.all("SELECT account_id, SUM(amount_minor) FROM \"transaction\" "
                  "WHERE book_id = ? AND status = 'completed' AND deleted_at IS NULL "
                  "AND occurred_at < ? GROUP BY account_id",
                  {c.book.id, c.request.fromAt})
             .rows) {
        opening[host::asText(r[0])] += host::asInt(r[1]);
    }
    std::map<std::string, std::vector<std::int64_t>> moves;
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& r : c.db.all("SELECT account_id, SUM(amount_minor) FROM \"transaction\" "
                                      "WHERE book_id = ? AND status = 'completed' "
                                      "AND deleted_at IS NULL AND occurred_at >= ? "
                                      "AND occurred_at < ? GROUP BY account_id",
                                      {c.book.id, buckets[i].start, buckets[i].end})
                                 .rows) {
            // Each account's movement vector is sized to the bucket count, so buckets without
            // operations read as zero.
            auto& v = moves[host::asText(r[0])];
            v.resize(n, 0);
            v[i] += host::asInt(r[1]);
        }
    }
    auto flows = flowsOf(c, buckets);
    std::set<std::string> found;
    // Account currencies are collected as well, so a currency held only in an account still gets a
    // section with its balances.
    for (const auto& a : accounts) {
        found.insert(a.currency);
    }
    for (const auto& [currency, f] : flows) {
        found.insert(currency);
    }
    const auto currencies = orderedCurrencies(c, found);
    for (const auto& currency : currencies) {
        Flows& f = flows[currency];
        f.income.totals.resize(n, 0);
        f.expense.totals.resize(n, 0);
        ReportSection s;
        s.title = sectionTitle("Движение денежных средств", currency, currencies.size());
        s.columns = bucketColumns(buckets);
        std::vector<std::vector<std::int64_t>> starts;
        std::vector<std::vector<std::int64_t>> ends;
        std::vector<const ledger::Account*> shown;
        for (const auto& a : accounts) {
            if (a.currency != currency) {
                continue;
            }
            std::vector<std::int64_t> start(n), end(n);
            std::int64_t balance = opening[a.id];
            const auto mv = moves.count(a.id) ? moves[a.id] : std::vector<std::int64_t>(n, 0);
            // The balance carries over from bucket to bucket. Example: opening 100 with moves 20
            // and −50 gives starts 100, 120 and ends 120, 70.
            for (std::size_t i = 0; i < n; ++i) {
                start[i] = balance;
                balance += i < mv.size() ? mv[i] : 0;
                end[i] = balance;
            }
            starts.push_back(std::move(start));
            ends.push_back(std::move(end));
            shown.push_back(&a);
        }
        auto sumAcross = [&](const std::vector<std::vector<std::int64_t>>& rows) {
            std::vector<std::int64_t> total(n, 0);
            for (const auto& r : rows) {
                for (std::size_t i = 0; i < n; ++i) {
                    total[i] += r[i];
                }
            }
            return total;
        };
        s.rows.push_back(
            captionRow("СОСТОЯНИЕ НА НАЧАЛО ПЕРИОДА (" + localDateText(c.request.fromAt) + ")"));
        for (std::size_t k = 0; k < shown.size(); ++k) {
            // The total column shows the balance at the start of the first bucket for opening
            // rows, and at the end of the last bucket for closing rows.
            s.rows.push_back(figureRow(shown[k]->name, buckets, starts[k], starts[k].front()));
        }
        const auto startTotal = sumAcross(starts);
        s.rows.push_back(figureRow("Итого на начало", buckets, startTotal, startTotal.front()));
        const std::int64_t income = sumOf(f.income.totals);
        const std::int64_t expense = sumOf(f.expense.totals);
        s.rows.push_back(captionRow("ПОСТУПЛЕНИЯ"));
        appendLines(s.rows, f.income, buckets);
        s.rows.push_back(figureRow("Итого поступлений", buckets, f.income.totals, income));
        s.rows.push_back(captionRow("ВЫПЛАТЫ"));
        appendLines(s.rows, f.expense, buckets);
        s.rows.push_back(figureRow("Итого выплат", buckets, f.expense.totals, expense));
        // The net flow comes from the income and expense lines, which leave transfers out. The
        // balance rows come from all completed operations per account.
        std::vector<std::int64_t> net(n);
        for (std::size_t i = 0; i < n; ++i) {
            net[i] = f.income.totals[i] - f.expense.totals[i];
        }
        s.rows.push_back(figureRow("Чистый денежный поток", buckets, net, income - expense));
        s.rows.push_back(
            captionRow("СОСТОЯНИЕ НА КОНЕЦ ПЕРИОДА (" + localDateText(c.request.toAt) + ")"));
        for (std::size_t k = 0; k < shown.size(); ++k) {
            s.rows.push_back(figureRow(shown[k]->name, buckets, ends[k], ends[k].back()));
        }
        const auto endTotal = sumAcross(ends);
        s.rows.push_back(figureRow("Итого на конец", buckets, endTotal, endTotal.back()));
        report.sections.push_back(std::move(s));
    }
    return report;
}

namespace {

std::string counterpartyKindLabel(const std::string& kind) {
    if (kind == "client")
        return "Клиент";
    if (kind == "supplier")
        return "Поставщик";
    if (kind == "employee")
        return "Сотрудник";
    if (kind == "bank")
        return "Банк";
    if (kind == "tax")
        return "Налоговый";
    return "Прочее";
}

std::string innKppText(const ledger::Counterparty& cp) {
    const std::string inn = cp.inn.value_or("");
    const std::string kpp = cp.kpp.value_or("");
    if (!inn.empty() && !kpp.empty())
        return inn + " / " + kpp;
    if (!inn.empty())
        return inn;
    if (!kpp.empty())
        return "— / " + kpp;
    return "—";
}

}  // namespace

BusinessReport buildCounterpartiesReport(const Context& c) {
    BusinessReport report;
    report.meta.fromAt = c.request.fromAt;
    report.meta.toAt = c.request.toAt;
    report.meta.title =
        "Контрагенты · " + bookDisplayName(c.info) + " · " + periodYears(report.meta);

    struct Figures {
        std::int64_t income = 0, expense = 0, receivables = 0, payables = 0;
    };
    // currency → counterparty → figures
    std::map<std::string, std::map<std::string, Figures>> byCurrency;
    for (const auto& r : c.db.all("SELECT counterparty_id, currency, "
                                  "SUM(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END), "
                                  "SUM(CASE WHEN amount_minor < 0 THEN -amount_minor ELSE 0 END) "
                                  "FROM \"transaction\" WHERE book_id = ? AND status = 'completed' "
                                  "AND deleted_at IS NULL AND counterparty_id IS NOT NULL "
                                  "AND occurred_at >= ? AND occurred_at <= ? GROUP BY 1, 2",
                                  {c.book.id, c.request.fromAt, c.request.toAt})
                             .rows) {
        // Positive amounts count as income and negative ones as expense, both as absolute values,
        // within fromAt to toAt inclusive.
        auto& f = byCurrency[host::asText(r[1])][host::asText(r[0])];
        f.income += host::asInt(r[2]);
        f.expense += host::asInt(r[3]);
    }
    for (const auto& p : ledger::listPlanProgress(c.db, c.book.id)) {
        // Plan amounts are taken regardless of the report period. Only plans tied to a
        // counterparty with something still remaining count. An income plan adds to receivables;
        // any other kind adds to payables.
        if (!p.plan.counterpartyId || p.remainingMinor <= 0) {
            continue;
        }
        auto& f = byCurrency[p.plan.currency][*p.plan.counterpartyId];
        (p.plan.kind == "income" ? f.receivables : f.payables) += p.remainingMinor;
    }
    // The latest completed operation per counterparty over all time and all currencies, not
    // limited to the period.
    std::map<std::string, std::int64_t> lastAt;
    for (const auto& r :
         c.db.all("SELECT counterparty_id, MAX(occurred_at) FROM \"transaction\" "
                  "WHERE book_id = ? AND status = 'completed' AND deleted_at IS NULL "
                  "AND counterparty_id IS NOT NULL GROUP BY 1",
                  {c.book.id})
             .rows) {
        lastAt[host::asText(r[0])] = host::asInt(r[1]);
    }

    std::set<std::string> found;
    for (const auto& [currency, m] : byCurrency) {
        found.insert(currency);
    }
    const auto currencies = orderedCurrencies(c, found);
    for (const auto& currency : currencies) {
        ReportSection s;
        s.title = sectionTitle("Контрагенты", currency, currencies.size());
        s.columns = {textColumn("name", "Контрагент", 32),
                     textColumn("type", "Тип", 14),
                     textColumn("inn", "ИНН / КПП", 18),
                     moneyColumn("income", "Доход за период", 16),
                     moneyColumn("expense", "Расход за период", 16),
                     moneyColumn("receivables", "Открытая дебиторка", 18),
                     moneyColumn("payables", "Открытая кредиторка", 18),
                     moneyColumn("balance", "Сальдо", 16),
                     textColumn("lastAt", "Последняя операция", 14)};
        struct Row {
            const ledger::Counterparty* cp;
            Figures f;
            std::int64_t balance;
        };
        std::vector<Row> rows;
        for (const auto& [id, f] : byCurrency[currency]) {
            auto it = c.counterparties.find(id);
            // Figures whose counterparty id is not among the book's counterparties are dropped
            // from both the rows and the totals.
            if (it == c.counterparties.end()) {
                continue;
            }
            // Example: income 100, expense 30, receivables 50 and payables 20 give a balance of
            // 100 − 30 + 50 − 20 = 100.
            rows.push_back(Row{&it->second, f, f.income - f.expense + f.receivables - f.payables});
        }
        // Larger balances in absolute value come first, whatever their sign. Equal magnitudes are
        // ordered by name.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            const auto ma = a.balance < 0 ? -a.balance : a.balance;
            const auto mb = b.balance < 0 ? -b.balance : b.balance;
            return ma != mb ? ma > mb : a.cp->name < b.cp->name;
        });
        Figures total;
        std::int64_t balanceTotal = 0;
        for (const auto& r : rows) {
            auto last = lastAt.find(r.cp->id);
            s.rows.push_back({{"name", r.cp->name},
                              {"type", counterpartyKindLabel(r.cp->kind)},
                              {"inn", innKppText(*r.cp)},
                              {"income", money(r.f.income)},
                              {"expense", money(r.f.expense)},
                              {"receivables", money(r.f.receivables)},
                              {"payables", money(r.f.payables)},
                              {"balance", money(r.balance)},
                              {"lastAt", last == lastAt.end() ? std::string("—")
                                                              : localDateText(last->second)}});
            total.income += r.f.income;
            total.expense += r.f.expense;
            total.receivables += r.f.receivables;
            total.payables += r.f.payables;
            balanceTotal += r.balance;
        }
        s.totals = ReportRecord{{"income", money(total.income)},
                                {"expense", money(total.expense)},
                                {"receivables", money(total.receivables)},
                                {"payables", money(total.payables)},
                                {"balance", money(balanceTotal)}};
        report.sections.push_back(std::move(s));
    }
    return report;
}

BusinessReport buildReconciliationAct(const Context& c) {
    // Requires the request to carry a counterparty id; it is dereferenced without a check.
    const std::string& id = *c.request.params.counterpartyId;
    auto it = c.counterparties.find(id);
    if (it == c.counterparties.end()) {
        throw ReportParameterError("buildCounterpartiesReport: контрагент " + id +
                                   " не найден в книге " + c.book.id + ".");
    }
    const ledger::Counterparty& cp = it->second;
    BusinessReport report;
    report.meta.fromAt = c.request.fromAt;
    report.meta.toAt = c.request.toAt;
    report.meta.title = "АКТ СВЕРКИ взаимных расчётов между " + bookDisplayName(c.info) + " и " +
                        cp.name + " за период с " + localDateText(c.request.fromAt) + " по " +
                        localDateText(c.request.toAt);

    // The opening balance per currency is the signed sum of this counterparty's completed
    // operations dated before the period.
    std::map<std::string, std::int64_t> opening;
    for (const auto& r :
         c.db.all("SELECT currency, SUM(amount_minor) FROM \"transaction\" "
                  "WHERE book_id = ? AND counterparty_id = ? AND status = 'completed' "
                  "AND deleted_at IS NULL AND occurred_at < ? GROUP BY 1",
                  {c.book.id, id, c.request.fromAt})
             .rows) {
        opening[host::asText(r[0])] = host::asInt(r[1]);
    }
    const auto ops = completedOperations(c, c.request.fromAt, c.request.toAt, std::nullopt, id);
    std::set<std::string> found;
    for (const auto& [currency, b] : opening) {
        found.insert(currency);
    }
    for (const auto& t : ops) {
        found.insert(t.currency);
    }
    const auto currencies = orderedCurrencies(c, found);
    const std::string us = bookDisplayName(c.info);
    for (const auto& currency : currencies) {
        ReportSection s;
        s.title = sectionTitle("Акт сверки", currency, currencies.size());
        // Our side and the counterparty's: our debit is their credit and back.
        s.columns = {textColumn("date", "Дата", 14),
                     textColumn("document", "Документ", 40),
                     moneyColumn("debit", "Дебет · " + us, 16),
                     moneyColumn("credit", "Кредит · " + us, 16),
                     moneyColumn("theirDebit", "Дебет · " + cp.name, 16),
                     moneyColumn("theirCredit", "Кредит · " + cp.name, 16)};
        s.signatureBlock = true;
        auto row = [](std::string date, std::string document, std::int64_t debit,
                      std::int64_t credit) {
            // The counterparty's columns mirror ours: our debit fills their credit and our credit
            // fills their debit.
            return ReportRecord{{"date", std::move(date)},     {"document", std::move(document)},
                                {"debit", money(debit)},       {"credit", money(credit)},
                                {"theirDebit", money(credit)}, {"theirCredit", money(debit)}};
        };
        // A balance on the debit side when positive, on the credit side when negative.
        auto balanceRow = [&](std::string date, std::string label, std::int64_t balance) {
            return row(std::move(date), std::move(label), balance > 0 ? balance : 0,
                       balance < 0 ? -balance : 0);
        };
        const std::int64_t b = opening[currency];
        s.rows.push_back(balanceRow(localDateText(c.request.fromAt), "Сальдо на начало", b));
        std::int64_t debit = 0;
        std::int64_t credit = 0;
        for (const auto& t : ops) {
            if (t.currency != currency) {
                continue;
            }
            const std::string document = orDash(trimmed(t.description));
            // Positive amounts go to our debit and negative ones to our credit, as absolute
            // values. Each operation fills exactly one of the two.
            const std::int64_t d = t.amountMinor > 0 ? t.amountMinor : 0;
            const std::int64_t k = t.amountMinor < 0 ? -t.amountMinor : 0;
            debit += d;
            credit += k;
            s.rows.push_back(row(localDateText(t.occurredAt), document, d, k));
        }
        s.rows.push_back(row("", "Обороты за период", debit, credit));
        // Example: opening −500 is shown as credit 500. Operations +300 and −100 make turnover
        // debit 300 and credit 100. The closing balance is −500 + 300 − 100 = −300, shown as
        // credit 300.
        s.rows.push_back(
            balanceRow(localDateText(c.request.toAt), "Сальдо на конец", b + debit - credit));
        report.sections.push_back(std::move(s));
    }
    return report;
}

BusinessReport buildOperationsRegister(const Context& c) {
    BusinessReport report;
    report.meta.fromAt = c.request.fromAt;
    report.meta.toAt = c.request.toAt;
    report.meta.title = "Реестр операций";
    ledger::TransactionFilter f;
    f.bookId = c.book.id;
    // Status "all" lists planned operations too; they are marked "план" below.
    f.status = "all";
    f.counterpartyId = c.request.params.counterpartyId;
    f.fromAt = c.request.fromAt;
    // The request's inclusive end becomes the filter's exclusive bound.
    f.toAt = c.request.toAt + 1;
    f.order = ledger::SortOrder::Desc;
    f.unbounded = true;
    const auto txs = ledger::listTransactions(c.db, f);
    std::map<std::string, std::string> accounts;
    for (const auto& a : ledger::listAccounts(c.db, c.book.id)) {
        accounts[a.id] = a.name;
    }
    // The other leg of each listed transfer, and the paid date of each listed plan: the
    // latest of its payments that lie in the period.
    std::map<std::string, std::vector<const ledger::Transaction*>> legs;
    std::map<std::string, std::int64_t> occurredAt;
    // Pointers into `txs` remain valid because the vector is const and is not changed afterwards.
    for (const auto& t : txs) {
        occurredAt[t.id] = t.occurredAt;
        if (t.transferLinkId) {
            legs[*t.transferLinkId].push_back(&t);
        }
    }
    std::map<std::string, std::int64_t> paidAt;
    for (const auto& link : ledger::listPlanLinks(c.db, c.book.id)) {
        // Only payments that are themselves in this listing count, so a payment outside the period
        // or filter does not set the paid date.
        auto at = occurredAt.find(link.actualTransactionId);
        if (at == occurredAt.end()) {
            continue;
        }
        auto& paid = paidAt[link.plannedTransactionId];
        paid = std::max(paid, at->second);
    }
    ReportSection s;
    s.title = "Операции";
    s.columns = {textColumn("date", "Дата", 14),
                 textColumn("kind", "Тип", 12),
                 textColumn("status", "Статус", 10),
                 textColumn("account", "Счёт", 22),
                 textColumn("counterparty", "Контрагент", 22),
                 textColumn("counterpartyInn", "ИНН", 14),
                 textColumn("description", "Описание", 32),
                 moneyColumn("amount", "Сумма", 14),
                 textColumn("currency", "Валюта", 8)};
    for (const auto& t : txs) {
        const ledger::Counterparty* cp = counterpartyOf(c, t);
        // Any kind other than income, expense or transfer is labelled as a correction.
        const std::string kind = t.kind == "income"     ? "Доход"
                                 : t.kind == "expense"  ? "Расход"
                                 : t.kind == "transfer" ? "Перевод"
                                                        : "Коррекция";
        const bool planned = t.status == "planned";
        std::string destination;
        if (t.transferLinkId) {
            // The destination is the account of another leg sharing the transfer link. If several
            // qualify, the last one listed wins.
            for (const auto* leg : legs[*t.transferLinkId]) {
                // `count` is checked before operator[] so that unknown account ids are not
                // inserted into the map.
                if (leg->id != t.id && accounts.count(leg->accountId)) {
                    destination = accounts[leg->accountId];
                }
            }
        }
        const std::string category = categoryName(c, t);
        ReportRecord row{{"date", localDateText(t.occurredAt)},
                         {"kind", kind},
                         {"status", std::string(planned ? "план" : "факт")},
                         {"account", accounts.count(t.accountId) ? accounts[t.accountId] : ""},
                         {"counterparty", cp ? cp->name : std::string()},
                         {"counterpartyInn", cp ? cp->inn.value_or("") : std::string()},
                         {"description", t.description.value_or("")},
                         {"amount", money(t.amountMinor)},
                         {"currency", t.currency},
                         // What the register's file adds to the preview's columns.
                         {"id", t.id},
                         {"occurredAt", t.occurredAt},
                         {"storedKind", t.kind},
                         {"accountDestination", destination},
                         {"category", category},
                         {"counterpartyKpp", cp ? cp->kpp.value_or("") : std::string()},
                         {"statusFile", std::string(planned ? "План" : "Факт")}};
        // The expected and paid dates are filled only for planned operations, and only when known.
        if (planned && t.expectedAt) {
            row["expectedAt"] = *t.expectedAt;
        }
        if (auto paid = paidAt.find(t.id); planned && paid != paidAt.end()) {
            row["paidAt"] = paid->second;
        }
        s.rows.push_back(std::move(row));
    }
    report.sections.push_back(std::move(s));
    return report;
}

}  // namespace zorvik::insights::reports
