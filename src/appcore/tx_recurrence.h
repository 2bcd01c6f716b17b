// The recurrence section of the operation editor: presets built from the operation's
// date, the custom panel (interval, weekdays, month day or last day, end), the schedule
// it writes, the preview of the next dates, and the banner of a series instance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace zorvik::appcore::tx {

enum class Preset { None, Daily, Weekly, Monthly, Yearly, Custom };
enum class Frequency { Daily, Weekly, Monthly, Yearly };
enum class EndMode { Never, Until, Count };

inline constexpr int kMaxInterval = 365;
inline constexpr int kMaxEndCount = 999;
inline constexpr int kDefaultEndCount = 12;
inline constexpr int kDefaultUntilDays = 30;

struct RecurrenceDraft {
    Preset preset = Preset::None;
    Frequency frequency = Frequency::Monthly;
    int interval = 1;
    std::vector<int> weekdays;  // 0 = Monday … 6 = Sunday, sorted
    int dayOfMonth = 1;
    bool lastDay = false;
    int month = 1;  // yearly
    EndMode end = EndMode::Never;
    std::optional<std::int64_t> untilDay;  // UTC midnight of the picked day
    int count = kDefaultEndCount;

    bool repeats() const { return preset != Preset::None; }
};

// The preset's schedule from the anchor: interval 1, weekly on its UTC weekday, monthly
// on its UTC day, yearly on its UTC month and day, no end. Custom keeps what is set and
// starts from the monthly preset when coming from "Не повторять".
void choosePreset(RecurrenceDraft& draft, Preset preset, std::int64_t anchor);
// The operation's date changed: a preset follows the new anchor.
void followAnchor(RecurrenceDraft& draft, std::int64_t anchor);
// Interval and count kept in their ranges.
void setInterval(RecurrenceDraft& draft, int interval);
void setEndCount(RecurrenceDraft& draft, int count);
void setDayOfMonth(RecurrenceDraft& draft, int day);
// False (and nothing changed) when it would remove the last chosen day.
bool toggleWeekday(RecurrenceDraft& draft, int weekday);

// The schedule the draft writes for the anchor; null for "Не повторять". An until day
// means 23:59:59.999 UTC of it; none yet means 30 days after the anchor.
Json scheduleJson(const RecurrenceDraft& draft, std::int64_t anchor);
// The draft a stored schedule reads as (custom unless it matches a preset).
RecurrenceDraft draftFromSchedule(const Json& schedule);

// "Ближайшие: 15 марта · 15 апреля · …" or "Нет дат — проверьте окончание".
std::string previewText(const RecurrenceDraft& draft, std::int64_t anchor);

// The series banner: "Каждый месяц, 15-го числа" and "бессрочно · вносится автоматически".
std::string seriesHead(const Json& schedule);
std::string seriesTail(const Json& schedule);

// Label keys for the widgets.
std::string presetLabel(Preset preset);
std::string unitLabel(Frequency frequency);
std::string weekdayShort(int weekday);

}  // namespace zorvik::appcore::tx
