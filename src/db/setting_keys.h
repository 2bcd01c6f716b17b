// The registry of `app_setting` keys: which keys exist, what their values look like
// and what a reader gets when a key is absent or its value unreadable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::db {

enum class SettingValueKind {
    Text,     // any text
    Decimal,  // a decimal integer
    Instant,  // ms since the epoch, decimal, not negative
    Flag,     // "1" or "0"
    Choice,   // one of `choices`
    Json,     // a JSON text (records)
    Id,       // a row id (lower-case UUID)
};

struct SettingKeyRule {
    // Dotted key; "{book}" stands for a book id, "{provider}" for a sync provider id.
    std::string pattern;
    SettingValueKind kind = SettingValueKind::Text;
    std::vector<std::string> choices;
    std::optional<std::string> defaultValue;
    // Written only by the program itself (migrations); refused by generic setters.
    bool systemManaged = false;
    // Also kept in local storage under the same key, for the first frame before the
    // database is open.
    bool mirroredLocally = false;
};

const std::vector<SettingKeyRule>& settingKeyRegistry();

// The rule whose pattern matches `key`, or null for a key that is not registered.
const SettingKeyRule* findSettingKey(std::string_view key);

bool isValidSettingValue(const SettingKeyRule& rule, std::string_view value);

}  // namespace zorvik::db
