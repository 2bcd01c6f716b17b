/*
 * Wraps the `app_setting` table: reads and writes of single keys through Db, the same writes as
 * statements for a caller's batch, and listing and deletion of key families by a byte range on the
 * key. readSetting places the key registry over the raw read and replaces an absent or malformed
 * value with the rule's default.
 */
#include "db/settings.h"

#include "db/setting_keys.h"

namespace zorvik::db {
namespace {

// The column's TEXT affinity turns numbers into text; only a blob written by hand can
// still arrive, and it is no setting value.
std::optional<std::string> settingText(const host::SqlValue& v) {
    // A null or blob value gives nullopt, just as a missing row does for getSetting.
    if (const auto* text = std::get_if<std::string>(&v))
        return *text;
    return std::nullopt;
}

// Keys of the family `prefix` lie in ["prefix.", "prefix/") in byte order, because "/"
// is the byte after ".". A range on the primary key needs no LIKE wildcards (and so no
// escaping) and, unlike LIKE, does not fold ASCII case.
struct KeyRange {
    std::string from;
    std::string to;
};
// Example: the prefix "sync.book" gives ["sync.book.", "sync.book/"); "sync.book.x" falls inside,
// while "sync.bookmarks.x" falls outside because 'm' sorts after '/'.
KeyRange familyRange(const std::string& prefix) {
    return {prefix + ".", prefix + "/"};
}

}  // namespace

std::optional<std::string> getSetting(const Db& db, const std::string& key) {
    auto row = db.get("SELECT value FROM app_setting WHERE key = ?", {key});
    if (!row) {
        return std::nullopt;
    }
    return settingText(row->at(0));
}

// The upsert keeps exactly one row per key: a second write replaces the value and the time, and
// never adds a row.
SqlStatement setSettingStatement(const std::string& key, const std::string& value,
                                 std::int64_t now) {
    return {
        "INSERT INTO app_setting (key, value, updated_at) VALUES (?, ?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
        {key, value, now}};
}

SqlStatement removeSettingStatement(const std::string& key) {
    return {"DELETE FROM app_setting WHERE key = ?", {key}};
}

void setSetting(const Db& db, const std::string& key, const std::string& value, std::int64_t now) {
    auto s = setSettingStatement(key, value, now);
    db.run(s.sql, s.params);
}

void setSetting(const Db& db, const std::string& key, const std::string& value) {
    setSetting(db, key, value, db.now());
}

bool setSettingIfAbsent(const Db& db, const std::string& key, const std::string& value,
                        std::int64_t now) {
    auto result = db.run(
        "INSERT INTO app_setting (key, value, updated_at) VALUES (?, ?, ?) "
        "ON CONFLICT(key) DO NOTHING",
        {key, value, now});
    // A key that already exists makes the insert do nothing, so rowsAffected is 0 and the stored
    // value is left as it was.
    return result.rowsAffected > 0;
}

bool setSettingIfAbsent(const Db& db, const std::string& key, const std::string& value) {
    return setSettingIfAbsent(db, key, value, db.now());
}

void removeSetting(const Db& db, const std::string& key) {
    auto s = removeSettingStatement(key);
    db.run(s.sql, s.params);
}

namespace {

std::vector<SettingEntry> entriesOf(const host::ResultSet& rs) {
    std::vector<SettingEntry> out;
    out.reserve(rs.rows.size());
    for (const auto& row : rs.rows) {
        // A non-text value lists as "" and a null updated_at lists as 0, so one bad row does not
        // stop the listing.
        out.push_back({host::asText(row[0]), settingText(row[1]).value_or(""),
                       host::asOptInt(row[2]).value_or(0)});
    }
    return out;
}

}  // namespace

std::vector<SettingEntry> listSettings(const Db& db, const std::string& prefix) {
    auto range = familyRange(prefix);
    return entriesOf(db.all(
        "SELECT key, value, updated_at FROM app_setting WHERE key >= ? AND key < ? ORDER BY key",
        {range.from, range.to}));
}

std::vector<SettingEntry> listAllSettings(const Db& db) {
    return entriesOf(db.all("SELECT key, value, updated_at FROM app_setting ORDER BY key"));
}

SqlStatement removeSettingsWithPrefixStatement(const std::string& prefix) {
    auto range = familyRange(prefix);
    return {"DELETE FROM app_setting WHERE key >= ? AND key < ?", {range.from, range.to}};
}

void removeSettingsWithPrefix(const Db& db, const std::string& prefix) {
    auto s = removeSettingsWithPrefixStatement(prefix);
    db.run(s.sql, s.params);
}

// Example: "updater.channel" stored as "alpha" fails the Choice check and reads as "stable";
// "beta" reads as stored; a bad "sync.book.state.X" reads as nothing because that rule has no
// default.
std::optional<std::string> readSetting(const Db& db, const std::string& key) {
    auto stored = getSetting(db, key);
    const SettingKeyRule* rule = findSettingKey(key);
    if (!rule) {
        return stored;
    }
    if (stored && isValidSettingValue(*rule, *stored)) {
        return stored;
    }
    return rule->defaultValue;
}

// Example: "a_b%" becomes "a\_b\%", so each character matches only itself under ESCAPE '\'.
std::string escapeLike(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace zorvik::db
