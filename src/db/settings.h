// The settings store over `app_setting`: text values under dotted keys. Each write is
// one statement; several keys change together only inside a caller's batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"

namespace zorvik::db {

struct SettingEntry {
    std::string key;
    std::string value;
    std::int64_t updatedAt = 0;
};

// The stored value, or nothing when the key has no row.
std::optional<std::string> getSetting(const Db& db, const std::string& key);
// Insert, or replace the value and move `updated_at` to `now`.
void setSetting(const Db& db, const std::string& key, const std::string& value, std::int64_t now);
void setSetting(const Db& db, const std::string& key, const std::string& value);
// Insert only when the key has no row; true when this call inserted it.
bool setSettingIfAbsent(const Db& db, const std::string& key, const std::string& value,
                        std::int64_t now);
bool setSettingIfAbsent(const Db& db, const std::string& key, const std::string& value);
void removeSetting(const Db& db, const std::string& key);

// Keys of the family `prefix`: those that start with `prefix` followed by ".", in key
// order. The match is exact and case-sensitive, so "sync.book" never lists
// "sync.bookmarks.x" nor a key that merely matches "_" or "%" as wildcards.
std::vector<SettingEntry> listSettings(const Db& db, const std::string& prefix);
// Every key, in key order.
std::vector<SettingEntry> listAllSettings(const Db& db);
// Removes every key of the family `prefix` (same matching as listSettings).
void removeSettingsWithPrefix(const Db& db, const std::string& prefix);

// The same writes as statements for a caller's atomic batch.
SqlStatement setSettingStatement(const std::string& key, const std::string& value,
                                 std::int64_t now);
SqlStatement removeSettingStatement(const std::string& key);
SqlStatement removeSettingsWithPrefixStatement(const std::string& prefix);

// The value a reader should use: the stored value when the key's registry entry accepts
// it, else the registry default (nothing when the key has none). Unregistered keys read
// their stored value as is.
std::optional<std::string> readSetting(const Db& db, const std::string& key);

// Escapes "\", "%" and "_" for a LIKE pattern written with ESCAPE '\'.
std::string escapeLike(std::string_view text);

}  // namespace zorvik::db
