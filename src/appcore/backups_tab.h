// What the "Бэкапы" tab of the settings shows: the three figures of the book's backups,
// the summary of the automatic triggers, and the list grouped by local day, a page of
// ten rows at a time. Every text is in the current language; times on the local clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataformat/backup_store.h"
#include "dataformat/backups.h"
#include "db/query.h"

namespace zorvik::appcore {

// "512 Б", "1,5 КБ", "12,0 МБ", "1,25 ГБ".
std::string formatBackupSize(std::int64_t bytes);
// How long ago the newest backup was taken: "только что", "5 мин назад", "3 ч назад",
// "12 дек" under 30 days, else "декабрь 2026".
std::string backupAge(std::int64_t createdAt, std::int64_t now);
// The kind as the list names it ("перед импортом", "каждые N операций").
std::string backupKindLabel(std::string_view kind);
// The kind beside the newest backup's age ("по счётчику" for every-n-ops).
std::string backupFigureKind(std::string_view kind);
// The short badge of a row ("импорт", "50 оп." with the current N).
std::string backupKindBadge(std::string_view kind, int everyNOps);
// The enabled triggers joined with " · " and capitalised, or the hint to set them up.
std::string autobackupSummary(const dataformat::BackupSettings& settings);
bool autobackupEnabled(const dataformat::BackupSettings& settings);

struct BackupRowView {
    dataformat::BackupEntry entry;
    std::string time;       // "15 дек · 14:05"
    std::string kindLabel;  // "ручной"
    std::string badge;      // "сейчас" on the current row, else the kind's badge
    std::string size;       // "1,5 КБ"
    bool current = false;
    // Under "все книги": the name of another book, or "книга удалена".
    std::string bookNote;
};

struct BackupGroupView {
    std::string title;  // "Сегодня", "Вчера", "12 декабря", "На прошлой неделе", "Раньше"
    std::vector<BackupRowView> rows;
};

struct BackupFigure {
    std::string label;
    std::string value;
    std::string hint;
};

struct BackupsTabView {
    BackupFigure count;  // "Бэкапов": the last 30 days
    BackupFigure last;   // "Последний": the newest one's age and kind
    BackupFigure size;   // "Размер архива"
    std::string autoTitle;
    std::string autoSummary;
    dataformat::BackupSettings settings;
    std::vector<BackupGroupView> groups;  // the rows of `page`, newest first
    int page = 1;                         // 1 = the newest rows
    int pageCount = 1;
    std::string pageLabel;  // "Стр. 1 из 3"; empty with one page
    bool hasEarlier = false;
    bool hasLater = false;
    std::string emptyText;  // when the list has no rows
};

struct BackupsTabInput {
    std::string bookId;
    // The book's own backups for the figures; the listed ones (every book's under "все
    // книги") for the list.
    std::vector<dataformat::BackupEntry> bookEntries;
    std::vector<dataformat::BackupEntry> listed;
    dataformat::BackupSettings settings;
    // The backup restored last since the program started, if it is still listed.
    std::optional<std::string> restoredId;
    // Names of the live books; a listed book missing here has been deleted.
    std::map<std::string, std::string> bookNames;
    int page = 1;
    std::int64_t now = 0;
};

BackupsTabView backupsTabView(const BackupsTabInput& input);

// Reads the folder and the settings and builds the view.
BackupsTabView readBackupsTab(const db::Db& db, const dataformat::BackupStore& store,
                              const std::string& bookId, bool allBooks,
                              const std::optional<std::string>& restoredId, int page);

}  // namespace zorvik::appcore
