/*
 * Turns the journal's filter into ledger reads and the rows those reads return into the list's
 * texts. journalReadFilters expands the filter into one read per combination of account,
 * counterparty and kind. readJournalPage either passes a single read straight to the ledger page
 * query or merges several reads by rebuilding each row's sort cursor in memory. countJournal sums
 * the same reads. The rest formats cells, day headers and totals, and the pager and empty-state
 * texts. It also keeps the visible-column and view-mode choices that are stored as strings under
 * per-book-kind keys.
 */
#include "insights/operations_view.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/json.h"
#include "i18n/count_format.h"
#include "insights/period_labels.h"
#include "ledger/book.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/search_text.h"

namespace zorvik::insights {

using ledger::OperationColumn;

namespace {

// An absent text and one that is all spaces both give an empty string.
std::string trimmed(const std::optional<std::string>& text) {
    return text ? std::string(ledger::trimText(*text)) : std::string();
}

// Gives an empty string for an absent id and for an id missing from the map; found names are
// trimmed, so callers can test for empty to fall back.
std::string lookup(const std::map<std::string, std::string>& names,
                   const std::optional<std::string>& id) {
    if (!id) {
        return {};
    }
    auto it = names.find(*id);
    return it == names.end() ? std::string() : std::string(ledger::trimText(it->second));
}

bool shows(const std::vector<OperationColumn>& visible, OperationColumn c) {
    return std::find(visible.begin(), visible.end(), c) != visible.end();
}

// Any kind other than Business maps to "personal".
std::string bookKindId(JournalBookKind kind) {
    return kind == JournalBookKind::Business ? "business" : "personal";
}

// "−" before negatives, "+" otherwise.
std::string signedMoney(std::int64_t minor, const std::string& currency) {
    // Zero takes the "+" branch, so a zero amount reads as "+0".
    const bool negative = minor < 0;
    // The magnitude of INT64_MIN does not fit; the bounded amounts never reach it.
    const std::int64_t magnitude = negative ? -(minor + 1) + 1 : minor;
    return std::string(negative ? "−" : "+") + ledger::formatMoneyWithSymbol(magnitude, currency);
}

}  // namespace

// Account ids do not make the filter active on an account page. The period counts only when it is
// something other than "all", and hideFuture counts even when nothing else is set.
bool isFilterActive(const OperationsFilter& f, bool accountPage) {
    return (!accountPage && !f.accountIds.empty()) || !f.categoryIds.empty() ||
           !f.counterpartyIds.empty() || !f.kinds.empty() || f.period.period != "all" ||
           !f.search.empty() || f.hideFuture;
}

void setCustomInstants(OperationsFilter& filter, std::optional<std::int64_t> fromAt,
                       std::optional<std::int64_t> toAt) {
    // With neither instant given, the period is left exactly as it was. With one end given, the
    // other end's date text is set to empty.
    if (!fromAt && !toAt) {
        return;
    }
    filter.period.period = "custom";
    filter.period.customFrom = fromAt ? formatIsoDate(localDateOf(*fromAt)) : std::string();
    // The end is exclusive: the last day is the one of the instant before it.
    filter.period.customTo = toAt ? formatIsoDate(localDateOf(*toAt - 1)) : std::string();
}

// Builds the base read. Account, counterparty and kind take only the first chosen id here, and
// journalReadFilters replaces those three per combination. Only completed operations are read.
ledger::TransactionFilter journalReadFilter(const db::Db& db, const JournalRequest& r) {
    ledger::TransactionFilter f;
    f.bookId = r.bookId;
    f.status = "completed";
    const OperationsFilter& of = r.filter;
    if (!of.accountIds.empty()) {
        f.accountId = of.accountIds.front();
    }
    if (!of.counterpartyIds.empty()) {
        f.counterpartyId = of.counterpartyIds.front();
    }
    if (!of.kinds.empty()) {
        f.kind = of.kinds.front();
    }
    if (!of.categoryIds.empty()) {
        // Each chosen category is expanded through categoryFilterIds, and the union keeps
        // first-seen order without repeats.
        std::vector<std::string> ids;
        for (const auto& id : of.categoryIds) {
            for (auto& d : ledger::categoryFilterIds(db, r.bookId, id)) {
                if (std::find(ids.begin(), ids.end(), d) == ids.end()) {
                    ids.push_back(std::move(d));
                }
            }
        }
        f.categoryIds = std::move(ids);
    }
    // Future operations are cut off for business books even when hideFuture is off.
    PeriodRange range = operationsFilterRange(
        of.period, r.nowMs, r.bookKind == JournalBookKind::Business || of.hideFuture);
    f.fromAt = range.fromAt;
    f.toAt = range.toAt;
    // The field's text without the spaces around it: the core matches what it is given.
    if (const auto needle = ledger::trimText(of.search); !needle.empty()) {
        f.search = std::string(needle);
    }
    return f;
}

std::vector<ledger::TransactionFilter> journalReadFilters(const db::Db& db,
                                                          const JournalRequest& r) {
    // Produces the cross product of the chosen accounts, counterparties and kinds over the base
    // filter. For example, 2 accounts, no counterparty and 3 kinds give 2 × 1 × 3 = 6 reads, since
    // an empty choice becomes a single nullopt meaning "any".
    const ledger::TransactionFilter base = journalReadFilter(db, r);
    auto choices = [](const std::vector<std::string>& ids) {
        std::vector<std::optional<std::string>> out;
        for (const auto& id : ids) {
            // Repeated ids are dropped so the same combination is not read twice.
            if (std::find(out.begin(), out.end(), std::optional(id)) == out.end()) {
                out.emplace_back(id);
            }
        }
        if (out.empty()) {
            out.emplace_back(std::nullopt);
        }
        return out;
    };
    std::vector<ledger::TransactionFilter> out;
    for (const auto& account : choices(r.filter.accountIds)) {
        for (const auto& counterparty : choices(r.filter.counterpartyIds)) {
            for (const auto& kind : choices(r.filter.kinds)) {
                ledger::TransactionFilter f = base;
                f.accountId = account;
                f.counterpartyId = counterparty;
                f.kind = kind;
                out.push_back(std::move(f));
            }
        }
    }
    return out;
}

namespace {

// The sort value the page read orders by, computed here for rows that come from several
// reads: the normal form of the text with ё beside е, compared bytewise as SQLite does.
struct MergeKeys {
    // Only the maps the sort column needs are filled by mergeKeys; the rest stay empty and make
    // text() return "".
    std::map<std::string, std::string> categories;
    std::map<std::string, std::string> counterparties;
    std::map<std::string, std::string> accounts;

