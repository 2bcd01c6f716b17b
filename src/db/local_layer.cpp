#include "db/local_layer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "host/log.h"

namespace zorvik::db {
namespace {

using host::asInt;
using host::asText;

// Floor division to the UTC day, exact for instants before 1970 as well.
std::string dayOf(const std::string& ms) {
    return "((" + ms + ") - (((" + ms + ") % 86400000) + 86400000) % 86400000) / 86400000";
}
// Year·12 + month − 1 of a UTC day number.
std::string monthOfDay(const std::string& day) {
    return "(CAST(strftime('%Y', (" + day +
           ") * 86400, 'unixepoch') AS INTEGER) * 12 + CAST(strftime('%m', (" + day +
           ") * 86400, 'unixepoch') AS INTEGER) - 1)";
}

struct Dim {
    TotalsDim dim;
    const char* column;  // the operation's column holding the key ("''" for the book)
};
constexpr std::array<Dim, 5> kDims = {{{TotalsDim::Book, "''"},
                                       {TotalsDim::Account, "account_id"},
                                       {TotalsDim::Category, "category_id"},
                                       {TotalsDim::Counterparty, "counterparty_id"},
                                       {TotalsDim::Actor, "actor_member_id"}}};

constexpr const char* kKeyColumns = "book_id, grain, dim, status, period, value, kind, currency";
constexpr const char* kValueColumns = "cnt, pos_sum, neg_sum, neg_cnt";

constexpr const char* kTriggerNames[] = {
    "local_tx_total_ai", "local_tx_total_ad", "local_tx_total_au",  "local_tx_fts_ai",
    "local_tx_fts_ad",   "local_tx_fts_au",   "local_tx_fts_flush", "local_tx_anchor_ad"};

// Objects of the layer besides its triggers; readiness means all of them exist.
constexpr const char* kTableAndIndexNames[] = {
    "local_layer",          "local_tx_total",     "local_tx_fts",        "local_tx_fts_vocab",
    "local_tx_fts_pending", "local_idx_tx_range", "local_idx_tx_cp_last"};

// Queued operations go into the search index this many at a time.
constexpr int kSearchIndexFlushRows = 32;

const char* const kCreateTables[] = {
    "CREATE TABLE local_layer (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    // One row per key and grain. Rows whose count fell to zero are kept until the next
    // rebuild: deleting them in the triggers would cost every write a second statement.
    "CREATE TABLE local_tx_total (book_id TEXT NOT NULL, grain INTEGER NOT NULL, dim INTEGER NOT "
    "NULL, status TEXT NOT NULL, period INTEGER NOT NULL, value TEXT NOT NULL, kind TEXT NOT "
    "NULL, currency TEXT NOT NULL, cnt INTEGER NOT NULL, pos_sum INTEGER NOT NULL, neg_sum "
    "INTEGER NOT NULL, neg_cnt INTEGER NOT NULL, PRIMARY KEY (book_id, grain, dim, status, "
    "period, value, kind, currency)) WITHOUT ROWID",
    // Holds the description in the normal form the search compares (description_norm)
    // and folds nothing more, so ё and е stay distinct and a rare word with a letter the normal
    // form keeps in capitals (CRÈME) is not drowned by its other spellings; every match is
    // still rechecked against description_norm by the caller. Nothing ranks the matches,
    // so no sizes are kept (one table fewer written per operation).
    "CREATE VIRTUAL TABLE local_tx_fts USING fts5(description, tokenize = 'trigram "
    "case_sensitive 1', columnsize = 0)",
    // Operations whose search-index row is not written yet (see kSearchIndexPendingSql).
    "CREATE TABLE local_tx_fts_pending (rowid INTEGER PRIMARY KEY)",
    // Its trigrams, read by range: a needle of one or two characters is the start of every
    // trigram it occurs in (see kSearchIndexPadding), so those trigrams find its candidates.
    "CREATE VIRTUAL TABLE local_tx_fts_vocab USING fts5vocab(local_tx_fts, row)",
    // Range reads (lists, edges of calendar ranges) answered from the index alone.
    "CREATE INDEX local_idx_tx_range ON \"transaction\" (book_id, status, occurred_at, kind, "
    "amount_minor, category_id) WHERE deleted_at IS NULL",
    // The newest completed operation per counterparty is one probe.
    "CREATE INDEX local_idx_tx_cp_last ON \"transaction\" (book_id, counterparty_id, "
    "occurred_at) WHERE deleted_at IS NULL AND status = 'completed' AND counterparty_id IS NOT "
    "NULL",
};

// The journal's sort indexes (see ensureLocalSortIndexes).
struct SortIndex {
    const char* name;
    const char* definition;
};
constexpr SortIndex kSortIndexes[] = {
    // Amount descending walks it backwards: equal amounts then come oldest first.
    {"local_idx_tx_amount",
     "(book_id, status, amount_minor, occurred_at DESC) WHERE deleted_at IS NULL"},
    // The description order, by the very expression the journal orders by (kSortTextKey);
    // walked backwards for descending, equal texts again come oldest first. Plain SQL over
    // description_norm, so that any SQLite tool can check, rebuild and write the index.
    // The schema's triggers fill that column with several UPDATEs, each of which moves the
    // entry; the one expression that computes the key from `description` itself is deeper
    // than SQLite's parser takes.
    {"local_idx_tx_text",
     "(book_id, status, replace(coalesce(description_norm, ''), 'ё', 'е'), occurred_at DESC) "
     "WHERE deleted_at IS NULL"},
    // Operations with neither counterparty nor category: in the category column they sort
    // by their description.
    {"local_idx_tx_bare_text",
     "(book_id, status, replace(coalesce(description_norm, ''), 'ё', 'е'), occurred_at DESC) "
     "WHERE deleted_at IS NULL AND counterparty_id IS NULL AND category_id IS NULL"},
    // Operations without a counterparty, by date and by category and date: the empty
    // group of the counterparty order and the category names of the category column.
    {"local_idx_tx_no_cp",
     "(book_id, occurred_at) WHERE deleted_at IS NULL AND counterparty_id IS NULL"},
    {"local_idx_tx_no_cp_category",
     "(book_id, category_id, occurred_at) WHERE deleted_at IS NULL AND counterparty_id IS NULL"},
};

// The search-index rows of the queued operations that have a description: each one's
// normal form as the schema's triggers store it, and the padding. `alsoWhen` narrows the
// queued rows.
std::string ftsInsertOfPending(const std::string& alsoWhen = "") {
    return std::string(
               "INSERT INTO local_tx_fts (rowid, description) SELECT t.rowid, "
               "t.description_norm || ") +
           kSearchIndexPaddingSql +
           " FROM local_tx_fts_pending p JOIN \"transaction\" t ON t.rowid = p.rowid WHERE "
           "t.description_norm IS NOT NULL" +
           (alsoWhen.empty() ? "" : " AND " + alsoWhen);
}

// A dump loaded into a new file numbers the rows of "transaction" afresh, closing the gaps
// hard deletes left (VACUUM keeps them: the table has indexes), while the search index and
// its queue keep the old numbers. The anchor is "rowid id" of the newest operation when the
// index last took its queue ("0" when there was none): every operation up to it is indexed
// with its text or queued, and it keeps its rowid unless the rows were renumbered. A delete
// of the anchor moves it to the operation below.
constexpr const char* kAnchorKey = "rowid_anchor";
std::string setAnchor() {
    return fmt::format(
        "INSERT INTO local_layer (key, value) SELECT '{}', coalesce((SELECT rowid || ' ' || id "
        "FROM \"transaction\" ORDER BY rowid DESC LIMIT 1), '0') WHERE true ON CONFLICT (key) DO "
        "UPDATE SET value = excluded.value",
        kAnchorKey);
}

// While a bulk write is open (see withBulkTotals) its mark, the largest rowid before it,
// is kept in `local_layer`; rows above the mark are folded in by one grouped pass when it
// closes, so the triggers leave them alone. The same test decides for inserts, updates
// and deletes, so every row is counted exactly once whatever the batch does to it.
constexpr const char* kBulkMarkKey = "bulk_after";
std::string outsideBulk(const std::string& row) {
    return fmt::format(
        "{}.rowid <= coalesce((SELECT CAST(value AS INTEGER) FROM local_layer WHERE key = '{}'), "
        "9223372036854775807)",
        row, kBulkMarkKey);
}

// The rows of one live operation (`row` is NEW or OLD) times `sign`, for every grain and
// every dimension the operation has a value in. The fifteen rows are one VALUES list read
// as a co-routine: a join of two constant subqueries would make SQLite build two
// temporary tables on every write.
std::string rowContribution(const std::string& row, int sign, const std::string& alsoWhen = "") {
    const std::string amount = row + ".amount_minor";
    const std::string day = dayOf(row + ".occurred_at");
    const std::string month = monthOfDay(day);
    std::string values;
    for (int grain = 0; grain <= 2; ++grain) {
        const std::string period = grain == 0 ? "0" : grain == 1 ? month : day;
        for (const auto& d : kDims) {
            const std::string column = d.dim == TotalsDim::Book ? "''" : row + "." + d.column;
            values += fmt::format("{}({}, {}, {}, {})", values.empty() ? "" : ", ", grain,
                                  static_cast<int>(d.dim), period, column);
        }
    }
    const char* s = sign > 0 ? "" : "-";
    return fmt::format(
        "INSERT INTO local_tx_total ({keys}, {vals}) SELECT {r}.book_id, v.column1, v.column2, "
        "{r}.status, v.column3, v.column4, {r}.kind, {r}.currency, {s}1, {s}max({a}, 0), "
        "{s}min({a}, 0), {s}({a} < 0) FROM (VALUES {values}) v WHERE v.column4 IS NOT NULL{when} "
        "ON CONFLICT DO UPDATE SET cnt = cnt + excluded.cnt, pos_sum = pos_sum + "
        "excluded.pos_sum, neg_sum = neg_sum + excluded.neg_sum, neg_cnt = neg_cnt + "
        "excluded.neg_cnt",
        fmt::arg("keys", kKeyColumns), fmt::arg("vals", kValueColumns), fmt::arg("r", row),
        fmt::arg("s", s), fmt::arg("a", amount), fmt::arg("values", values),
        fmt::arg("when", alsoWhen.empty() ? "" : " AND " + alsoWhen));
}

// The columns whose change moves an operation between derived rows.
constexpr const char* kTotalsColumns[] = {
    "book_id",      "account_id", "category_id", "counterparty_id", "actor_member_id", "kind",
    "amount_minor", "currency",   "occurred_at", "status",          "deleted_at"};

std::vector<std::string> triggerStatements() {
    std::string columns;
    std::string changed;
    for (const char* c : kTotalsColumns) {
        columns += std::string(columns.empty() ? "" : ", ") + c;
        changed += std::string(changed.empty() ? "" : " OR ") + "OLD." + c + " IS NOT NEW." + c;
    }
    return {
        "CREATE TRIGGER local_tx_total_ai AFTER INSERT ON \"transaction\" WHEN NEW.deleted_at "
        "IS NULL AND " +
            outsideBulk("NEW") + " BEGIN " + rowContribution("NEW", 1) + "; END",
        "CREATE TRIGGER local_tx_total_ad AFTER DELETE ON \"transaction\" WHEN OLD.deleted_at "
        "IS NULL AND " +
            outsideBulk("OLD") + " BEGIN " + rowContribution("OLD", -1) + "; END",
        "CREATE TRIGGER local_tx_total_au AFTER UPDATE OF " + columns +
            " ON \"transaction\" WHEN " + changed + " BEGIN " +
            rowContribution("OLD", -1, "OLD.deleted_at IS NULL AND " + outsideBulk("OLD")) + "; " +
            rowContribution("NEW", 1, "NEW.deleted_at IS NULL AND " + outsideBulk("NEW")) + "; END",
        // Each index write of its own would add a segment, its structure record and sooner
        // or later a merge to every single write; queued rows go in together, at the
        // latest a moment after the queue reaches kSearchIndexFlushRows rows.
        "CREATE TRIGGER local_tx_fts_ai AFTER INSERT ON \"transaction\" WHEN NEW.description IS "
        "NOT NULL BEGIN INSERT OR IGNORE INTO local_tx_fts_pending (rowid) VALUES (NEW.rowid); "
        "END",
        "CREATE TRIGGER local_tx_fts_ad AFTER DELETE ON \"transaction\" WHEN OLD.description IS "
        "NOT NULL BEGIN DELETE FROM local_tx_fts WHERE rowid = OLD.rowid; DELETE FROM "
        "local_tx_fts_pending WHERE rowid = OLD.rowid; END",
        "CREATE TRIGGER local_tx_fts_au AFTER UPDATE OF description ON \"transaction\" WHEN "
        "OLD.description IS NOT NEW.description BEGIN DELETE FROM local_tx_fts WHERE rowid = "
        "OLD.rowid; INSERT OR IGNORE INTO local_tx_fts_pending (rowid) SELECT NEW.rowid WHERE "
        "NEW.description IS NOT NULL; END",
        // The flush reads each queued operation's normal form as it is now. The operation
        // just queued stays: its statement is still running, and the schema's triggers may
        // not have stored its normal form yet; every other one's statement has finished.
        // A bulk write takes the whole queue when it closes (withBulkTotals): the index
        // gathers one batch's rows in memory, where flushes would cut them into segments.
        fmt::format("CREATE TRIGGER local_tx_fts_flush AFTER INSERT ON local_tx_fts_pending WHEN "
                    "NOT EXISTS (SELECT 1 FROM local_layer WHERE key = '{}') AND (SELECT count(*) "
                    "FROM local_tx_fts_pending) >= {} BEGIN {}; DELETE FROM local_tx_fts_pending "
                    "WHERE rowid != NEW.rowid; {}; END",
                    kBulkMarkKey, kSearchIndexFlushRows, ftsInsertOfPending("p.rowid != NEW.rowid"),
                    setAnchor()),
        fmt::format("CREATE TRIGGER local_tx_anchor_ad AFTER DELETE ON \"transaction\" BEGIN "
                    "UPDATE local_layer SET value = coalesce((SELECT rowid || ' ' || id FROM "
                    "\"transaction\" WHERE rowid < OLD.rowid ORDER BY rowid DESC LIMIT 1), '0') "
                    "WHERE key = '{}' AND value = OLD.rowid || ' ' || OLD.id; END",
                    kAnchorKey),
    };
}

// Every derived row computed afresh from the operations (those `where` also admits): the
// days by a GROUP BY of the live operations, the months and all time rolled up from those
// days.
std::string freshTotalsSelect(const std::string& where = "") {
    std::string days;
    for (const auto& d : kDims) {
        if (!days.empty()) {
            days += " UNION ALL ";
        }
        days += fmt::format(
            "SELECT book_id, 2 AS grain, {dim} AS dim, status, {day} AS period, {col} AS value, "
            "kind, currency, count(*) AS cnt, sum(max(amount_minor, 0)) AS pos_sum, "
            "sum(min(amount_minor, 0)) AS neg_sum, sum(amount_minor < 0) AS neg_cnt "
            "FROM \"transaction\" WHERE deleted_at IS NULL AND {col} IS NOT NULL{where} "
            "GROUP BY book_id, status, period, value, kind, currency",
            fmt::arg("dim", static_cast<int>(d.dim)), fmt::arg("day", dayOf("occurred_at")),
            fmt::arg("col", d.column), fmt::arg("where", where.empty() ? "" : " AND " + where));
    }
    return fmt::format(
        "WITH fresh_day AS MATERIALIZED ({days}) "
        "SELECT * FROM fresh_day "
        "UNION ALL SELECT book_id, 1, dim, status, {month} AS m, value, kind, currency, "
        "sum(cnt), sum(pos_sum), sum(neg_sum), sum(neg_cnt) FROM fresh_day "
        "GROUP BY book_id, dim, status, m, value, kind, currency "
        "UNION ALL SELECT book_id, 0, dim, status, 0, value, kind, currency, "
        "sum(cnt), sum(pos_sum), sum(neg_sum), sum(neg_cnt) FROM fresh_day "
        "GROUP BY book_id, dim, status, value, kind, currency",
        fmt::arg("days", days), fmt::arg("month", monthOfDay("period")));
}

StatementList dropStatements(const Db& db) {
    StatementList out;
    auto rs = db.all(
        "SELECT type, name, coalesce(sql, '') FROM sqlite_master WHERE name LIKE 'local\\_%' "
        "ESCAPE '\\' ORDER BY CASE type WHEN 'trigger' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, "
        "CASE WHEN sql LIKE 'CREATE VIRTUAL%' THEN 0 ELSE 1 END");
    for (const auto& r : rs.rows) {
        const std::string& type = asText(r[0]);
        const std::string name = quoteIdent(asText(r[1]));
        if (type == "trigger") {
            out.push_back({"DROP TRIGGER IF EXISTS " + name, {}});
        } else if (type == "index") {
            if (!asText(r[2]).empty()) {
                out.push_back({"DROP INDEX IF EXISTS " + name, {}});
            }
        } else if (type == "table") {
            // Shadow tables of a virtual table go with it; IF EXISTS skips them then.
            out.push_back({"DROP TABLE IF EXISTS " + name, {}});
        }
    }
    return out;
}

}  // namespace

namespace {

// Looking for the objects scans the whole schema table, and every write's bound check
// asks. The layer appears or goes only with a change of the schema, which changes the
// file's schema cookie, so the answer is kept per file and cookie. Opening, rebuilding
// and dropping forget it: a restored file may carry the same cookie without the layer.
struct ReadinessCache {
    std::mutex mutex;
    std::map<std::string, std::pair<std::int64_t, bool>> known;
};
ReadinessCache& readinessCache() {
    static ReadinessCache cache;
    return cache;
}
std::string fileKey(const Db& db) {
    return db.bridge().pathOf(db.url()).string();
}
void forgetReadiness(const Db& db) {
    auto& cache = readinessCache();
    std::lock_guard lock(cache.mutex);
    cache.known.erase(fileKey(db));
}

bool objectsPresent(const Db& db) {
    static const std::string sql = [] {
        std::string names;
        auto add = [&](const char* n) {
            names += std::string(names.empty() ? "'" : ", '") + n + "'";
        };
        std::for_each(std::begin(kTriggerNames), std::end(kTriggerNames), add);
        std::for_each(std::begin(kTableAndIndexNames), std::end(kTableAndIndexNames), add);
        return "SELECT count(*) FROM sqlite_master WHERE name IN (" + names + ")";
    }();
    constexpr auto kCount = std::size(kTriggerNames) + std::size(kTableAndIndexNames);
    auto row = db.get(sql);
    return row && asInt(row->at(0)) == static_cast<std::int64_t>(kCount);
}

}  // namespace

bool localLayerReady(const Db& db) {
    const auto cookieRow = db.get("PRAGMA schema_version");
    if (!cookieRow) {
        return objectsPresent(db);
    }
    const std::int64_t cookie = asInt(cookieRow->at(0));
    const std::string file = fileKey(db);
    auto& cache = readinessCache();
    {
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.known.find(file);
            it != cache.known.end() && it->second.first == cookie) {
            return it->second.second;
        }
    }
    const bool ready = objectsPresent(db);
    std::lock_guard lock(cache.mutex);
    cache.known[file] = {cookie, ready};
    return ready;
}

