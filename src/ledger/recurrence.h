// Schedules of recurring operations and planned series: validation, the occurrence
// instants (UTC calendar), the name-based occurrence ids every device derives alike,
// the ISO instants schedules carry and the local monthly dates of planned series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace zorvik::ledger {

ZORVIK_DEFINE_ERROR(RecurrenceScheduleError, Error);

// At most this many candidate instants are generated for one schedule.
inline constexpr std::int64_t kMaxOccurrenceCandidates = 100'000;
// The longest step a schedule takes: every thousand days, weeks, months or years. Far
// beyond what anyone plans, and small enough that the whole candidate walk stays exact.
inline constexpr std::int64_t kMaxRecurrenceInterval = 1000;

// ---- ISO instants

// Epoch ms of "2026-03-01", "2026-03-01T09:00", "…:00", "…:00.123" with "Z", "+03:00",
// "+0300" or no offset. A date alone is UTC midnight; a date-time without an offset is
// local time. Nothing for anything else (impossible dates included).
std::optional<std::int64_t> parseIsoInstant(std::string_view text);
// "2026-03-01T09:00:00.000Z".
std::string formatIsoInstant(std::int64_t epochMs);

// ---- ids

// RFC 4122 version 5 (SHA-1, name-based) UUID of `name` in the namespace `namespaceId`
// (a UUID text). RecurrenceScheduleError when the namespace is not a UUID.
std::string uuidV5(std::string_view namespaceId, std::string_view name);
// The id of the operation a rule produces for the instant `at`: the same on every device.
std::string occurrenceId(std::string_view ruleId, std::int64_t at);

// ---- schedules

struct RecurrenceSchedule {
    enum class Kind { Daily, Weekly, Monthly, Yearly };
    enum class EndMode { Never, Count, Until };

    Kind kind = Kind::Daily;
    std::int64_t anchor = 0;
    std::int64_t interval = 1;
    std::vector<int> weekdays;  // 0 = Monday … 6 = Sunday, sorted, unique
    std::optional<int> dayOfMonth;
    bool lastDay = false;
    std::optional<int> month;
    EndMode endMode = EndMode::Never;
    std::int64_t count = 0;
    std::optional<std::int64_t> until;  // an unparsable `until` reads as no limit
};

// Throws RecurrenceScheduleError with the first failing rule's message.
void validateRecurrenceSchedule(const Json& schedule);

// The schedule as the occurrence walk reads it, or nothing when its kind or anchor
// cannot be read or its interval is beyond kMaxRecurrenceInterval (a stored rule that
// came from elsewhere). Other values validation would refuse read leniently (interval 1,
// …).
std::optional<RecurrenceSchedule> parseRecurrenceSchedule(const Json& schedule);

// Walks the occurrence instants in order, lazily (a never-ending daily rule would
// otherwise produce the whole candidate bound every time). The walk ends at the last day
// of year 9999, the last an ISO text can name; an interval outside
// 1…kMaxRecurrenceInterval gives no instants.
class OccurrenceCursor {
  public:
    explicit OccurrenceCursor(RecurrenceSchedule schedule);
    std::optional<std::int64_t> next();

  private:
    std::optional<std::int64_t> nextCandidate();

    RecurrenceSchedule s_;
    std::int64_t candidates_ = 0;
    std::int64_t produced_ = 0;
    std::int64_t step_ = 0;  // days, weeks, months or years from the start
    std::size_t weekdayIndex_ = 0;
    bool done_ = false;
};

std::vector<std::int64_t> occurrences(const Json& schedule);
std::optional<std::int64_t> firstOccurrence(const Json& schedule);
// The first `n` instants ≥ `from`.
std::vector<std::int64_t> nextOccurrences(const Json& schedule, std::int64_t from, std::size_t n);

// ---- planned series

// Local-calendar monthly dates: `start`, then in each following month the day
// min(start's local day, the month's length) at start's local time of day, up to the
// first date after `until` or `max` dates.
std::vector<std::int64_t> monthlyDates(std::int64_t start, std::int64_t until,
                                       std::size_t max = 37);

// The last instant of the local month `yyyyMm` ("2029-02"): 23:59:59.999 of its last day.
std::optional<std::int64_t> localMonthEnd(std::string_view yyyyMm);

}  // namespace zorvik::ledger
