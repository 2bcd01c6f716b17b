/*
 * Converts the editor's recurrence draft into a schedule JSON and back, and renders the texts
 * around it. Presets and the fields derived from the anchor use its UTC parts (weekday, day,
 * month), while preview dates are shown in local time. previewText builds the JSON from the draft
 * and asks the ledger for the next four occurrences. seriesHead and seriesTail read a stored
 * schedule back through draftFromSchedule before formatting it. The setters clamp values into the
 * ranges the header defines.
 */
#include "appcore/tx_recurrence.h"

#include <algorithm>
#include <ctime>

#include "i18n/translator.h"
#include "ledger/recurrence.h"

namespace zorvik::appcore::tx {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Floors to whole seconds even before the epoch: ms = -1 gives second -1, where plain division
// would give 0.
std::tm utcParts(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

// Same flooring as utcParts, but broken down in the process's local time zone; only the preview
// dates use it.
std::tm localParts(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

// Monday = 0.
int utcWeekday(std::int64_t ms) {
    // tm_wday counts from Sunday = 0. Adding 6 modulo 7 makes Monday 0 and Sunday 6.
    return (utcParts(ms).tm_wday + 6) % 7;
}

// Floor division by the day length: ms = -1 gives day -1, the midnight before the epoch rather
// than the epoch itself.
std::int64_t utcMidnight(std::int64_t ms) {
    std::int64_t day = ms / kDayMs;
    if (ms % kDayMs < 0) {
        --day;
    }
    return day * kDayMs;
}

// These names serve both as the schedule's "kind" value and as i18n key suffixes. The trailing
// return only answers values outside the enum.
const char* frequencyName(Frequency f) {
    switch (f) {
        case Frequency::Daily:
            return "daily";
        case Frequency::Weekly:
            return "weekly";
        case Frequency::Monthly:
            return "monthly";
        case Frequency::Yearly:
            return "yearly";
    }
    return "monthly";
}

// Indexed by the Monday = 0 weekday that utcWeekday returns.
constexpr const char* kWeekdayCodes[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

std::string dayMonth(std::int64_t ms) {
    const std::tm parts = localParts(ms);
    return i18n::t("tx-recur.dayMonth",
                   {{"day", parts.tm_mday},
                    {"month", i18n::t("tx-recur.month." + std::to_string(parts.tm_mon + 1))}});
}

}  // namespace

// None only records the preset and leaves the other fields as they were. Custom coming from None
// first fills the draft as the monthly preset through the recursive call, then marks it Custom
// again. Custom coming from any other preset keeps the current fields.
void choosePreset(RecurrenceDraft& draft, Preset preset, std::int64_t anchor) {
    const Preset before = draft.preset;
    draft.preset = preset;
    if (preset == Preset::None) {
        return;
    }
    const std::tm parts = utcParts(anchor);
    if (preset == Preset::Custom) {
        if (before == Preset::None) {
            choosePreset(draft, Preset::Monthly, anchor);
            draft.preset = Preset::Custom;
        }
        return;
    }
    // Each fixed preset resets the whole shape from the anchor, including the fields its frequency
    // does not use. For example, an anchor on 15 March UTC gives dayOfMonth 15 and month 3. Yearly
    // is the only preset that reaches the default branch.
    draft.interval = 1;
    draft.end = EndMode::Never;
    draft.lastDay = false;
    draft.weekdays = {utcWeekday(anchor)};
    draft.dayOfMonth = parts.tm_mday;
    draft.month = parts.tm_mon + 1;
    switch (preset) {
        case Preset::Daily:
            draft.frequency = Frequency::Daily;
            break;
        case Preset::Weekly:
            draft.frequency = Frequency::Weekly;
            break;
        case Preset::Monthly:
            draft.frequency = Frequency::Monthly;
            break;
        default:
            draft.frequency = Frequency::Yearly;
            break;
    }
}

// None and Custom ignore the new date. A fixed preset is rebuilt from it, so a monthly preset
// moves to the new day of the month.
void followAnchor(RecurrenceDraft& draft, std::int64_t anchor) {
    if (draft.preset != Preset::None && draft.preset != Preset::Custom) {
        choosePreset(draft, draft.preset, anchor);
    }
}

void setInterval(RecurrenceDraft& draft, int interval) {
    draft.interval = std::clamp(interval, 1, kMaxInterval);
}

void setEndCount(RecurrenceDraft& draft, int count) {
    draft.count = std::clamp(count, 1, kMaxEndCount);
}

void setDayOfMonth(RecurrenceDraft& draft, int day) {
    draft.dayOfMonth = std::clamp(day, 1, 31);
}

// Returns false for a day outside 0..6 or when removing the only chosen day. Adding re-sorts the
// list, so {0,4} plus 2 gives {0,2,4}.
bool toggleWeekday(RecurrenceDraft& draft, int weekday) {
    if (weekday < 0 || weekday > 6) {
        return false;
    }
    auto it = std::find(draft.weekdays.begin(), draft.weekdays.end(), weekday);
    if (it != draft.weekdays.end()) {
        if (draft.weekdays.size() == 1) {
            return false;
        }
        draft.weekdays.erase(it);
        return true;
    }
    draft.weekdays.push_back(weekday);
    std::sort(draft.weekdays.begin(), draft.weekdays.end());
    return true;
}

Json scheduleJson(const RecurrenceDraft& draft, std::int64_t anchor) {
    if (!draft.repeats()) {
        return Json();
    }
    Json s = Json::object();
    s["kind"] = frequencyName(draft.frequency);
    s["anchor"] = ledger::formatIsoInstant(anchor);
    s["interval"] = draft.interval;
    switch (draft.frequency) {
        case Frequency::Weekly: {
            Json days = Json::array();
            // An empty list falls back to the anchor's UTC weekday, so a weekly schedule always
            // names at least one day.
            std::vector<int> chosen =
                draft.weekdays.empty() ? std::vector<int>{utcWeekday(anchor)} : draft.weekdays;
            for (int d : chosen) {
                days.push_back(kWeekdayCodes[d]);
            }
            s["days_of_week"] = std::move(days);
            break;
        }
        case Frequency::Monthly:
            // For monthly, exactly one of last_day and day_of_month is written.
            if (draft.lastDay) {
                s["last_day"] = true;
            } else {
                s["day_of_month"] = draft.dayOfMonth;
            }
            break;
        case Frequency::Yearly:
            s["month"] = draft.month;
            s["day_of_month"] = draft.dayOfMonth;
            break;
        case Frequency::Daily:
            break;
    }
    Json end = Json::object();
    switch (draft.end) {
        case EndMode::Never:
            end["mode"] = "never";
            break;
        case EndMode::Count:
            end["mode"] = "count";
            end["count"] = draft.count;
            break;
        case EndMode::Until: {
            // The end day is widened to its last millisecond in UTC. With no day picked, the
            // anchor's day plus kDefaultUntilDays (30) is used: an anchor on 1 March gives 31
            // March 23:59:59.999 UTC.
            const std::int64_t day = draft.untilDay
                                         ? utcMidnight(*draft.untilDay)
                                         : utcMidnight(anchor + kDefaultUntilDays * kDayMs);
            end["mode"] = "until";
            end["until"] = ledger::formatIsoInstant(day + kDayMs - 1);
            break;
        }
    }
    s["end"] = std::move(end);
    return s;
}

// A schedule the ledger cannot parse yields the default draft (None, monthly, interval 1, day 1).
// Missing weekdays, day or month are taken from the anchor's UTC parts, and interval and count are
// clamped to the header's limits.
RecurrenceDraft draftFromSchedule(const Json& schedule) {
    RecurrenceDraft d;
    const auto s = ledger::parseRecurrenceSchedule(schedule);
    if (!s) {
        return d;
    }
    using K = ledger::RecurrenceSchedule::Kind;
    d.frequency = s->kind == K::Daily     ? Frequency::Daily
                  : s->kind == K::Weekly  ? Frequency::Weekly
                  : s->kind == K::Monthly ? Frequency::Monthly
                                          : Frequency::Yearly;
    d.interval = static_cast<int>(std::clamp<std::int64_t>(s->interval, 1, kMaxInterval));
    d.weekdays = s->weekdays;
    if (d.weekdays.empty()) {
        d.weekdays = {utcWeekday(s->anchor)};
    }
    d.dayOfMonth = s->dayOfMonth.value_or(utcParts(s->anchor).tm_mday);
    d.lastDay = s->lastDay;
    d.month = s->month.value_or(utcParts(s->anchor).tm_mon + 1);
    switch (s->endMode) {
        case ledger::RecurrenceSchedule::EndMode::Never:
            d.end = EndMode::Never;
            break;
        case ledger::RecurrenceSchedule::EndMode::Count:
            d.end = EndMode::Count;
            d.count = static_cast<int>(std::clamp<std::int64_t>(s->count, 1, kMaxEndCount));
            break;
        case ledger::RecurrenceSchedule::EndMode::Until:
            d.end = EndMode::Until;
            if (s->until) {
                d.untilDay = utcMidnight(*s->until);
            }
            break;
    }
    // The draft reads as a fixed preset only with interval 1, no end, a single weekday for weekly,
    // and no last-day rule for monthly; anything else opens as Custom. The day and month are not
    // compared with the anchor.
    const bool preset = d.interval == 1 && d.end == EndMode::Never &&
                        (d.frequency != Frequency::Weekly || d.weekdays.size() == 1) &&
                        (d.frequency != Frequency::Monthly || !d.lastDay);
    if (!preset) {
        d.preset = Preset::Custom;
    } else {
        d.preset = d.frequency == Frequency::Daily     ? Preset::Daily
                   : d.frequency == Frequency::Weekly  ? Preset::Weekly
                   : d.frequency == Frequency::Monthly ? Preset::Monthly
                                                       : Preset::Yearly;
    }
    return d;
}

// Returns empty for a non-repeating draft. When the ledger finds no upcoming dates, for instance
// because the end falls before the next one, the empty-preview text is shown instead.
std::string previewText(const RecurrenceDraft& draft, std::int64_t anchor) {
    const Json schedule = scheduleJson(draft, anchor);
    if (schedule.is_null()) {
        return {};
    }
    const auto next = ledger::nextOccurrences(schedule, anchor, 4);
    if (next.empty()) {
        return i18n::t("tx-recur.preview.empty");
    }
    std::string dates;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (i > 0) {
            dates += " · ";
        }
        dates += dayMonth(next[i]);
    }
    return i18n::t("tx-recur.preview.label") + ": " + dates;
}

std::string seriesHead(const Json& schedule) {
    // Goes through draftFromSchedule, so an unparsable schedule is described as the default
    // monthly schedule on day 1.
    const RecurrenceDraft d = draftFromSchedule(schedule);
    const std::string unitKey = std::string("tx-recur.sum.unit.") + frequencyName(d.frequency);
    std::string head =
        d.interval == 1
            ? i18n::t(std::string("tx-recur.sum.every.") + frequencyName(d.frequency))
            : i18n::t("tx-recur.sum.everyN",
                      {{"count", d.interval}, {"unit", i18n::t(unitKey, {{"count", d.interval}})}});
    switch (d.frequency) {
        case Frequency::Weekly:
            // A single weekday uses the dative form of its name; several are listed by their short
            // names, separated by commas.
            if (d.weekdays.size() == 1) {
                head += " " + i18n::t("tx-recur.sum.onDay",
                                      {{"day", i18n::t("tx-recur.weekday.dative." +
                                                       std::to_string(d.weekdays.front()))}});
            } else {
                std::string days;
                for (int w : d.weekdays) {
                    days += (days.empty() ? "" : ", ") + weekdayShort(w);
                }
                head += " " + i18n::t("tx-recur.sum.onDays", {{"days", days}});
            }
            break;
        case Frequency::Monthly:
            head += ", " + (d.lastDay ? i18n::t("tx-recur.sum.lastDay")
                                      : i18n::t("tx-recur.sum.monthDay", {{"day", d.dayOfMonth}}));
            break;
        case Frequency::Yearly:
            head +=
                ", " + i18n::t("tx-recur.dayMonth",
                               {{"day", d.dayOfMonth},
                                {"month", i18n::t("tx-recur.month." + std::to_string(d.month))}});
            break;
        case Frequency::Daily:
            break;
    }
    return head;
}

std::string seriesTail(const Json& schedule) {
    const RecurrenceDraft d = draftFromSchedule(schedule);
    std::string end;
    switch (d.end) {
        case EndMode::Never:
            end = i18n::t("tx-recur.sum.never");
            break;
        case EndMode::Count:
            end = i18n::t("tx-recur.sum.count", {{"count", d.count}});
            break;
        case EndMode::Until: {
            // The end day is printed as dd.mm.yyyy from its UTC parts, matching how scheduleJson
            // stores it as a UTC day.
            const std::tm parts = utcParts(d.untilDay.value_or(0));
            char date[16];
            std::snprintf(date, sizeof date, "%02d.%02d.%04d", parts.tm_mday, parts.tm_mon + 1,
                          parts.tm_year + 1900);
            end = i18n::t("tx-recur.sum.until", {{"date", std::string(date)}});
            break;
        }
    }
    // The end text is always followed by the automatic-entry note.
    return end + " · " + i18n::t("tx-recur.sum.auto");
}

std::string presetLabel(Preset preset) {
    switch (preset) {
        case Preset::None:
            return i18n::t("tx-recur.preset.none");
        case Preset::Daily:
            return i18n::t("tx-recur.preset.daily");
        case Preset::Weekly:
            return i18n::t("tx-recur.preset.weekly");
        case Preset::Monthly:
            return i18n::t("tx-recur.preset.monthly");
        case Preset::Yearly:
            return i18n::t("tx-recur.preset.yearly");
        case Preset::Custom:
            return i18n::t("tx-recur.preset.custom");
    }
    return {};
}

std::string unitLabel(Frequency frequency) {
    return i18n::t(std::string("tx-recur.unit.") + frequencyName(frequency));
}

std::string weekdayShort(int weekday) {
    // An out-of-range weekday is clamped into 0..6 before the key is built.
    return i18n::t("tx-recur.weekday." + std::to_string(std::clamp(weekday, 0, 6)));
}

}  // namespace zorvik::appcore::tx