namespace {

std::optional<std::string> storedVersion(const Db& db) {
    auto row = db.get("SELECT value FROM local_layer WHERE key = 'version'");
    if (!row) {
        return std::nullopt;
    }
    return asText(row->at(0));
}

}  // namespace

namespace {

std::string sortIndexSql(const SortIndex& index) {
    return fmt::format("CREATE INDEX {} ON \"transaction\" {}", index.name, index.definition);
}

// The sort indexes whose stored definition is not the current one (or that are missing).
std::vector<const SortIndex*> staleSortIndexes(const Db& db) {
    std::map<std::string, std::string> stored;
    for (const auto& r :
         db.all("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND name LIKE "
                "'local\\_idx\\_tx\\_%' ESCAPE '\\'")
             .rows) {
        stored[asText(r[0])] = asText(r[1]);
    }
    std::vector<const SortIndex*> stale;
    for (const auto& index : kSortIndexes) {
        auto it = stored.find(index.name);
        if (it == stored.end() || it->second != sortIndexSql(index)) {
            stale.push_back(&index);
        }
    }
    return stale;
}

}  // namespace

void ensureLocalSortIndexes(const Db& db) {
    // Indexes an earlier version walked, keyed on description_norm under other names.
    StatementList statements{{"DROP INDEX IF EXISTS local_idx_tx_name", {}},
                             {"DROP INDEX IF EXISTS local_idx_tx_bare_name", {}}};
    // An index of an earlier definition (one that called a function only this program
    // registers) is replaced.
    for (const SortIndex* index : staleSortIndexes(db)) {
        statements.push_back({fmt::format("DROP INDEX IF EXISTS {}", index->name), {}});
        statements.push_back({sortIndexSql(*index), {}});
        statements.push_back({fmt::format("ANALYZE {}", index->name), {}});
    }
    db.batch(statements);
}