    // Replaces every ё with е, so "ёж" and "еж" compare equal. Both letters take two bytes in
    // UTF-8, so the search resumes right after each replacement.
    static std::string fold(std::string s) {
        static const std::string yo = "ё";
        static const std::string ye = "е";
        for (auto at = s.find(yo); at != std::string::npos; at = s.find(yo, at + ye.size())) {
            s.replace(at, yo.size(), ye);
        }
        return s;
    }

    static std::string of(const std::map<std::string, std::string>& names,
                          const std::optional<std::string>& id) {
        if (!id) {
            return {};
        }
        auto it = names.find(*id);
        return it == names.end() ? std::string() : it->second;
    }

    // Date and Amount sort by the cursor's number instead, so they get an empty text.
    std::string text(OperationColumn column, const ledger::Transaction& row) const {
        const std::string description = row.descriptionNorm.value_or("");
        switch (column) {
            case OperationColumn::Name:
                return fold(description);
            case OperationColumn::Counterparty:
                return fold(of(counterparties, row.counterpartyId));
            case OperationColumn::Account:
                return fold(of(accounts, row.accountId));
            // Mirrors the Description cell's choice: counterparty name, else category name, else
            // the normalised description, whichever is first non-empty.
            case OperationColumn::Description: {
                for (const std::string& s : {of(counterparties, row.counterpartyId),
                                             of(categories, row.categoryId), description}) {
                    if (!s.empty()) {
                        return fold(s);
                    }
                }
                return {};
            }
            case OperationColumn::Date:
            case OperationColumn::Amount:
                break;
        }
        return {};
    }
};

MergeKeys mergeKeys(const db::Db& db, const std::string& bookId, OperationColumn column) {
    MergeKeys k;
    auto names = [&](const char* sql, std::map<std::string, std::string>& into) {
        // A NULL name_norm is stored as an empty string, which sorts before any name.
        for (const auto& r : db.all(sql, {bookId}).rows) {
            into[host::asText(r[0])] = host::isNull(r[1]) ? std::string() : host::asText(r[1]);
        }
    };
    // Counterparty names are needed both for their own column and as the first choice of the
    // Description key.
    if (column == OperationColumn::Description || column == OperationColumn::Counterparty) {
        names("SELECT id, name_norm FROM counterparty WHERE book_id = ?", k.counterparties);
    }
    if (column == OperationColumn::Description) {
        names("SELECT id, name_norm FROM category WHERE book_id = ?", k.categories);
    }
    if (column == OperationColumn::Account) {
        // Accounts have no stored normal form, so the name is trimmed and normalised here.
        for (const auto& r :
             db.all("SELECT id, name FROM account WHERE book_id = ?", {bookId}).rows) {
            k.accounts[host::asText(r[0])] =
                ledger::normalizeSearchText(ledger::trimText(host::asText(r[1])));
        }
    }
    return k;
}

// occurredAt and id are always filled because every comparison falls back to them on a tie. The
// key goes into number for Date and Amount and into text for every other column.
ledger::OperationCursor cursorOfRow(const ledger::Transaction& row,
                                    const ledger::OperationSort& sort, const MergeKeys& keys) {
    ledger::OperationCursor c;
    c.occurredAt = row.occurredAt;
    c.id = row.id;
    if (sort.key == OperationColumn::Date) {
        c.number = row.occurredAt;
    } else if (sort.key == OperationColumn::Amount) {
        c.number = row.amountMinor;
    } else {
        c.text = keys.text(sort.key, row);
    }
    return c;
}

// The page read's order: the key in the chosen direction; ties by (occurred_at, id)
// against it, except for the date, whose ties go by id the same way.
bool before(const ledger::OperationCursor& a, const ledger::OperationCursor& b,
            const ledger::OperationSort& sort) {
    // tie(sameWay) orders by (occurredAt, id) descending when sameWay equals the sort's descending
    // flag, and ascending otherwise.
    const bool desc = sort.dir == ledger::SortOrder::Desc;
    const auto tie = [&](bool sameWay) {
        const auto ka = std::tie(a.occurredAt, a.id);
        const auto kb = std::tie(b.occurredAt, b.id);
        return (desc == sameWay) ? kb < ka : ka < kb;
    };
    if (sort.key == OperationColumn::Date) {
        return tie(true);
    }
    // For example, an amount sort descending on two rows of −500 puts the earlier occurredAt
    // first, because tie(false) runs ascending when the key runs descending.
    const int cmp = sort.key == OperationColumn::Amount ? (a.number < b.number   ? -1
                                                           : a.number > b.number ? 1
                                                                                 : 0)
                                                        : a.text.compare(b.text);
    if (cmp != 0) {
        return desc ? cmp > 0 : cmp < 0;
    }
    return tie(false);
}

}  // namespace

// Each read starts after the same cursor and returns at most one page. The first page of the
// merged order therefore lies within the union of those results, which is why sorting and cutting
// the union gives the right page.
JournalPage readJournalPage(const db::Db& db, const JournalRequest& r) {
    const auto filters = journalReadFilters(db, r);
    JournalPage out;
    // A single read keeps the ledger's own ordering and next cursor, and no merge keys are loaded.
    if (filters.size() == 1) {
        ledger::OperationPage page =
            ledger::listOperationsPage(db, filters.front(), r.sort, r.after, kJournalPageRows);
        out.rows = std::move(page.rows);
        out.next = std::move(page.next);
    } else {
        const MergeKeys keys = mergeKeys(db, r.bookId, r.sort.key);
        std::vector<std::pair<ledger::OperationCursor, ledger::Transaction>> all;
        bool more = false;
        for (const auto& f : filters) {
            ledger::OperationPage page =
                ledger::listOperationsPage(db, f, r.sort, r.after, kJournalPageRows);
            // More rows exist if any read reported a next page or if the union exceeds a page.
            more = more || page.next.has_value();
            for (auto& row : page.rows) {
                all.emplace_back(cursorOfRow(row, r.sort, keys), std::move(row));
            }
        }
        std::sort(all.begin(), all.end(),
                  [&](const auto& a, const auto& b) { return before(a.first, b.first, r.sort); });
        more = more || static_cast<std::int64_t>(all.size()) > kJournalPageRows;
        if (static_cast<std::int64_t>(all.size()) > kJournalPageRows) {
            all.resize(kJournalPageRows);
        }
        // A next cursor is given only for a full page, and it is the last kept row's cursor, so
        // the following request resumes every read from that point.
        if (more && static_cast<std::int64_t>(all.size()) == kJournalPageRows) {
            out.next = all.back().first;
        }
        for (auto& [cursor, row] : all) {
            out.rows.push_back(std::move(row));
        }
    }
    if (r.withCount) {
        out.total = countJournal(db, r);
    }
    return out;
}

// Adds up the counts of the same reads the page uses. With atMost, each read is told how many are
// still allowed: for atMost 100, a first read of 60 leaves 40 for the next.
std::int64_t countJournal(const db::Db& db, const JournalRequest& r,
                          std::optional<std::int64_t> atMost) {
    std::int64_t total = 0;
    for (const auto& f : journalReadFilters(db, r)) {
        std::optional<std::int64_t> left;
        if (atMost) {
            left = *atMost - total;
            // The remaining reads are skipped once the running total has passed the bound.
            if (*left < 0) {
                break;
            }
        }
        total += ledger::countTransactions(db, f, left);
    }
    return total;
}

// One name is shown as it is. Three names "A", "B", "C" become the several-text with first "A" and
// more 2.
std::string journalChipText(Lang lang, const std::vector<std::string>& names) {
    if (names.empty()) {
        return {};
    }
    if (names.size() == 1) {
        return names.front();
    }
    return text(lang, "operations.filter.several",
                {{"first", names.front()}, {"more", static_cast<std::int64_t>(names.size() - 1)}});
}

std::string journalPeriodText(Lang lang, const PeriodState& period, std::int64_t nowMs) {
    // Only a custom period whose two dates parse and are in order gets a day-span label. The
    // current year is passed so that label can leave out a year that goes without saying.
    if (period.period == "custom") {
        auto from = parseIsoDate(period.customFrom);
        auto to = parseIsoDate(period.customTo);
        if (from && to && *from <= *to) {
            return daySpanLabel(lang, *from, *to, localDateOf(nowMs).year);
        }
    }
    // A period id that parsePresetId does not accept is labelled as "all".
    const std::string id = parsePresetId(period.period) ? period.period : "all";
    return text(lang, "operations.period." + id);
}

std::string journalSubtitle(Lang lang, const std::string& bookName, std::int64_t count,
                            const PeriodState& period, std::int64_t nowMs) {
    return text(
        lang, "operations.subtitle",
        {{"book", bookName}, {"count", count}, {"period", journalPeriodText(lang, period, nowMs)}});
}

PagerView journalPager(Lang lang, std::int64_t total, std::int64_t pageIndex,
                       std::int64_t rowsOnPage, bool loading) {
    PagerView p;
    // A negative total is treated as 0.
    const std::int64_t n = std::max<std::int64_t>(0, total);
    // The number of pages is rounded up and never below one. With 50 rows a page, 101 rows give 3
    // pages and 0 rows still give 1.
    p.pages = std::max<std::int64_t>(1, (n + kJournalPageRows - 1) / kJournalPageRows);
    // The page index is clamped into range, so a stale index after a shrinking count lands on the
    // last page.
    p.pageIndex = std::clamp<std::int64_t>(pageIndex, 0, p.pages - 1);
    p.pageText = i18n::formatCount(p.pageIndex + 1) + " / " + i18n::formatCount(p.pages);
    p.footer = text(lang, "operations.footer.shown", {{"shown", rowsOnPage}, {"total", n}});
    if (loading) {
        p.footer += " " + text(lang, "operations.footer.loading");
    }
    p.canGoBack = p.pageIndex > 0;
    p.canGoForward = p.pageIndex + 1 < p.pages;
    return p;
}

// Used while the total is still unknown. There is always a page forward, the page count just
// covers the current one, and the footer ends in the loading text.
PagerView journalPagerCounting(Lang lang, std::int64_t pageIndex, std::int64_t rowsOnPage,
                               std::optional<std::int64_t> moreThan) {
    PagerView p;
    p.pages = pageIndex + 1;
    p.pageIndex = std::max<std::int64_t>(0, pageIndex);
    p.pageText = i18n::formatCount(p.pageIndex + 1) + " / …";
    p.footer = text(lang, "operations.footer.shownCounting", {{"shown", rowsOnPage}}) + " ";
    if (moreThan) {
        p.footer += text(lang, "operations.footer.moreThan", {{"count", *moreThan}}) + " ";
    }
    p.footer += text(lang, "operations.footer.loading");
    p.canGoBack = p.pageIndex > 0;
    p.canGoForward = true;
    return p;
}

// Returns the log message only when more rows are shown than the total says exist; otherwise
// nullopt.
std::optional<std::string> journalInvariantViolation(std::int64_t shown, std::int64_t total) {
    if (shown <= total) {
        return std::nullopt;
    }
    return "[zorvik] OperationsTable invariant violated: shown=" + std::to_string(shown) +
           " > total=" + std::to_string(total);
}

std::string journalEmptyText(Lang lang, bool filterActive, std::string_view search) {
    // A non-blank search takes precedence over the filtered and empty-book texts and quotes the
    // trimmed query.
    const std::string_view query = ledger::trimText(search);
    if (!query.empty()) {
        return text(lang, "operations.empty.search", {{"query", std::string(query)}});
    }
    return text(lang, filterActive ? "operations.empty.filtered" : "operations.empty.book");
}

JournalCells journalCells(Lang lang, const ledger::Transaction& row, const JournalLookups& l,
                          const std::vector<OperationColumn>& visible, std::int64_t nowMs) {
    JournalCells c;
    const LocalDate day = localDateOf(row.occurredAt);
    // Rows of the current year show the day and "HH:MM". Older rows show the day and the year,
    // without a time.
    if (day.year == localDateOf(nowMs).year) {
        // The minutes since local midnight are split into an hour, kept in 0–23 by % 24, and a
        // minute. hm holds "HH:MM" and its terminator.
        const std::int64_t minutes =
            (row.occurredAt - localMidnight(day)) / 60'000;  // within the local day
        char hm[8];
        std::snprintf(hm, sizeof hm, "%02d:%02d", static_cast<int>(minutes / 60 % 24),
                      static_cast<int>(minutes % 60));
        c.date = dayShortMonthLabel(lang, day) + ", " + hm;
    } else {
        c.date = dayShortMonthLabel(lang, day) + " " + std::to_string(day.year);
    }

    const std::string category = lookup(l.categoryNames, row.categoryId);
    const std::string counterparty = lookup(l.counterpartyNames, row.counterpartyId);
    const std::string description = trimmed(row.description);
    const bool nameShown = shows(visible, OperationColumn::Name);
    const bool counterpartyShown = shows(visible, OperationColumn::Counterparty);
    c.transfer = row.kind == "transfer";
    if (c.transfer) {
        std::string account = lookup(l.accountNames, row.accountId);
        // The sign of a transfer picks its direction: a negative amount is "from" the account,
        // anything else "to" it. An unnamed account shows as "?".
        c.title = text(
            lang, row.amountMinor < 0 ? "operations.row.transferFrom" : "operations.row.transferTo",
            {{"account", account.empty() ? std::string("?") : account}});
    } else {
        // The title is the category name, else the description, else the counterparty. The
        // description and counterparty are only candidates when their own columns are hidden, so
        // no text appears twice in a row.
        for (const std::string& candidate : {category, nameShown ? std::string() : description,
                                             counterpartyShown ? std::string() : counterparty}) {
            if (!candidate.empty()) {
                c.title = candidate;
                break;
            }
        }
        if (c.title.empty()) {
            c.title = "—";
        }
    }
    // The note gathers what has no column of its own, skipping empty parts and the part already
    // used as the title. For example, with no category, Name and Counterparty hidden, description
    // "Coffee" and counterparty "Cafe", the title is "Coffee" and the note is "Cafe".
    std::vector<std::string> noteParts;
    if (!nameShown) {
        noteParts.push_back(description);
    }
    if (!c.transfer && !counterpartyShown) {
        noteParts.push_back(counterparty);
    }
    for (const auto& part : noteParts) {
        if (part.empty() || part == c.title) {
            continue;
        }
        c.note += (c.note.empty() ? "" : " · ") + part;
    }
    // actorNames is empty for books with fewer than two members, so the actor stays blank there.
    if (row.actorMemberId) {
        c.actor = lookup(l.actorNames, row.actorMemberId);
    }
    c.name = description.empty() ? "—" : description;
    c.nameTooltip = row.description.value_or("");
    c.counterparty = counterparty.empty() ? "—" : counterparty;
    const std::string account = lookup(l.accountNames, row.accountId);
    c.account = account.empty() ? "—" : account;
    // The amount is shown in its account's currency, and in the book's currency when the account
    // is not in the map.
    auto cur = l.accountCurrencies.find(row.accountId);
    const std::string currency = cur != l.accountCurrencies.end() ? cur->second : l.bookCurrency;
    c.amount = signedMoney(row.amountMinor, currency);
    // Zero counts as income, matching the "+" that signedMoney gives it.
    c.income = row.amountMinor >= 0;
    return c;
}

std::map<std::string, std::string> journalActorNames(const db::Db& db, const std::string& bookId) {
    const auto members = ledger::listMemberships(db, bookId);
    std::map<std::string, std::string> names;
    // A book with a single member gets no names, so rows do not show who entered them. Members
    // whose hint is blank after trimming are left out.
    if (members.size() < 2) {
        return names;
    }
    for (const auto& m : members) {
        if (m.memberHintDisplayName && !ledger::trimText(*m.memberHintDisplayName).empty()) {
            names[m.memberId] = std::string(ledger::trimText(*m.memberHintDisplayName));
        }
    }
    return names;
}

std::string journalDayLabel(Lang lang, const LocalDate& day, std::int64_t nowMs) {
    const LocalDate today = localDateOf(nowMs);
    // The gap between the two local midnights is rounded to whole days. This way, a day whose
    // length differs from kDayMs still counts as one.
    const double apart = static_cast<double>(localMidnight(today) - localMidnight(day)) /
                         static_cast<double>(kDayMs);
    const auto days = std::llround(apart);
    // Only 0 and 1 get words. A future day (negative gap) or one two or more days back gets its
    // date, plus the year when it differs from today's, followed by the short weekday.
    if (days == 0) {
        return text(lang, "operations.day.today");
    }
    if (days == 1) {
        return text(lang, "operations.day.yesterday");
    }
    std::string date = dayMonthLabel(lang, day);
    if (day.year != today.year) {
        date += " " + std::to_string(day.year);
    }
    return date + ", " + text(lang, "period.weekday.short." + std::to_string(weekdayOf(day)));
}

// Sums each currency's signed amounts and writes them as "+X · −Y". All rows, income and spend
// alike, go into the one net figure per currency.
std::string journalDayTotal(const std::vector<const ledger::Transaction*>& rows) {
    // Currencies in the order they first appear on the day.
    std::vector<std::pair<std::string, std::int64_t>> sums;
    for (const auto* r : rows) {
        auto it = std::find_if(sums.begin(), sums.end(),
                               [&](const auto& s) { return s.first == r->currency; });
        if (it == sums.end()) {
            sums.emplace_back(r->currency, 0);
            it = sums.end() - 1;
        }
        // Saturating: a day of bounded amounts never gets near, but a figure must not wrap.
        if (__builtin_add_overflow(it->second, r->amountMinor, &it->second)) {
            it->second = r->amountMinor < 0 ? INT64_MIN + 1 : INT64_MAX;
        }
    }
    std::string out;
    for (const auto& [currency, sum] : sums) {
        out += (out.empty() ? "" : " · ") + signedMoney(sum, currency);
    }
    return out;
}

std::vector<JournalLine> journalLines(Lang lang, const std::vector<ledger::Transaction>& rows,
                                      const ledger::OperationSort& sort, std::int64_t nowMs) {
    // Headers appear only under the date sort. There, rows of one local day are adjacent and each
    // run gets a header with its label and net total. Other sorts give one plain line per row.
    std::vector<JournalLine> lines;
    const bool grouped = sort.key == OperationColumn::Date;
    for (std::size_t i = 0; i < rows.size();) {
        if (!grouped) {
            lines.push_back({false, {}, {}, i++});
            continue;
        }
        const LocalDate day = localDateOf(rows[i].occurredAt);
        std::size_t end = i;
        std::vector<const ledger::Transaction*> ofDay;
        // The run ends at the first row whose local day differs, and that row then starts the next
        // group.
        while (end < rows.size() && localDateOf(rows[end].occurredAt) == day) {
            ofDay.push_back(&rows[end++]);
        }
        // A header line carries the day label and total. A row line carries the row's index into
        // rows.
        lines.push_back({true, journalDayLabel(lang, day, nowMs), journalDayTotal(ofDay), 0});
        for (; i < end; ++i) {
            lines.push_back({false, {}, {}, i});
        }
    }
    return lines;
}

std::string columnLabel(Lang lang, OperationColumn column) {
    return text(lang, "operations.columns." + std::string(ledger::operationColumnId(column)));
}

std::vector<OperationColumn> narrowColumns() {
    return {OperationColumn::Description, OperationColumn::Amount};
}

std::vector<OperationColumn> availableColumns(bool accountPage) {
    std::vector<OperationColumn> out;
    // Goes through the column ids 0 to 5 in order and leaves out Account on an account page.
    for (int i = 0; i < 6; ++i) {
        auto c = static_cast<OperationColumn>(i);
        if (!(accountPage && c == OperationColumn::Account)) {
            out.push_back(c);
        }
    }
    return out;
}

// The defaults are Date, Name for business books, Description, Counterparty, Account off an
// account page, and Amount, in that order.
std::vector<OperationColumn> defaultColumns(JournalBookKind kind, bool accountPage) {
    std::vector<OperationColumn> out{OperationColumn::Date};
    if (kind == JournalBookKind::Business) {
        out.push_back(OperationColumn::Name);
    }
    out.push_back(OperationColumn::Description);
    out.push_back(OperationColumn::Counterparty);
    if (!accountPage) {
        out.push_back(OperationColumn::Account);
    }
    out.push_back(OperationColumn::Amount);
    return out;
}

std::string columnsStorageKey(JournalBookKind kind, bool accountPage) {
    // For example, a business book's account page uses "zorvik.ops-columns.v1.business.fixed".
    return "zorvik.ops-columns.v1." + bookKindId(kind) + (accountPage ? ".fixed" : ".free");
}

std::vector<OperationColumn> visibleColumnsFromStored(const std::optional<std::string>& stored,
                                                      JournalBookKind kind, bool accountPage) {
    if (!stored) {
        return defaultColumns(kind, accountPage);
    }
    // Parsing does not throw. Malformed text and non-array JSON both fall back to the defaults.
    Json parsed = Json::parse(*stored, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return defaultColumns(kind, accountPage);
    }
    const auto offered = availableColumns(accountPage);
    std::vector<OperationColumn> out;
    // Non-string items, unknown ids, columns not offered on this page and repeats are skipped, and
    // the stored order is kept.
    for (const auto& item : parsed) {
        if (!item.is_string()) {
            continue;
        }
        auto c = ledger::parseOperationColumnId(item.get<std::string>());
        if (c && shows(offered, *c) && !shows(out, *c)) {
            out.push_back(*c);
        }
    }
    // A list that yields no usable column also falls back to the defaults.
    return out.empty() ? defaultColumns(kind, accountPage) : out;
}

std::string columnsToStored(const std::vector<OperationColumn>& columns) {
    Json list = Json::array();
    for (auto c : columns) {
        list.push_back(std::string(ledger::operationColumnId(c)));
    }
    return list.dump();
}

std::vector<OperationColumn> toggleColumn(std::vector<OperationColumn> visible,
                                          OperationColumn column) {
    // A hidden column is appended at the end. Hiding the last visible column brings Date back, so
    // the list is never empty.
    auto it = std::find(visible.begin(), visible.end(), column);
    if (it == visible.end()) {
        visible.push_back(column);
        return visible;
    }
    visible.erase(it);
    if (visible.empty()) {
        visible.push_back(OperationColumn::Date);
    }
    return visible;
}

std::vector<OperationColumn> moveColumn(std::vector<OperationColumn> visible, OperationColumn moved,
                                        OperationColumn over) {
    auto from = std::find(visible.begin(), visible.end(), moved);
    auto to = std::find(visible.begin(), visible.end(), over);
    // Nothing changes unless both columns are visible and they are different columns.
    if (from == visible.end() || to == visible.end() || from == to) {
        return visible;
    }
    // The moved column takes over's former index after its own removal. In [A,B,C,D], moving A
    // over C gives [B,C,A,D], and moving D over B gives [A,D,B,C].
    const auto target = std::distance(visible.begin(), to);
    visible.erase(from);
    visible.insert(visible.begin() + target, moved);
    return visible;
}

std::string viewModeStorageKey(JournalBookKind kind) {
    return "zorvik.ops-view-mode.v1." + bookKindId(kind);
}

JournalView viewModeFromStored(const std::optional<std::string>& stored) {
    // Only the exact text "calendar" selects the calendar, and anything else, including nothing
    // stored, gives the list.
    return stored && *stored == "calendar" ? JournalView::Calendar : JournalView::List;
}

std::string viewModeToStored(JournalView view) {
    return view == JournalView::Calendar ? "calendar" : "list";
}

}  // namespace zorvik::insights
