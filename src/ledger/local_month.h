// Calendar months on the local clock (TZ honoured): the budgets count the spending of
// the local month, from its first day 00:00 to the next month's first day 00:00.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/transaction_aggregates.h"

namespace zorvik::ledger {

struct LocalMonth {
    int year = 1970;
    int month = 1;  // 1…12
    friend bool operator==(const LocalMonth&, const LocalMonth&) = default;
};

struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

// The local calendar date of an instant.
LocalDate localDateOf(std::int64_t epochMs);
LocalMonth localMonthOf(std::int64_t epochMs);

// [first day 00:00, next month's first day 00:00) in local time, as epoch ms.
TimeRange localMonthRange(const LocalMonth& month);

int daysInMonth(const LocalMonth& month);

// "2026-12" → {2026, 12}; nothing for any other text.
std::optional<LocalMonth> parseLocalMonth(std::string_view text);
// "2026-12".
std::string localMonthKey(const LocalMonth& month);
// "декабрь 2026": the nominative month name and the year, as screen subtitles show it.
std::string localMonthLabel(const LocalMonth& month);
// The same in the interface language ("декабрь 2026", "December 2026").
std::string localMonthTitle(const LocalMonth& month);

}  // namespace zorvik::ledger