bool localSortIndexesPresent(const Db& db) {
    return staleSortIndexes(db).empty();
}

namespace {

// Whether the search index and its queue still name the operations they were written for
// (see kAnchorKey): the anchor kept its rowid, and every operation above it is indexed with
// its text or queued, no index entry above it names another text and no queued rowid is
// gone. One statement, so that concurrent writes cannot move the anchor between the reads.
bool searchRowidsHold(const Db& db) {
    static const std::string sql = fmt::format(
        "WITH a AS (SELECT CAST(substr(value, 1, instr(value || ' ', ' ') - 1) AS INTEGER) AS r, "
        "substr(value, instr(value || ' ', ' ') + 1) AS id FROM local_layer WHERE key = '{key}') "
        "SELECT (SELECT count(*) FROM a) = 1 "
        "AND (SELECT r FROM a) = coalesce((SELECT t.rowid FROM \"transaction\" t WHERE t.id = "
        "(SELECT id FROM a)), 0) "
        "AND NOT EXISTS (SELECT 1 FROM \"transaction\" t WHERE t.rowid > (SELECT r FROM a) AND "
        "t.description_norm IS NOT NULL AND t.rowid NOT IN (SELECT rowid FROM "
        "local_tx_fts_pending) AND NOT EXISTS (SELECT 1 FROM local_tx_fts f WHERE f.rowid = "
        "t.rowid AND f.description = t.description_norm || {pad})) "
        "AND NOT EXISTS (SELECT 1 FROM local_tx_fts f WHERE f.rowid > (SELECT r FROM a) AND NOT "
        "EXISTS (SELECT 1 FROM \"transaction\" t WHERE t.rowid = f.rowid AND f.description = "
        "t.description_norm || {pad})) "
        "AND NOT EXISTS (SELECT 1 FROM local_tx_fts_pending p WHERE p.rowid NOT IN (SELECT rowid "
        "FROM \"transaction\"))",
        fmt::arg("key", kAnchorKey), fmt::arg("pad", kSearchIndexPaddingSql));
    auto row = db.get(sql);
    return row && asInt(row->at(0)) != 0;
}

// Version 4 and 5 layers keep every table and its rows: only the triggers change (5 queued
// the search rows and computed their text with a registered function, 4 did neither), and
// the journal's description indexes are replaced by ensureLocalSortIndexes. Their search
// rows hold the same normal form, so a large book is spared a rebuild.
void upgradeInPlace(const Db& db) {
    StatementList statements{
        {"CREATE TABLE IF NOT EXISTS local_tx_fts_pending (rowid INTEGER PRIMARY KEY)", {}}};
    for (const auto& r : db.all("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name "
                                "LIKE 'local\\_%' ESCAPE '\\'")
                             .rows) {
        statements.push_back({"DROP TRIGGER IF EXISTS " + quoteIdent(asText(r[0])), {}});
    }
    for (auto& sql : triggerStatements()) {
        statements.push_back({std::move(sql), {}});
    }
    statements.push_back({setAnchor(), {}});
    statements.push_back({"UPDATE local_layer SET value = ? WHERE key = 'version'",
                          {std::to_string(kLocalLayerVersion)}});
    db.batch(statements);
    forgetReadiness(db);
}

}  // namespace

