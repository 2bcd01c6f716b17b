/*
 * Holds the fixed table of known `app_setting` keys and answers two questions: which rule a
 * concrete key falls under, and whether a value fits that rule's kind. Patterns and keys are split
 * on dots and compared segment by segment: "{book}" matches a segment that isUuidText accepts,
 * "{provider}" matches a lower-case id, and any other segment must be equal. A key can therefore
 * match only a pattern with the same number of segments. The registry is built on first use, and
 * lookups scan it in order and return the first match.
 */
#include "db/setting_keys.h"

#include <charconv>
#include <cstdint>

#include "base/json.h"
#include "db/ids.h"

namespace zorvik::db {
namespace {

using K = SettingValueKind;

// Sets only the pattern, kind and default; choices stay empty and both flags false unless a caller
// such as choice overrides them.
SettingKeyRule plain(std::string pattern, SettingValueKind kind,
                     std::optional<std::string> def = std::nullopt) {
    SettingKeyRule rule;
    rule.pattern = std::move(pattern);
    rule.kind = kind;
    rule.defaultValue = std::move(def);
    return rule;
}

SettingKeyRule flag(std::string pattern, std::optional<std::string> def) {
    return plain(std::move(pattern), K::Flag, std::move(def));
}

SettingKeyRule choice(std::string pattern, std::vector<std::string> choices,
                      std::optional<std::string> def, bool mirroredLocally = false) {
    SettingKeyRule rule = plain(std::move(pattern), K::Choice, std::move(def));
    rule.choices = std::move(choices);
    rule.mirroredLocally = mirroredLocally;
    return rule;
}

// Empty segments are kept: "a..b" gives three parts, "" gives one empty part, and a trailing dot
// adds an empty last part, so the counts used by matches stay exact.
std::vector<std::string_view> splitDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        // When no dot remains, npos as the length makes substr take the rest of the text.
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// Upper-case letters, dots and spaces are rejected, as is an empty segment.
bool isProviderId(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Example: "sync.last_at.{book}" has three segments, so "sync.last_at" fails on the count, and
// "sync.last_at.X" passes only when isUuidText accepts X.
bool matches(std::string_view pattern, std::string_view key) {
    auto p = splitDots(pattern);
    auto k = splitDots(key);
    if (p.size() != k.size()) {
        return false;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == "{book}") {
            if (!isUuidText(k[i]))
                return false;
        } else if (p[i] == "{provider}") {
            if (!isProviderId(k[i]))
                return false;
        } else if (p[i] != k[i]) {
            return false;
        }
    }
    return true;
}

// Unlike parseSchemaVersion, this takes a string_view; a leading '-' is accepted, and '+', spaces,
// trailing text or an out-of-range value give nullopt.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty())
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Because the registry is a function-local static, initialisation happens once and is thread-safe,
// and the rule pointers returned by findSettingKey stay valid for the life of the program.
const std::vector<SettingKeyRule>& settingKeyRegistry() {
    static const std::vector<SettingKeyRule> registry = [] {
        std::vector<SettingKeyRule> r;
        // Has no default, so readSetting returns nothing for a missing or bad value; systemManaged
        // marks it as written only by migrations.
        SettingKeyRule schemaVersion = plain("schema_version", K::Decimal);
        schemaVersion.systemManaged = true;
        r.push_back(schemaVersion);
        r.push_back(plain("current_book_id", K::Id));
        r.push_back(plain("current_member_id", K::Id));
        r.push_back(choice("app.language", {"ru", "en"}, "ru", true));
        r.push_back(choice("app.theme", {"light", "dark", "system"}, "system", true));
        r.push_back(choice("updater.channel", {"stable", "beta", "nightly"}, "stable"));
        r.push_back(flag("updater.auto_check_enabled", "1"));
        r.push_back(plain("updater.last_check_at", K::Instant));
        r.push_back(flag("telemetry.opt_in", "0"));
        r.push_back(plain("telemetry.last_ping_at", K::Instant));
        r.push_back(flag("autobackup.before_sync", "1"));
        r.push_back(flag("autobackup.on_sync", "0"));
        r.push_back(flag("autobackup.on_import", "1"));
        r.push_back(flag("autobackup.on_import_rollback", "1"));
        r.push_back(choice("autobackup.every_n_ops", {"0", "10", "50", "100"}, "0"));
        r.push_back(choice("autobackup.retain_days", {"0", "7", "30", "180", "365"}, "30"));
        r.push_back(plain("sync.cloud_connection", K::Json));
        r.push_back(plain("sync.cloud_session", K::Json));
        r.push_back(plain("sync.cloud_last_email", K::Text));
        // A missing or malformed push cursor reads as "0"; the pull cursor below has no default.
        r.push_back(plain("sync.push_cursor.{book}.{provider}", K::Decimal, "0"));
        r.push_back(plain("sync.pull_cursor.{book}.{provider}", K::Json));
        r.push_back(plain("sync.last_at.{book}", K::Instant));
        // This pattern has four segments and "sync.book.{book}" has three, so a key never matches
        // both; it has no default, so an unreadable state reads as nothing.
        r.push_back(
            choice("sync.book.state.{book}",
                   {"active", "paused_manual", "paused_cloud_access_lost", "paused_after_restore"},
                   std::nullopt));
        r.push_back(flag("sync.book.{book}", std::nullopt));
        r.push_back(plain("sync.book.last_owner.{book}", K::Json));
        r.push_back(plain("sync.book.restored_at.{book}", K::Instant));
        r.push_back(plain("sync.pending_leave.{book}", K::Instant));
        return r;
    }();
    return registry;
}

// Returns a pointer into the static registry. When patterns overlap, the earlier entry wins.
const SettingKeyRule* findSettingKey(std::string_view key) {
    for (const auto& rule : settingKeyRegistry()) {
        if (matches(rule.pattern, key)) {
            return &rule;
        }
    }
    return nullptr;
}

bool isValidSettingValue(const SettingKeyRule& rule, std::string_view value) {
    // Instant shares the parser of Decimal but also rejects negatives, so "-1" is a valid Decimal
    // but not a valid Instant; Choice compares exact bytes, so "Dark" fails for app.theme.
    switch (rule.kind) {
        case K::Text:
            return true;
        case K::Decimal:
            return parseDecimal(value).has_value();
        case K::Instant: {
            auto v = parseDecimal(value);
            return v && *v >= 0;
        }
        case K::Flag:
            return value == "1" || value == "0";
        case K::Choice:
            for (const auto& c : rule.choices) {
                if (c == value)
                    return true;
            }
            return false;
        case K::Json:
            return Json::accept(value);
        case K::Id:
            return isUuidText(value);
    }
    // Reached only for a kind value outside the enum's named members.
    return false;
}

}  // namespace zorvik::db
