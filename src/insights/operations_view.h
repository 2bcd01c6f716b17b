// What the operations journal shows, computed without any widget: its filter and the
// read it turns into, the header texts, the pager and footer, day groups with their
// per-currency totals, the cells of a row, the stored column choice and view mode. The
// calendar view has its own module (operations_calendar).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"
#include "insights/local_calendar.h"
#include "insights/period.h"
#include "insights/texts.h"
#include "ledger/operations_query.h"
#include "ledger/transaction.h"

namespace zorvik::insights {

inline constexpr std::int64_t kJournalPageRows = 20;

enum class JournalBookKind { Personal, Business };

// The journal's filter; empty lists mean "all". The chips pick one value; a drill-down
// from another screen may hand several.
struct OperationsFilter {
    std::vector<std::string> accountIds;
    std::vector<std::string> categoryIds;  // each with its descendants
    std::vector<std::string> counterpartyIds;
    std::vector<std::string> kinds;  // "expense", "income", "transfer"
    PeriodState period = operationsFilterDefaultState();
    std::string search;
    // Leaves out what lies after today (always so in a business book).
    bool hideFuture = false;

    bool operator==(const OperationsFilter&) const = default;
};

// Custom dates alone do not make a filter active; on an account page neither does the
// account.
bool isFilterActive(const OperationsFilter& filter, bool accountPage);

// A drill-down's instants as the custom period of inclusive days.
void setCustomInstants(OperationsFilter& filter, std::optional<std::int64_t> fromAt,
                       std::optional<std::int64_t> toAt);

// One page of the journal.
struct JournalRequest {
    std::string bookId;
    JournalBookKind bookKind = JournalBookKind::Personal;
    OperationsFilter filter;
    ledger::OperationSort sort;
    std::optional<ledger::OperationCursor> after;
    std::int64_t nowMs = 0;
    bool withCount = true;
};

struct JournalPage {
    std::vector<ledger::Transaction> rows;
    std::optional<ledger::OperationCursor> next;
    std::int64_t total = 0;  // when asked for
};

// The read filter: completed live operations, the categories with their descendants,
// the period resolved as the operations filter does. A business book never lists nor
// counts what lies after today.
ledger::TransactionFilter journalReadFilter(const db::Db& db, const JournalRequest& request);
// One read filter per combination of the chosen accounts, counterparties and kinds. An
// operation has exactly one of each, so the filters never share a row and together they
// hold the journal's set.
std::vector<ledger::TransactionFilter> journalReadFilters(const db::Db& db,
                                                          const JournalRequest& request);
// The page (and the count when `withCount`); several filters are read page by page and
// merged in the sort's own order, so later pages continue after the merged cursor.
JournalPage readJournalPage(const db::Db& db, const JournalRequest& request);
// The count alone: a common search word takes longer to count than to list a page of.
// With `atMost`, counting stops past it (the answer is then larger than atMost).
std::int64_t countJournal(const db::Db& db, const JournalRequest& request,
                          std::optional<std::int64_t> atMost = std::nullopt);
// What a keystroke's count reads at most; a larger set is counted exactly afterwards.
inline constexpr std::int64_t kJournalQuickCount = 10'000;
// A chip holding several chosen items: "Продукты +2" (the first name and how many more).
std::string journalChipText(Lang lang, const std::vector<std::string>& names);

// ---- texts

// "всё время", "этот месяц", …; a valid custom range as "3 марта" or "3 марта – 9 марта"
// (with the years when it leaves the year of `nowMs`).
std::string journalPeriodText(Lang lang, const PeriodState& period, std::int64_t nowMs);
// "Личная · 45 операций · всё время".
std::string journalSubtitle(Lang lang, const std::string& bookName, std::int64_t count,
                            const PeriodState& period, std::int64_t nowMs);

struct PagerView {
    std::int64_t pages = 1;
    std::int64_t pageIndex = 0;  // clamped
    std::string pageText;        // "1 / 3"
    std::string footer;          // "Показано 20 из 45"
    bool canGoBack = false;
    bool canGoForward = false;
};
PagerView journalPager(Lang lang, std::int64_t total, std::int64_t pageIndex,
                       std::int64_t rowsOnPage, bool loading);

// While the count of a new filter is on its way: "1 / …", "Показано 20 · догружаю…";
// forward stays possible (the page read says whether more rows follow). Once a bounded
// count has found more than `moreThan` rows the footer says so while the exact count runs:
// "Показано 20 · больше 10 000 · догружаю…".
PagerView journalPagerCounting(Lang lang, std::int64_t pageIndex, std::int64_t rowsOnPage,
                               std::optional<std::int64_t> moreThan = std::nullopt);
// The log line when the rows listed up to this page outnumber the count, else none.
std::optional<std::string> journalInvariantViolation(std::int64_t shown, std::int64_t total);

// "Ничего не нашлось по «…»" while a search is typed (the screen offers to clear it),
// else "По выбранным фильтрам ничего не найдено." or "Пока пусто. …".
std::string journalEmptyText(Lang lang, bool filterActive, std::string_view search);

// ---- rows and day groups

struct JournalLookups {
    std::map<std::string, std::string> accountNames;
    std::map<std::string, std::string> accountCurrencies;
    std::map<std::string, std::string> categoryNames;
    std::map<std::string, std::string> counterpartyNames;
    // Member id → display name; filled only for a book shared by more than one member.
    std::map<std::string, std::string> actorNames;
    std::string bookCurrency = "RUB";
};

// The names the date cell shows under the date: only when more than one live member
// shares the book; a member without a display name is left out.
std::map<std::string, std::string> journalActorNames(const db::Db& db, const std::string& bookId);

struct JournalCells {
    std::string date;
    std::string actor;  // under the date in a shared book
    std::string title;  // the description cell
    std::string note;
    std::string name;
    std::string nameTooltip;
    std::string counterparty;
    std::string account;
    std::string amount;
    bool income = false;
    bool transfer = false;
};

JournalCells journalCells(Lang lang, const ledger::Transaction& row, const JournalLookups& lookups,
                          const std::vector<ledger::OperationColumn>& visible, std::int64_t nowMs);

// A day header or an operation, in the order the table shows them.
struct JournalLine {
    bool header = false;
    std::string dayLabel;  // header: "Сегодня", "Вчера", "5 марта, пн", "5 марта 2024, пн"
    std::string dayTotal;  // header: "+1 200,00 ₽" — one figure per currency, " · " between
    std::size_t row = 0;   // operation: index into the page's rows
};

std::string journalDayLabel(Lang lang, const LocalDate& day, std::int64_t nowMs);
// Per currency, never added across currencies; "+" for zero and above.
std::string journalDayTotal(const std::vector<const ledger::Transaction*>& rows);
// Headers appear only while sorted by date.
std::vector<JournalLine> journalLines(Lang lang, const std::vector<ledger::Transaction>& rows,
                                      const ledger::OperationSort& sort, std::int64_t nowMs);

// ---- columns and view mode

std::string columnLabel(Lang lang, ledger::OperationColumn column);
// The narrow layout's columns, whatever the stored choice.
std::vector<ledger::OperationColumn> narrowColumns();
// What the mode offers, in canonical order (no account column on an account page).
std::vector<ledger::OperationColumn> availableColumns(bool accountPage);
std::vector<ledger::OperationColumn> defaultColumns(JournalBookKind kind, bool accountPage);
// "zorvik.ops-columns.v1.{personal|business}.{fixed|free}".
std::string columnsStorageKey(JournalBookKind kind, bool accountPage);
// Known ids of the mode, duplicates dropped; missing, unreadable or empty → defaults.
std::vector<ledger::OperationColumn> visibleColumnsFromStored(
    const std::optional<std::string>& stored, JournalBookKind kind, bool accountPage);
std::string columnsToStored(const std::vector<ledger::OperationColumn>& columns);
// Shown → hidden; hidden → appended. Hiding the last one leaves the date alone.
std::vector<ledger::OperationColumn> toggleColumn(std::vector<ledger::OperationColumn> visible,
                                                  ledger::OperationColumn column);
// `moved` takes the place of `over`.
std::vector<ledger::OperationColumn> moveColumn(std::vector<ledger::OperationColumn> visible,
                                                ledger::OperationColumn moved,
                                                ledger::OperationColumn over);

enum class JournalView { List, Calendar };
// "zorvik.ops-view-mode.v1.{personal|business}".
std::string viewModeStorageKey(JournalBookKind kind);
JournalView viewModeFromStored(const std::optional<std::string>& stored);
std::string viewModeToStored(JournalView view);

}  // namespace zorvik::insights