bool ensureLocalLayer(const Db& db) {
    // A database without operations (a bare file in a test of the opener) has nothing to
    // derive from.
    if (!db.get("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'transaction'")) {
        return false;
    }
    forgetReadiness(db);
    if (db.get("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'local_layer'")) {
        const auto version = storedVersion(db);
        if (version == "4" || version == "5") {
            upgradeInPlace(db);
        }
    }
    if (objectsPresent(db) && storedVersion(db) == std::to_string(kLocalLayerVersion)) {
        if (!localSortIndexesPresent(db)) {
            ensureLocalSortIndexes(db);
        }
        if (searchRowidsHold(db)) {
            return false;
        }
        host::logInfo(
            "[zorvik] the search index names operations by numbers this file no longer gives "
            "them (a dump loaded into a new file renumbers them): rebuilding the local layer");
    } else {
        host::logInfo("[zorvik] the local layer is missing or stale: rebuilding it");
    }
    try {
        rebuildLocalLayer(db);
    } catch (const std::exception& e) {
        // A book stored before amounts were bounded can hold totals beyond int64. The
        // ledger still opens: without the layer every read goes to the operations.
        host::logWarn(std::string("[zorvik] the local layer could not be built: ") + e.what());
        try {
            dropLocalLayer(db);
        } catch (const std::exception&) {
        }
        return false;
    }
    return true;
}

