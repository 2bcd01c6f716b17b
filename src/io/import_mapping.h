// The universal path: column roles and their automatic choice, the header row of a bank
// statement past its preamble, the date and amount texts, and the preview row of each
// data row under a mapping.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/translator.h"
#include "io/import_table.h"

namespace zorvik::io {

// Role keys of a column. `status` and `currency` go beyond the plain statement columns:
// a status column skips operations the bank did not carry out, a currency column names
// the row's currency.
inline constexpr std::string_view kRoleIgnore = "ignore";
inline constexpr std::string_view kRoleDate = "date";
inline constexpr std::string_view kRoleAmount = "amount";
inline constexpr std::string_view kRoleDebit = "amount-debit";
inline constexpr std::string_view kRoleCredit = "amount-credit";
inline constexpr std::string_view kRoleDescription = "description";
inline constexpr std::string_view kRoleCategory = "category";
inline constexpr std::string_view kRoleCounterparty = "counterparty";
inline constexpr std::string_view kRoleAccount = "account";
inline constexpr std::string_view kRoleAccountTarget = "account-target";
inline constexpr std::string_view kRoleStatus = "status";
inline constexpr std::string_view kRoleCurrency = "currency";

struct RoleInfo {
    std::string_view key;
    std::string_view label;
};
// In the order of the role drop-down.
const std::vector<RoleInfo>& columnRoles();
bool isColumnRole(std::string_view key);

// Column index → role key; unmapped columns are ignored.
using ColumnMapping = std::map<std::size_t, std::string>;

// The role a header suggests by itself.
std::string autoRoleOf(std::string_view header);
// Roles of all headers. Of several date columns the operation date is kept (a statement's
// processing date is not the day of the purchase), else the leftmost; of several amount
// columns the leftmost.
ColumnMapping autoMapping(const std::vector<std::string>& headers);

// A statement's preamble (period, card, balances) stands before its real header: the
// first of the first 30 lines whose auto roles give a date and an amount becomes the
// header, the lines above it are dropped. The table is left as it is when none does.
void promoteHeaderRow(ImportTable& table);

struct ParsedAmount {
    std::int64_t minor = 0;
    int sign = 0;  // −1, 0, +1
};
// Amount text of a statement: spaces of any kind (NBSP, NNBSP) and currency signs and
// words around it are dropped; the last of "." and "," is the decimal separator; the
// fraction is cut to two digits; "-,01" is −0,01. Nothing for text that is not a number
// or whose value leaves int64.
std::optional<ParsedAmount> parseAmountText(std::string_view text);

// Date text of a statement: YYYY-MM-DD, D.M.Y or D/M/Y with an optional time
// (HH:MM[:SS]) and, for ISO, an optional zone (Z, ±HH:MM). A date without time is the
// local day (its local noon, which stays on that day in every zone); a time without zone
// is local time. Two-digit years below 70 are 20xx, else 19xx. Impossible days
// (31.04, 29.02 of a common year) give nothing.
std::optional<std::int64_t> parseDateText(std::string_view text);

// An instant from local calendar fields (TZ is honoured).
std::int64_t localInstant(int year, int month, int day, int hour, int minute, int second);
bool validCalendarDate(int year, int month, int day);

struct PreviewRow {
    std::string raw;
    std::optional<std::int64_t> date;
    std::optional<std::int64_t> amountMinor;
    int sign = 0;
    std::optional<std::string> description;
    std::optional<std::string> categoryName;
    std::optional<std::string> counterpartyName;
    std::optional<std::string> accountName;
    std::optional<std::string> accountTargetName;
    std::optional<std::string> currency;  // from a currency column, upper-cased
    bool isTransfer = false;
    std::optional<std::string> error;
    // A status column said the bank did not carry the operation out.
    std::optional<std::string> skippedStatus;
    bool amountBad = false;
    bool dateBad = false;
};

PreviewRow previewRow(const std::vector<std::string>& cells, const ColumnMapping& mapping,
                      std::string_view delimiter);
std::vector<PreviewRow> previewRows(const ImportTable& table, const ColumnMapping& mapping);

// A status cell that means the operation did not happen (FAILED, «Отклонена», «В обработке»).
bool isNotCarriedOutStatus(std::string_view status);

// The checks before the preview, each a warning text; empty when the mapping will do.
std::vector<std::string> mappingWarnings(const ColumnMapping& mapping, bool hasDefaultAccount,
                                         i18n::Language lang = i18n::Language::Ru);

}  // namespace zorvik::io
