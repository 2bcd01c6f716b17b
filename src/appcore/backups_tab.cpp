/*
 * Builds the backups tab: three summary figures over this book's backups, the autobackup title and
 * summary, and a paged, newest-first list grouped by how many days ago each backup was made.
 * readBackupsTab gathers the store listing, the settings, the live book names and the database
 * clock into a BackupsTabInput, and backupsTabView computes everything from that input alone.
 * Sizes, ages and dates are formatted here, with the decimal mark taken from the current language.
 */
#include "appcore/backups_tab.h"

#include <algorithm>

#include "host/sql_value.h"
#include "i18n/translator.h"
#include "insights/local_calendar.h"
#include "ledger/local_month.h"

namespace zorvik::appcore {
namespace {

namespace kind = dataformat::backup_kind;

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 86'400'000;

// The figure counts the backups of the last 30 days; the list groups within 30 days.
constexpr std::int64_t kRecentDays = 30;

// Prints an integer scaled by 10^digits as a decimal: scaled 153 with digits 1 gives "15,3" in
// Russian and "15.3" otherwise, and the padding makes 1005 with digits 2 read "10,05".
std::string decimal(std::int64_t scaled, int digits) {
    std::int64_t unit = 1;
    for (int i = 0; i < digits; ++i) {
        unit *= 10;
    }
    std::string fraction = std::to_string(scaled % unit);
    fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
    const char* point = i18n::currentLanguage() == i18n::Language::Ru ? "," : ".";
    return std::to_string(scaled / unit) + point + fraction;
}

// `bytes` in units of 2^shift, rounded to `digits` decimals.
std::int64_t scaledUnits(std::int64_t bytes, int shift, int digits) {
    std::int64_t unit = 1;
    for (int i = 0; i < digits; ++i) {
        unit *= 10;
    }
    // Adding half the divisor rounds the remainder half up: 1536 bytes with shift 10 and digits 1
    // give 1*10 + (512*10+512)/1024 = 15, read as 1.5.
    const std::int64_t divisor = std::int64_t{1} << shift;
    // Whole units and the remainder apart, so that a huge size cannot overflow.
    return (bytes / divisor) * unit + ((bytes % divisor) * unit + divisor / 2) / divisor;
}

std::string shortDay(const insights::LocalDate& date) {
    return std::to_string(date.day) + " " +
           i18n::t("period.month.short." + std::to_string(date.month));
}

// Characters 11 to 15 of the local ISO text are the HH:MM part.
std::string hoursMinutes(std::int64_t epochMs) {
    return insights::formatLocalIso(epochMs).substr(11, 5);  // "YYYY-MM-DDTHH:MM:SS"
}

// The first letter upper-case: Latin and the Russian alphabet (the catalogue's texts).
std::string capitalised(std::string s) {
    if (s.empty()) {
        return s;
    }
    // Works on raw UTF-8 bytes; a first letter outside the listed ranges is returned unchanged.
    auto* b = reinterpret_cast<unsigned char*>(s.data());
    if (b[0] >= 'a' && b[0] <= 'z') {
        b[0] = static_cast<unsigned char>(b[0] - 'a' + 'A');
    } else if (s.size() >= 2 && b[0] == 0xD0 && b[1] >= 0xB0 && b[1] <= 0xBF) {
        b[1] = static_cast<unsigned char>(b[1] - 0x20);  // а–п → А–П
    } else if (s.size() >= 2 && b[0] == 0xD1 && b[1] >= 0x80 && b[1] <= 0x8F) {
        b[0] = 0xD0;  // р–я → Р–Я
        b[1] = static_cast<unsigned char>(b[1] + 0x20);
    } else if (s.size() >= 2 && b[0] == 0xD1 && b[1] == 0x91) {
        b[0] = 0xD0;  // ё → Ё
        b[1] = 0x81;
    }
    return s;
}

// Buckets by calendar days between local dates, not by elapsed time: 0 or a future day is today, 1
// is yesterday, 2 to 6 give the day with the genitive month, 7 to 30 last-week, and beyond that
// earlier.
std::string groupTitle(std::int64_t createdAt, std::int64_t now) {
    const auto day = insights::localDateOf(createdAt);
    const std::int64_t days = insights::daysBetween(day, insights::localDateOf(now));
    if (days <= 0) {
        return i18n::t("backups.group.today");
    }
    if (days == 1) {
        return i18n::t("backups.group.yesterday");
    }
    if (days < 7) {
        return std::to_string(day.day) + " " +
               i18n::t("period.month.genitive." + std::to_string(day.month));
    }
    if (days <= kRecentDays) {
        return i18n::t("backups.group.last-week");
    }
    return i18n::t("backups.group.earlier");
}

}  // namespace

std::string formatBackupSize(std::int64_t bytes) {
    // Negative sizes are shown as 0 bytes.
    bytes = std::max<std::int64_t>(bytes, 0);
    if (bytes < 1024) {
        return std::to_string(bytes) + " " + i18n::t("backups.unit.b");
    }
    // A size that rounds up to 1024 of a unit is shown in the next one.
    if (const auto kb = scaledUnits(bytes, 10, 1); kb < 10240) {
        return decimal(kb, 1) + " " + i18n::t("backups.unit.kb");
    }
    if (const auto mb = scaledUnits(bytes, 20, 1); mb < 10240) {
        return decimal(mb, 1) + " " + i18n::t("backups.unit.mb");
    }
    // Gigabytes get two decimals and no larger unit follows.
    return decimal(scaledUnits(bytes, 30, 2), 2) + " " + i18n::t("backups.unit.gb");
}

std::string backupAge(std::int64_t createdAt, std::int64_t now) {
    // A createdAt after now gives age 0 and reads as just now; ages under 30 days show the day,
    // older ones the month title.
    const std::int64_t age = std::max<std::int64_t>(now - createdAt, 0);
    if (age < kMinuteMs) {
        return i18n::t("backups.age.just-now");
    }
    if (age < kHourMs) {
        return i18n::t("backups.age.minutes", {{"n", age / kMinuteMs}});
    }
    if (age < kDayMs) {
        return i18n::t("backups.age.hours", {{"n", age / kHourMs}});
    }
    if (age < kRecentDays * kDayMs) {
        return shortDay(insights::localDateOf(createdAt));
    }
    return ledger::localMonthTitle(ledger::localMonthOf(createdAt));
}

std::string backupKindLabel(std::string_view k) {
    return i18n::t("backups.kind." + std::string(k));
}

std::string backupFigureKind(std::string_view k) {
    // The summary figure gives the counter kind its own label; every other kind uses the list
    // label.
    if (k == kind::kEveryNOps) {
        return i18n::t("backups.kind.by-counter");
    }
    return backupKindLabel(k);
}

std::string backupKindBadge(std::string_view k, int everyNOps) {
    // The counter badge shows N when everyNOps is 0 or less.
    if (k == kind::kEveryNOps) {
        return i18n::t("backups.badge.every-n-ops",
                       {{"n", everyNOps > 0 ? std::to_string(everyNOps) : std::string("N")}});
    }
    return i18n::t("backups.badge." + std::string(k));
}

bool autobackupEnabled(const dataformat::BackupSettings& s) {
    // retainDays alone does not count as enabled, although the summary lists it.
    return s.beforeSync || s.onSync || s.onImport || s.onImportRollback || s.everyNOps > 0;
}

std::string autobackupSummary(const dataformat::BackupSettings& s) {
    std::vector<std::string> items;
    // The two sync flags share one item.
    if (s.beforeSync || s.onSync) {
        items.push_back(i18n::t("backups.auto.sync"));
    }
    if (s.onImport) {
        items.push_back(i18n::t("backups.auto.import"));
    }
    if (s.onImportRollback) {
        items.push_back(i18n::t("backups.auto.rollback"));
    }
    if (s.everyNOps > 0) {
        items.push_back(i18n::t("backups.auto.every-n", {{"count", s.everyNOps}}));
    }
    if (s.retainDays > 0) {
        items.push_back(i18n::t("backups.auto.retain", {{"count", s.retainDays}}));
    }
    if (items.empty()) {
        return i18n::t("backups.auto.none");
    }
    std::string joined;
    for (const auto& item : items) {
        joined += (joined.empty() ? "" : " · ") + item;
    }
    // Only the first letter of the joined line is capitalised, so "x · y" becomes "X · y".
    return capitalised(std::move(joined));
}

BackupsTabView backupsTabView(const BackupsTabInput& in) {
    BackupsTabView view;
    view.settings = in.settings;

    // The count and size figures cover bookEntries only: the count takes entries from the last 30
    // days in milliseconds, while the size sums every entry whatever its age.
    const std::int64_t recentFrom = in.now - kRecentDays * kDayMs;
    const auto recent =
        std::count_if(in.bookEntries.begin(), in.bookEntries.end(),
                      [&](const dataformat::BackupEntry& e) { return e.createdAt >= recentFrom; });
    view.count = {i18n::t("backups.figure.count"), std::to_string(recent),
                  i18n::t("backups.figure.count.hint")};
    std::int64_t total = 0;
    for (const auto& e : in.bookEntries) {
        total += e.byteSize;
    }
    view.size = {i18n::t("backups.figure.size"), formatBackupSize(total),
                 i18n::t("backups.figure.size.hint")};
    // The newest entry is found by createdAt; with no entries the figure shows a dash and the none
    // hint.
    const auto newest =
        std::max_element(in.bookEntries.begin(), in.bookEntries.end(),
                         [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
    if (newest == in.bookEntries.end()) {
        view.last = {i18n::t("backups.figure.last"), "—", i18n::t("backups.figure.last.none")};
    } else {
        view.last = {i18n::t("backups.figure.last"), backupAge(newest->createdAt, in.now),
                     backupFigureKind(newest->kind)};
    }

    view.autoTitle =
        i18n::t(autobackupEnabled(in.settings) ? "backups.auto.title" : "backups.auto.title.off");
    view.autoSummary = autobackupSummary(in.settings);

    // The list works on listed, which may hold other books' backups; stable_sort keeps the store's
    // order among equal timestamps.
    std::vector<dataformat::BackupEntry> listed = in.listed;
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    // An empty list returns before paging, so no page fields are set here.
    if (listed.empty()) {
        view.emptyText = i18n::t("backups.empty");
        return view;
    }
    // The current row: the backup restored last when it is still listed, else the newest.
    std::string currentId = listed.front().id;
    if (in.restoredId && std::any_of(listed.begin(), listed.end(),
                                     [&](const auto& e) { return e.id == *in.restoredId; })) {
        currentId = *in.restoredId;
    }

    const auto pageSize = static_cast<std::int64_t>(dataformat::kBackupListPageSize);
    const auto count = static_cast<std::int64_t>(listed.size());
    // Ceiling division: with a page size of 10, 25 entries would give 3 pages; a requested page
    // outside 1..pageCount is clamped.
    view.pageCount = static_cast<int>((count + pageSize - 1) / pageSize);
    view.page = std::clamp(in.page, 1, view.pageCount);
    view.hasEarlier = view.page < view.pageCount;
    view.hasLater = view.page > 1;
    // A single page gets no label.
    if (view.pageCount > 1) {
        view.pageLabel = i18n::t("backups.page", {{"page", view.page}, {"total", view.pageCount}});
    }
    const std::int64_t from = (view.page - 1) * pageSize;
    const std::int64_t to = std::min(count, from + pageSize);
    for (std::int64_t i = from; i < to; ++i) {
        const auto& e = listed[static_cast<std::size_t>(i)];
        BackupRowView row;
        row.entry = e;
        row.time = shortDay(insights::localDateOf(e.createdAt)) + " · " + hoursMinutes(e.createdAt);
        row.kindLabel = backupKindLabel(e.kind);
        row.current = e.id == currentId;
        row.badge = row.current ? i18n::t("backups.badge.now")
                                : backupKindBadge(e.kind, in.settings.everyNOps);
        row.size = formatBackupSize(e.byteSize);
        // Rows from another book carry that book's name, or the deleted text when its id is not
        // among the live books.
        if (e.bookId != in.bookId) {
            const auto name = in.bookNames.find(e.bookId);
            row.bookNote =
                name != in.bookNames.end() ? name->second : i18n::t("backups.book-deleted");
        }
        // Rows arrive newest first, so equal titles sit together and a new group opens whenever
        // the title changes; each page starts its groups afresh.
        std::string title = groupTitle(e.createdAt, in.now);
        if (view.groups.empty() || view.groups.back().title != title) {
            view.groups.push_back({std::move(title), {}});
        }
        view.groups.back().rows.push_back(std::move(row));
    }
    return view;
}

BackupsTabView readBackupsTab(const db::Db& db, const dataformat::BackupStore& store,
                              const std::string& bookId, bool allBooks,
                              const std::optional<std::string>& restoredId, int page) {
    BackupsTabInput in;
    in.bookId = bookId;
    // With allBooks the store lists every book and bookEntries keeps only this book's entries;
    // otherwise both lists are the same.
    in.listed = store.list(allBooks ? std::nullopt : std::optional(bookId));
    if (allBooks) {
        std::copy_if(in.listed.begin(), in.listed.end(), std::back_inserter(in.bookEntries),
                     [&](const auto& e) { return e.bookId == bookId; });
    } else {
        in.bookEntries = in.listed;
    }
    in.settings = dataformat::readBackupSettings(db);
    in.restoredId = restoredId;
    // Only books without deleted_at are named, so a backup of a deleted book gets the deleted
    // note.
    for (const auto& row : db.all("SELECT id, name FROM book WHERE deleted_at IS NULL").rows) {
        in.bookNames.emplace(host::asText(row[0]), host::asText(row[1]));
    }
    in.page = page;
    // Ages and group titles are measured against the database clock, not the system's.
    in.now = db.now();
    return backupsTabView(in);
}

}  // namespace zorvik::appcore
