// Reading operations the way the screens ask: the filtered, newest-first list with
// keyset paging, its count, and the search over descriptions, category and
// counterparty names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "db/query.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

ZORVIK_DEFINE_ERROR(TransactionCursorError, Error);
ZORVIK_DEFINE_ERROR(SearchTextTooLongError, Error);

// The longest search text, in characters: far longer than any description anyone
// types, and well inside what the database's pattern matching takes.
inline constexpr std::size_t kMaxSearchTextChars = 1000;

// Where the previous page ended: its last row's `occurred_at` and `id`.
struct TransactionCursor {
    std::int64_t occurredAt = 0;
    std::string id;
};

// "{occurredAt}:{id}" — the text form zorvik-cli prints and reads back.
std::string formatTransactionCursor(const TransactionCursor& cursor);
// TransactionCursorError for anything that is not that form.
TransactionCursor parseTransactionCursor(const std::string& text);

enum class SortOrder { Desc, Asc };

struct TransactionFilter {
    std::string bookId;
    std::string status = "completed";  // "completed", "planned" or "all"
    std::optional<std::string> accountId;
    // One category id or several (a category with its descendants); an empty list
    // matches nothing.
    std::optional<std::vector<std::string>> categoryIds;
    std::optional<std::string> counterpartyId;
    std::optional<std::string> kind;
    std::optional<std::int64_t> fromAt;  // fromAt ≤ occurred_at
    std::optional<std::int64_t> toAt;    // occurred_at < toAt
    std::optional<std::string> importBatchId;
    // Matched as given, spaces included (a screen trims what its field holds); an empty
    // text counts as none; longer than kMaxSearchTextChars: SearchTextTooLongError.
    std::optional<std::string> search;
    SortOrder order = SortOrder::Desc;
    std::optional<TransactionCursor> cursor;
    // A number cuts the result; none returns everything (with a warning in the log above
    // 10 000 rows) unless `unbounded` says that is meant.
    std::optional<std::int64_t> limit;
    bool unbounded = false;
};

// Rows above which an unlimited list logs a warning.
inline constexpr std::int64_t kUnlimitedListWarnRows = 10'000;
// The page the screens load.
inline constexpr std::int64_t kTransactionPageSize = 200;

std::vector<Transaction> listTransactions(const db::Db& db, const TransactionFilter& filter);
// The number of rows the same filter matches (cursor, order and limit are ignored).
// With `atMost`, a count that reads operations stops after atMost + 1 of them and answers
// that: what a keystroke waits for stays bounded however common the word is.
std::int64_t countTransactions(const db::Db& db, const TransactionFilter& filter,
                               std::optional<std::int64_t> atMost = std::nullopt);

// The cursor after the last row of a page, or none for an empty page.
std::optional<TransactionCursor> cursorAfter(const std::vector<Transaction>& page);

// The row source and conditions of a filter (cursor, order and limit left out), for
// reads that order the same rows their own way: `from` is " FROM … t" (the search's
// candidates joined first when a rare needle makes that cheaper — at most
// `candidateCap` of them), `where` starts with " WHERE". `params` bind in that order.
struct TransactionFilterSql {
    std::string from;
    std::string where;
    host::SqlValues params;
    bool matchesNothing = false;
    bool fromCandidates = false;
};
TransactionFilterSql transactionFilterSql(const db::Db& db, const TransactionFilter& filter,
                                          std::int64_t candidateCap);
// Candidates above which a search walks the rows in order instead.
inline constexpr std::int64_t kSearchCandidateLimit = 10'000;

// How a searched page is read: up to `listCandidates` candidates from the search index are
// read and sorted; otherwise the first `walkBudget` rows in date order (per 20 rows of the
// page) are searched, and
// when they hold no whole page, up to `fallbackCandidates` candidates are read, beyond that
// the whole walk. Every plan gives the same rows; these only move the costs.
struct SearchPlanLimits {
    std::int64_t listCandidates = kSearchCandidateLimit;
    std::int64_t walkBudget = 4'000;
    std::int64_t fallbackCandidates = 400'000;
};
// Other limits while it lives, so that tests reach every plan on a small book.
class ScopedSearchPlanLimits {
  public:
    explicit ScopedSearchPlanLimits(const SearchPlanLimits& limits);
    ~ScopedSearchPlanLimits();
    ScopedSearchPlanLimits(const ScopedSearchPlanLimits&) = delete;
    ScopedSearchPlanLimits& operator=(const ScopedSearchPlanLimits&) = delete;

  private:
    SearchPlanLimits saved_;
};

// The category and all its live descendants in the book: what a category filter matches.
std::vector<std::string> categoryFilterIds(const db::Db& db, const std::string& bookId,
                                           const std::string& categoryId);

}  // namespace zorvik::ledger
