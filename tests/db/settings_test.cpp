/*
 * Tests the settings layer over app_setting: get, set, replace and remove, insert-only writes,
 * prefix listing and deletion, typed reads with defaults, and the registry of key patterns. Each
 * test starts from a fresh TestDb whose clock begins at test::kT0 and stamps updated_at on every
 * write.
 */
#include "db/settings.h"

#include <gtest/gtest.h>

#include "db/setting_keys.h"
#include "db_test_support.h"

namespace zorvik::db {
namespace {

using test::TestDb;

// A book id that the {book} placeholder accepts, unlike "NOT-A-BOOK" below.
constexpr const char* kBook = "018bcfe5-6800-7abc-9def-0123456789ab";

std::vector<std::string> keysOf(const std::vector<SettingEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.key);
    return out;
}

TEST(SettingsTest, ReadWriteReplaceRemove) {
    TestDb t;
    EXPECT_EQ(getSetting(t.db, "app.theme"), std::nullopt);

    setSetting(t.db, "app.theme", "dark");
    EXPECT_EQ(getSetting(t.db, "app.theme"), "dark");
    EXPECT_EQ(t.scalarInt("SELECT updated_at FROM app_setting WHERE key = 'app.theme'"), test::kT0);

    // A replace must move updated_at to the advanced clock (kT0 + 5000) and still leave one row
    // for the key.
    t.clock.advance(5'000);
    setSetting(t.db, "app.theme", "light");
    EXPECT_EQ(getSetting(t.db, "app.theme"), "light");
    EXPECT_EQ(t.scalarInt("SELECT updated_at FROM app_setting WHERE key = 'app.theme'"),
              test::kT0 + 5'000);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM app_setting WHERE key = 'app.theme'"), 1);

    // Returns false and keeps the stored value when the key exists, and true when it wrote.
    EXPECT_FALSE(setSettingIfAbsent(t.db, "app.theme", "system"));
    EXPECT_EQ(getSetting(t.db, "app.theme"), "light");
    EXPECT_TRUE(setSettingIfAbsent(t.db, "telemetry.opt_in", "1"));
    EXPECT_EQ(getSetting(t.db, "telemetry.opt_in"), "1");

    removeSetting(t.db, "app.theme");
    EXPECT_EQ(getSetting(t.db, "app.theme"), std::nullopt);
    removeSetting(t.db, "app.theme");  // absent: nothing to do
}

TEST(SettingsTest, ListPrefixMatchesOnlyItsOwnFamily) {
    TestDb t;
    std::string b = kBook;
    for (const std::string& key :
         {"sync.book." + b, "sync.book.state." + b, "sync.book.last_owner." + b,
          std::string("sync.bookmarks.x"), std::string("sync.books"), std::string("sync.book"),
          std::string("syncXbook.a"), std::string("SYNC.BOOK.upper"),
          std::string("sync.cloud_session"), std::string("a%.b"), std::string("abc.d"),
          std::string("a\\b.c"), std::string("aXb.c")}) {
        setSetting(t.db, key, "v");
    }
    // A prefix matches keys that continue with "." after it, returned in key order. The bare
    // "sync.book", "sync.books", "sync.bookmarks.x" and the upper-case variant are all left out.
    EXPECT_EQ(keysOf(listSettings(t.db, "sync.book")),
              (std::vector<std::string>{"sync.book." + b, "sync.book.last_owner." + b,
                                        "sync.book.state." + b}));
    // "_" and "%" are plain characters, not wildcards.
    EXPECT_TRUE(listSettings(t.db, "sync_book").empty());
    // "a%" finds only "a%.b" and not "abc.d", and "a\\b" finds only "a\\b.c" and not "aXb.c". So
    // neither % nor the backslash acts as a pattern character.
    EXPECT_EQ(keysOf(listSettings(t.db, "a%")), std::vector<std::string>{"a%.b"});
    EXPECT_EQ(keysOf(listSettings(t.db, "a\\b")), std::vector<std::string>{"a\\b.c"});
    // Seven keys: the three book keys, sync.bookmarks.x, sync.books, sync.book and
    // sync.cloud_session.
    EXPECT_EQ(keysOf(listSettings(t.db, "sync")).size(), 7u);

    // Deletion uses the same matching as listing, so the neighbouring keys checked below survive.
    removeSettingsWithPrefix(t.db, "sync.book");
    EXPECT_TRUE(listSettings(t.db, "sync.book").empty());
    EXPECT_EQ(getSetting(t.db, "sync.bookmarks.x"), "v");
    EXPECT_EQ(getSetting(t.db, "sync.book"), "v");
}

// readSetting applies each key's rule. A rejected or absent value gives the default ("blue" gives
// "system", "31" gives "30", "12x" gives "0"), some keys default to nullopt, and a key with no
// rule is returned as stored.
TEST(SettingsTest, ReadersFallBackToTheDefaultForUnreadableValues) {
    TestDb t;
    struct Case {
        std::string key;
        std::optional<std::string> stored;
        std::optional<std::string> want;
    };
    std::vector<Case> cases = {
        {"app.theme", "blue", "system"},
        {"app.theme", std::nullopt, "system"},
        {"app.theme", "dark", "dark"},
        {"updater.auto_check_enabled", "yes", "1"},
        {"autobackup.retain_days", "31", "30"},
        {"autobackup.every_n_ops", "50", "50"},
        {"updater.last_check_at", "-5", std::nullopt},
        {"sync.push_cursor." + std::string(kBook) + ".zorvik-cloud", "12x", "0"},
        {"current_book_id", "not-an-id", std::nullopt},
        {"some.unknown_key", "as is", "as is"},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            setSetting(t.db, c.key, *c.stored);
        } else {
            removeSetting(t.db, c.key);
        }
        EXPECT_EQ(readSetting(t.db, c.key), c.want) << c.key << " = " << c.stored.value_or("∅");
    }
}

// The whole key must fit a pattern, so a missing or extra segment or a malformed book id gives
// nullptr. Rules also carry flags such as systemManaged and mirroredLocally.
TEST(SettingKeysTest, PatternsMatchTheirKeysOnly) {
    std::string b = kBook;
    struct Case {
        std::string key;
        const char* pattern;  // null: not registered
    };
    std::vector<Case> cases = {
        {"app.theme", "app.theme"},
        {"sync.book." + b, "sync.book.{book}"},
        {"sync.book.state." + b, "sync.book.state.{book}"},
        {"sync.push_cursor." + b + ".zorvik-cloud", "sync.push_cursor.{book}.{provider}"},
        {"sync.push_cursor." + b, nullptr},
        {"sync.book.state", nullptr},
        {"sync.book.NOT-A-BOOK", nullptr},
        {"app.theme.extra", nullptr},
        {"app", nullptr},
    };
    for (const auto& c : cases) {
        const SettingKeyRule* rule = findSettingKey(c.key);
        if (c.pattern == nullptr) {
            EXPECT_EQ(rule, nullptr) << c.key;
        } else {
            ASSERT_NE(rule, nullptr) << c.key;
            EXPECT_EQ(rule->pattern, c.pattern);
        }
    }
    // Dereferenced without a check, so both keys must stay registered.
    EXPECT_TRUE(findSettingKey("schema_version")->systemManaged);
    EXPECT_TRUE(findSettingKey("app.language")->mirroredLocally);
}

}  // namespace
}  // namespace zorvik::db