namespace {

// The stored normal forms the search and the journal compare, where they differ from what
// their texts give (an edit by hand; the schema's triggers keep them otherwise): a column,
// its table and its text.
struct NormColumn {
    const char* table;
    const char* column;
    const char* text;
    const char* label;  // in the count "N <label>"
};
constexpr NormColumn kNormColumns[] = {
    {"\"transaction\"", "description_norm", "description", "операций (description_norm)"},
    {"category", "name_norm", "name", "категорий (name_norm)"},
    {"counterparty", "name_norm", "name", "контрагентов (name_norm)"},
};

}  // namespace

void rebuildLocalLayer(const Db& db, const std::function<void(const std::string&)>& progress) {
    forgetReadiness(db);
    const auto started = std::chrono::steady_clock::now();
    if (progress) {
        auto row = db.get("SELECT count(*) FROM \"transaction\"");
        progress(fmt::format("Пересборка локальных индексов: {} операций…",
                             row ? asInt(row->at(0)) : 0));
    }
    StatementList statements = dropStatements(db);
    // The search index is written from description_norm and the journal sorts by it: a
    // normal form changed by hand is brought back to its text first. These columns never
    // enter the change log; every device derives them itself.
    for (const auto& c : kNormColumns) {
        statements.push_back({fmt::format("UPDATE {0} SET {1} = text_norm({2}) WHERE {1} IS NOT "
                                          "text_norm({2})",
                                          c.table, c.column, c.text),
                              {}});
    }
    for (const char* sql : kCreateTables) {
        statements.push_back({sql, {}});
    }
    statements.push_back({fmt::format("INSERT INTO local_tx_total ({}, {}) {}", kKeyColumns,
                                      kValueColumns, freshTotalsSelect()),
                          {}});
    statements.push_back({std::string("INSERT INTO local_tx_fts (rowid, description) SELECT rowid, "
                                      "description_norm || ") +
                              kSearchIndexPaddingSql +
                              " FROM \"transaction\" WHERE description_norm IS NOT NULL",
                          {}});
    for (auto& sql : triggerStatements()) {
        statements.push_back({std::move(sql), {}});
    }
    statements.push_back({"INSERT INTO local_layer (key, value) VALUES ('version', ?)",
                          {std::to_string(kLocalLayerVersion)}});
    statements.push_back({setAnchor(), {}});
    // The planner needs the new indexes' statistics to prefer them where they help.
    statements.push_back({"ANALYZE local_idx_tx_range", {}});
    statements.push_back({"ANALYZE local_idx_tx_cp_last", {}});
    db.batch(statements);
    ensureLocalSortIndexes(db);
    if (progress) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        progress(fmt::format("Локальные индексы пересобраны за {:.1f} с.", ms / 1000.0));
    }
}

