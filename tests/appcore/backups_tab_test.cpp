// The backups tab's figures, texts and list: sizes, ages, the trigger summary, grouping
// by local day, the current row, pages, and every book's backups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "appcore/backups_tab.h"
#include "appcore_test_support.h"
#include "db/settings.h"
#include "i18n/translator.h"

namespace zorvik::appcore {
namespace {

using dataformat::BackupEntry;
using dataformat::BackupSettings;

// Millisecond units, since every timestamp in these tests is in epoch milliseconds.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;
// 2026-03-10 12:00 UTC, 15:00 in Moscow.
constexpr std::int64_t kNow = 1'773'144'000'000;

// Three distinct book ids. kOther gets a row in the book table in the last test; kGone never does.
const std::string kBook = "11111111-1111-4111-8111-111111111111";
const std::string kOther = "22222222-2222-4222-8222-222222222222";
const std::string kGone = "33333333-3333-4333-8333-333333333333";

struct BackupsTab : ::testing::Test {
    // Backup times are grouped and printed in local time, so the zone is pinned through tzset to
    // fix day boundaries and clock times. Russian is set because most expected texts are Russian.
    void SetUp() override {
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        i18n::setLanguage(i18n::Language::Ru);
    }
    // Restores Russian and UTC, so later tests in the same binary do not inherit English or this
    // zone.
    void TearDown() override {
        i18n::setLanguage(i18n::Language::Ru);
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// The id is the file name built from book, time and kind, so entries with the same three values
// share an id. The restored-backup checks below rely on this.
BackupEntry entry(const std::string& book, std::int64_t createdAt, const std::string& kind,
                  std::int64_t size = 1000) {
    return {dataformat::backupFileName(book, createdAt, kind), book, kind, createdAt, size};
}

// Flattens the groups into "title:rowcount" strings, so a single comparison checks their order,
// names and sizes.
std::vector<std::string> titles(const BackupsTabView& view) {
    std::vector<std::string> out;
    for (const auto& g : view.groups) {
        out.push_back(g.title + ":" + std::to_string(g.rows.size()));
    }
    return out;
}

TEST_F(BackupsTab, SizesInBytesKilobytesMegabytesAndGigabytes) {
    // Plain bytes below 1024; kilobytes and megabytes with one decimal, gigabytes with two, and a
    // decimal comma in Russian. For example, 1536 / 1024 = 1.5 gives "1,5 КБ". The last case shows
    // that gigabytes are the largest unit.
    const std::vector<std::pair<std::int64_t, std::string>> ru = {
        {0, "0 Б"},
        {1023, "1023 Б"},
        {1024, "1,0 КБ"},
        {1536, "1,5 КБ"},
        {1'048'575, "1,0 МБ"},  // 1023.999 KB rounds to the next unit
        {5 * 1'048'576 + 524'288, "5,5 МБ"},
        {1'073'741'824, "1,00 ГБ"},
        {1'610'612'736, "1,50 ГБ"},
        {5'000'000'000'000'000'000, "4656612873,08 ГБ"},
    };
    for (const auto& [bytes, expected] : ru) {
        EXPECT_EQ(formatBackupSize(bytes), expected) << bytes;
    }
    i18n::setLanguage(i18n::Language::En);
    EXPECT_EQ(formatBackupSize(1536), "1.5 KB");
    EXPECT_EQ(formatBackupSize(100), "100 B");
}

TEST_F(BackupsTab, AgeOfTheNewestBackup) {
    // Under a minute, and a time a few seconds in the future, read as "just now". Then come
    // minutes, floored (59 min 59 s gives 59), then hours, then day and month. Somewhere between
    // 29 and 40 days old, the text becomes month name and year.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {kNow - 30'000, "только что"},
        {kNow + 5'000, "только что"},  // a clock a little behind the file
        {kNow - 5 * kMinute, "5 мин назад"},
        {kNow - 59 * kMinute - 59'000, "59 мин назад"},
        {kNow - 3 * kHour, "3 ч назад"},
        {kNow - 2 * kDay, "8 мар"},
        {kNow - 29 * kDay, "9 фев"},
        {kNow - 40 * kDay, "январь 2026"},
    };
    for (const auto& [createdAt, expected] : cases) {
        EXPECT_EQ(backupAge(createdAt, kNow), expected) << createdAt;
    }
    i18n::setLanguage(i18n::Language::En);
    EXPECT_EQ(backupAge(kNow - 5 * kMinute, kNow), "5 min ago");
    EXPECT_EQ(backupAge(kNow - 40 * kDay, kNow), "January 2026");
}

TEST_F(BackupsTab, SummaryOfTheEnabledTriggers) {
    EXPECT_EQ(autobackupSummary(BackupSettings{}),
              "При синхронизации · перед импортом · при откате импорта · чистить старше 30 дней");
    // The fifth field is the operation counter and the sixth the retention days, as the texts
    // show. The defaults enable the sync, pre-import and rollback triggers with 30-day retention.
    BackupSettings onlyCounter{false, false, false, false, 50, 0};
    EXPECT_EQ(autobackupSummary(onlyCounter), "Каждые 50 операций");
    BackupSettings onlyIncoming{false, true, false, false, 0, 7};
    EXPECT_EQ(autobackupSummary(onlyIncoming), "При синхронизации · чистить старше 7 дней");
    BackupSettings none{false, false, false, false, 0, 0};
    EXPECT_EQ(autobackupSummary(none),
              "Триггеры пока не выбраны — нажмите «Настроить», чтобы "
              "включить автобэкап.");
    EXPECT_FALSE(autobackupEnabled(none));
    // Retention alone thins backups but takes none.
    EXPECT_FALSE(autobackupEnabled({false, false, false, false, 0, 30}));
    EXPECT_TRUE(autobackupEnabled(onlyCounter));
    i18n::setLanguage(i18n::Language::En);
    EXPECT_EQ(autobackupSummary(BackupSettings{}),
              "On sync · before import · on import rollback · remove older than 30 days");
}

// Five 1 KB backups spread over 40 days. The count covers only the last 30 days (4), while the
// size sums all five: 5 × 1024 = 5120 bytes gives "5,0 КБ".
TEST_F(BackupsTab, FiguresGroupsBadgesAndTheCurrentRow) {
    BackupsTabInput in;
    in.bookId = kBook;
    in.now = kNow;
    in.settings.everyNOps = 50;
    in.bookEntries = {
        entry(kBook, kNow - 5 * kMinute, "manual", 1024),
        // 22:30 UTC the day before is 01:30 today in Moscow.
        entry(kBook, kNow - 13 * kHour - 30 * kMinute, "pre-restore", 1024),
        entry(kBook, kNow - 2 * kDay, "import", 1024),
        entry(kBook, kNow - 10 * kDay, "every-n-ops", 1024),
        entry(kBook, kNow - 40 * kDay, "sync", 1024),
    };
    in.listed = in.bookEntries;
    // Today holds the manual backup and the pre-restore one. The pre-restore time is after local
    // midnight in the pinned zone, so it falls on today. The 2-day-old backup gets a dated group,
    // the 10-day-old one last week, and the 40-day-old one earlier.
    BackupsTabView view = backupsTabView(in);
    EXPECT_EQ(view.count.label, "Бэкапов");
    EXPECT_EQ(view.count.value, "4");  // the 40-day-old one is not among the last 30 days
    EXPECT_EQ(view.count.hint, "за последние 30 дней");
    EXPECT_EQ(view.last.value, "5 мин назад");
    EXPECT_EQ(view.last.hint, "ручной");
    EXPECT_EQ(view.size.value, "5,0 КБ");
    EXPECT_EQ(view.size.hint, "на этом устройстве");
    EXPECT_EQ(view.autoTitle, "Автобэкап включён");
    EXPECT_EQ(titles(view), (std::vector<std::string>{"Сегодня:2", "8 марта:1",
                                                      "На прошлой неделе:1", "Раньше:1"}));
    const auto& today = view.groups[0].rows;
    EXPECT_EQ(today[0].time, "10 мар · 14:55");
    EXPECT_EQ(today[1].time, "10 мар · 01:30");
    // With no restoredId, the newest row is current and shows the "now" badge instead of its kind.
    EXPECT_TRUE(today[0].current);
    EXPECT_EQ(today[0].badge, "сейчас");
    EXPECT_EQ(today[1].kindLabel, "перед восстановлением");
    EXPECT_EQ(view.groups[2].rows[0].kindLabel, "каждые N операций");
    EXPECT_EQ(view.groups[2].rows[0].badge, "50 оп.");
    EXPECT_EQ(view.groups[3].rows[0].badge, "синхр.");
    EXPECT_EQ(view.groups[1].rows[0].size, "1,0 КБ");
    EXPECT_TRUE(view.emptyText.empty());
    EXPECT_TRUE(view.pageLabel.empty());

    // The backup restored last is the current row while it is listed.
    in.restoredId = in.bookEntries[2].id;
    // restoredId makes the 2-day-old import row current, and the newest row falls back to its kind
    // as badge.
    view = backupsTabView(in);
    EXPECT_FALSE(view.groups[0].rows[0].current);
    EXPECT_EQ(view.groups[0].rows[0].badge, "ручной");
    EXPECT_TRUE(view.groups[1].rows[0].current);
    in.restoredId = entry(kBook, kNow - kDay, "manual").id;  // deleted since
    in.settings.everyNOps = 0;
    // An id absent from the list leaves the newest row current again. With the counter set to
    // zero, the counter badge shows N instead of a number.
    view = backupsTabView(in);
    EXPECT_TRUE(view.groups[0].rows[0].current);
    EXPECT_EQ(view.groups[2].rows[0].badge, "N оп.");

    // The newest kind by counter reads as such beside the age.
    in.bookEntries = {entry(kBook, kNow - 3 * kHour, "every-n-ops")};
    EXPECT_EQ(backupsTabView(in).last.hint, "по счётчику");
}

// 23 rows at one-hour steps, ten per page: ceil(23 / 10) = 3 pages, with 3 rows on the last. Page
// 1 has older pages after it, and the last page has newer ones before it.
TEST_F(BackupsTab, PagesOfTenNewestFirst) {
    BackupsTabInput in;
    in.bookId = kBook;
    in.now = kNow;
    for (int i = 0; i < 23; ++i) {
        in.listed.push_back(entry(kBook, kNow - i * kHour, "manual"));
    }
    in.bookEntries = in.listed;
    BackupsTabView view = backupsTabView(in);
    EXPECT_EQ(view.pageCount, 3);
    EXPECT_EQ(view.pageLabel, "Стр. 1 из 3");
    EXPECT_TRUE(view.hasEarlier);
    EXPECT_FALSE(view.hasLater);
    EXPECT_EQ(view.groups[0].rows.front().entry.createdAt, kNow);

    in.page = 99;  // a page beyond the end (rows deleted meanwhile) shows the last one
    view = backupsTabView(in);
    // The requested page is clamped to pageCount, 3, instead of showing an empty page.
    EXPECT_EQ(view.page, 3);
    EXPECT_EQ(view.pageLabel, "Стр. 3 из 3");
    EXPECT_FALSE(view.hasEarlier);
    EXPECT_TRUE(view.hasLater);
    std::size_t rows = 0;
    for (const auto& g : view.groups) {
        rows += g.rows.size();
        for (const auto& r : g.rows) {
            EXPECT_FALSE(r.current);  // the current row is on the first page
        }
    }
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(view.groups.back().rows.back().entry.createdAt, kNow - 22 * kHour);

    in.listed.resize(10);
    // With ten listed rows there is a single page, and the page label is empty.
    EXPECT_TRUE(backupsTabView(in).pageLabel.empty());
}

TEST_F(BackupsTab, EmptyList) {
    BackupsTabInput in;
    in.bookId = kBook;
    in.now = kNow;
    // With no entries there are no groups: a dash for the last backup, and zero for both count and
    // size.
    const BackupsTabView view = backupsTabView(in);
    EXPECT_TRUE(view.groups.empty());
    EXPECT_EQ(view.emptyText,
              "Бэкапов пока нет. Они появятся автоматически при следующем запуске приложения.");
    EXPECT_EQ(view.last.value, "—");
    EXPECT_EQ(view.last.hint, "бэкапов нет");
    EXPECT_EQ(view.count.value, "0");
    EXPECT_EQ(view.size.value, "0 Б");
}

// Every book's backups, read from the folder: the figures stay the book's own, other
// books are named, and a book that no longer exists is marked deleted.
TEST_F(BackupsTab, AllBooksFromTheFolder) {
    // A real store and backup folder. kOther is inserted into the book table so its name can be
    // shown; kGone is not. The counter setting is read from the database.
    test::AppHome home;
    auto store = home.open();
    store->db().run(
        "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
        "device_id) VALUES (?, 'Дача', 'personal', 'RUB', 0, 0, '0', 'd')",
        {kOther});
    db::setSetting(store->db(), "autobackup.every_n_ops", "100");
    const auto backups = dataformat::BackupStore::underLocalData(home.dirs.localData);
    const std::int64_t now = store->db().now();
    backups.write(kBook, "manual", std::string(2048, 'a'), now - kHour);
    backups.write(kOther, "import", std::string(10, 'b'), now - 2 * kHour);
    backups.write(kGone, "every-n-ops", std::string(10, 'c'), now - 3 * kHour);

    // Passing true lists every book's backups in the folder, while the figures stay the book's
    // own: one backup of 2048 bytes, which gives "2,0 КБ". With false, only the book's single row
    // remains.
    BackupsTabView view = readBackupsTab(store->db(), backups, kBook, true, std::nullopt, 1);
    EXPECT_EQ(view.count.value, "1");
    EXPECT_EQ(view.size.value, "2,0 КБ");
    EXPECT_EQ(view.settings.everyNOps, 100);
    std::vector<BackupRowView> rows;
    for (const auto& g : view.groups) {
        rows.insert(rows.end(), g.rows.begin(), g.rows.end());
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].bookNote, "");
    EXPECT_EQ(rows[1].bookNote, "Дача");
    EXPECT_EQ(rows[2].bookNote, "книга удалена");
    // The counter badge takes its number from the database setting, even for a deleted book's
    // backup.
    EXPECT_EQ(rows[2].badge, "100 оп.");

    view = readBackupsTab(store->db(), backups, kBook, false, std::nullopt, 1);
    ASSERT_EQ(view.groups.size(), 1u);
    EXPECT_EQ(view.groups[0].rows.size(), 1u);
}

}  // namespace
}  // namespace zorvik::appcore
