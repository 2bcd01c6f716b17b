// zorvik-cli settings get/set/list, run as a separate process on a private home.
#include <gtest/gtest.h>

#include "base/json.h"
#include "db/local_kv.h"
#include "support/test_support.h"

namespace zorvik::db {
namespace {

using zorvik::test::runCli;
using zorvik::test::TempDir;

// An id-shaped value used as the suffix of per-book keys; sets with it succeed, while the same key
// family with a non-id suffix is refused in the bad-input test.
constexpr const char* kBook = "018bcfe5-6800-7abc-9def-0123456789ab";

// An unset key with a default prints the default and exits 0; --json reports the effective value,
// the stored value and the default separately; a key with no default that was never set fails with
// exit 1 and only an error.
TEST(CliSettings, SetGetAndDefaults) {
    TempDir home;
    auto absent = runCli(home.path(), {"settings", "get", "app.theme"});
    EXPECT_EQ(absent.exitCode, 0) << absent.err;
    EXPECT_EQ(absent.out, "system\n");

    auto set = runCli(home.path(), {"settings", "set", "app.theme", "dark"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "");
    auto got = runCli(home.path(), {"settings", "get", "app.theme", "--json"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(
        Json::parse(got.out),
        Json::parse(R"({"key":"app.theme","value":"dark","stored":"dark","default":"system"})"));
    // The theme is mirrored for the first frame, before the database opens.
    EXPECT_EQ(LocalKeyValueStore::inConfigDir(home.path() / "config").get("app.theme"), "dark");

    auto unset = runCli(home.path(), {"settings", "get", "current_book_id"});
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.out, "");
    EXPECT_EQ(unset.err, "Настройка current_book_id не задана\n");
}

// A valid theme is stored first so every refused set can be checked for leaving it alone; the
// closing list shows light still in place and no new key.
TEST(CliSettings, BadInputIsRefusedAndChangesNothing) {
    TempDir home;
    ASSERT_EQ(runCli(home.path(), {"settings", "set", "app.theme", "light"}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // One case each: a value outside the allowed set, a flag other than 1 or 0, a key one letter
    // off a known one, a per-book key whose suffix is not an id, and a key only the program may
    // write.
    std::vector<Case> cases = {
        {{"app.theme", "blue"},
         "Недопустимое значение для app.theme: «blue» (ожидается одно из: light, dark, system)\n"},
        {{"telemetry.opt_in", "yes"},
         "Недопустимое значение для telemetry.opt_in: «yes» (ожидается 1 или 0)\n"},
        {{"app.themes", "dark"}, "Неизвестный ключ настройки: app.themes\n"},
        {{"sync.book.not-a-book", "1"}, "Неизвестный ключ настройки: sync.book.not-a-book\n"},
        {{"schema_version", "31"}, "Настройку schema_version записывает только сама программа\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"settings", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runCli(home.path(), args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
    auto list = runCli(home.path(), {"settings", "list"});
    EXPECT_EQ(list.out, "app.theme\tlight\nschema_version\t32\n");
}

TEST(CliSettings, ListShowsOneFamily) {
    TempDir home;
    std::string b = kBook;
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"sync.book.state." + b, "active"},
                                                          {"sync.book." + b, "1"},
                                                          {"sync.last_at." + b, "1700000000000"},
                                                          {"app.language", "en"}}) {
        auto r = runCli(home.path(), {"settings", "set", key, value});
        ASSERT_EQ(r.exitCode, 0) << key << ": " << r.err;
    }
    auto list = runCli(home.path(), {"settings", "list", "sync.book"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // Entries come out in key order, not in the order they were set, and sync.last_at is left out
    // because it does not start with sync.book.
    EXPECT_EQ(list.out, "sync.book." + b + "\t1\nsync.book.state." + b + "\tactive\n");

    // The app family holds only app.language here; schema_version and the sync keys are left out.
    auto json = runCli(home.path(), {"--json", "settings", "list", "app"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    auto parsed = Json::parse(json.out);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]["key"], "app.language");
    EXPECT_EQ(parsed[0]["value"], "en");
    EXPECT_TRUE(parsed[0]["updated_at"].is_number_integer());

    // The underscore is matched as itself: read as an SQL LIKE wildcard it would have matched the
    // sync.book keys.
    auto none = runCli(home.path(), {"settings", "list", "sync_book"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

}  // namespace
}  // namespace zorvik::db