void dropLocalLayer(const Db& db) {
    forgetReadiness(db);
    db.batch(dropStatements(db));
}

StatementList withBulkTotals(const Db& db, StatementList body) {
    if (body.empty() || !localLayerReady(db)) {
        return body;
    }
    // The mark is read inside the batch, under its write lock. At the very top of the
    // rowid range SQLite picks new rowids at random, so no mark is set there and the
    // triggers count every row themselves.
    static const std::string open = fmt::format(
        "INSERT INTO local_layer (key, value) SELECT '{}', m FROM (SELECT coalesce(max(rowid), "
        "0) AS m FROM \"transaction\") WHERE m < 9000000000000000000 ON CONFLICT (key) DO "
        "UPDATE SET value = excluded.value",
        kBulkMarkKey);
    static const std::string fold = fmt::format(
        "INSERT INTO local_tx_total ({keys}, {vals}) SELECT * FROM ({fresh}) WHERE true ON "
        "CONFLICT DO UPDATE SET cnt = cnt + excluded.cnt, pos_sum = pos_sum + excluded.pos_sum, "
        "neg_sum = neg_sum + excluded.neg_sum, neg_cnt = neg_cnt + excluded.neg_cnt",
        fmt::arg("keys", kKeyColumns), fmt::arg("vals", kValueColumns),
        fmt::arg("fresh", freshTotalsSelect(fmt::format(
                              "rowid > (SELECT CAST(value AS INTEGER) FROM local_layer WHERE "
                              "key = '{}')",
                              kBulkMarkKey))));
    // The queue waited while the mark was set: the batch's rows, and whatever was queued
    // before, go into the search index in one pass, as they are at the end of the batch.
    static const std::string flush = ftsInsertOfPending();
    static const std::string anchor = setAnchor();
    static const std::string close =
        fmt::format("DELETE FROM local_layer WHERE key = '{}'", kBulkMarkKey);
    StatementList out;
    out.reserve(body.size() + 6);
    out.push_back({open, {}});
    for (auto& st : body) {
        out.push_back(std::move(st));
    }
    out.push_back({fold, {}});
    out.push_back({flush, {}});
    out.push_back({"DELETE FROM local_tx_fts_pending", {}});
    out.push_back({anchor, {}});
    out.push_back({close, {}});
    return out;
}

StatementList withBookLayerRebuilt(const Db& db, const std::string& bookId, StatementList body) {
    if (body.empty() || !localLayerReady(db)) {
        return body;
    }
    // Per row, the triggers would write fifteen derived rows and a search entry for each
    // deleted and each inserted operation; one pass over the book's new rows does it all.
    // Dropping and creating them is part of the batch, so a failure brings them back.
    static const std::string bookRows = "(SELECT rowid FROM \"transaction\" WHERE book_id = ?)";
    StatementList out;
    out.reserve(body.size() + std::size(kTriggerNames) * 2 + 8);
    for (const char* name : kTriggerNames) {
        out.push_back({fmt::format("DROP TRIGGER IF EXISTS {}", name), {}});
    }
    out.push_back({"DELETE FROM local_tx_fts WHERE rowid IN " + bookRows, {bookId}});
    out.push_back({"DELETE FROM local_tx_fts_pending WHERE rowid IN " + bookRows, {bookId}});
    out.push_back({"DELETE FROM local_tx_total WHERE book_id = ?", {bookId}});
    for (auto& st : body) {
        out.push_back(std::move(st));
    }
    static const std::string totals =
        fmt::format("INSERT INTO local_tx_total ({}, {}) {}", kKeyColumns, kValueColumns,
                    freshTotalsSelect("book_id = ?1"));
    out.push_back({totals, {bookId}});
    static const std::string search =
        std::string(
            "INSERT INTO local_tx_fts (rowid, description) SELECT rowid, "
            "description_norm || ") +
        kSearchIndexPaddingSql +
        " FROM \"transaction\" WHERE book_id = ? AND description_norm IS NOT NULL";
    out.push_back({search, {bookId}});
    for (auto& sql : triggerStatements()) {
        out.push_back({std::move(sql), {}});
    }
    out.push_back({setAnchor(), {}});
    return out;
}

std::vector<std::string> verifyLocalLayer(const Db& db) {
    std::vector<std::string> problems;
    if (!objectsPresent(db)) {
        problems.push_back(
            "Локальный слой неполон: нет части таблиц, индексов или триггеров. Выполните "
            "«zorvik-cli db rebuild-index».");
        return problems;
    }
    auto version = storedVersion(db);
    if (version != std::to_string(kLocalLayerVersion)) {
        problems.push_back(fmt::format("Версия локального слоя {} вместо {}.",
                                       version.value_or("—"), kLocalLayerVersion));
    }
    static const char* const kGrainNames[] = {"всё время", "месяц", "день"};
    static const char* const kDimNames[] = {"книга", "счёт", "категория", "контрагент", "участник"};
    // Rows left at zero by the triggers equal absent rows of the fresh GROUP BY. EXCEPT
    // both ways sorts each side once; a join on eight columns of two CTEs would not.
    auto rs = db.all(fmt::format(
        "WITH fresh AS MATERIALIZED ({fresh}), stored AS MATERIALIZED (SELECT {keys}, {vals} "
        "FROM local_tx_total WHERE cnt != 0 OR pos_sum != 0 OR neg_sum != 0 OR neg_cnt != 0) "
        "SELECT * FROM (SELECT 1 AS fresh_side, * FROM (SELECT * FROM fresh EXCEPT SELECT * "
        "FROM stored) LIMIT 10) UNION ALL SELECT * FROM (SELECT 0, * FROM (SELECT * FROM stored "
        "EXCEPT SELECT * FROM fresh) LIMIT 10)",
        fmt::arg("fresh", freshTotalsSelect()), fmt::arg("keys", kKeyColumns),
        fmt::arg("vals", kValueColumns)));
    struct Side {
        std::optional<std::string> fresh;
        std::optional<std::string> stored;
    };
    std::map<std::string, Side> differences;
    for (const auto& r : rs.rows) {
        const auto grain = asInt(r[2]);
        const auto dim = asInt(r[3]);
        const std::string key =
            fmt::format("книга {}, {} {}, {} «{}», статус {}, вид {}, валюта {}", asText(r[1]),
                        grain >= 0 && grain <= 2 ? kGrainNames[grain] : "?", asInt(r[5]),
                        dim >= 0 && dim <= 4 ? kDimNames[dim] : "?", asText(r[6]), asText(r[4]),
                        asText(r[7]), asText(r[8]));
        const std::string sums =
            fmt::format("{} шт. (+{} / {})", asInt(r[9]), asInt(r[10]), asInt(r[11]));
        (asInt(r[0]) != 0 ? differences[key].fresh : differences[key].stored) = sums;
    }
    for (const auto& [key, side] : differences) {
        problems.push_back(fmt::format(
            "Производные итоги расходятся с операциями: {}: по операциям {}, в итогах {}.", key,
            side.fresh.value_or("нет"), side.stored.value_or("нет")));
    }
    // Normal forms changed by hand: the search compares description_norm and the names'
    // name_norm, and the index holds description_norm, so they are stale alike.
    std::string stale;
    for (const auto& c : kNormColumns) {
        auto row = db.get(fmt::format("SELECT count(*) FROM {0} WHERE {1} IS NOT text_norm({2})",
                                      c.table, c.column, c.text));
        if (row && asInt(row->at(0)) != 0) {
            stale += fmt::format("{}{} {}", stale.empty() ? "" : ", ", asInt(row->at(0)), c.label);
        }
    }
    if (!stale.empty()) {
        problems.push_back(
            "Нормальные формы текстов для поиска расходятся с самими текстами: " + stale + ".");
    }
    try {
        db.run("INSERT INTO local_tx_fts (local_tx_fts, rank) VALUES ('integrity-check', 0)");
    } catch (const std::exception& e) {
        problems.push_back(std::string("Поисковый индекс повреждён: ") + e.what());
    }
    auto fts = db.get(
        std::string("SELECT (SELECT count(*) FROM \"transaction\" t LEFT JOIN local_tx_fts f ON "
                    "f.rowid = t.rowid WHERE t.rowid NOT IN (SELECT rowid FROM "
                    "local_tx_fts_pending) AND t.description_norm || ") +
        kSearchIndexPaddingSql +
        " IS NOT f.description), (SELECT count(*) FROM local_tx_fts f LEFT JOIN \"transaction\" t "
        "ON t.rowid = f.rowid WHERE t.rowid IS NULL), (SELECT count(*) FROM local_tx_fts_pending "
        "WHERE rowid NOT IN (SELECT rowid FROM \"transaction\"))");
    if (fts && (asInt(fts->at(0)) != 0 || asInt(fts->at(1)) != 0 || asInt(fts->at(2)) != 0)) {
        problems.push_back(fmt::format(
            "Поисковый индекс расходится с описаниями операций: {} операций без верной записи, "
            "{} лишних записей, {} строк очереди без операции.",
            asInt(fts->at(0)), asInt(fts->at(1)), asInt(fts->at(2))));
    }
    return problems;
}

}  // namespace zorvik::db
