// `zorvik-cli settings get|set|list`: read and write the installation's settings store,
// checked against the key registry so that a typo never lands in the database.
#include <iostream>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_context.h"
#include "dataformat/backups.h"
#include "db/local_kv.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/schema_version.h"
#include "db/setting_keys.h"
#include "db/settings.h"
#include "db/store.h"

namespace zorvik::cli {
namespace {

// Opens the settings database through a host bridge built from ctx.dirs. checkSchemaVersion runs
// on the loaded handle before a Db is constructed, so every read and write in this file comes
// after that check returns.
db::Db openSettingsDb(const CliContext& ctx) {
    auto bridge = db::makeHostBridge(ctx.dirs);
    std::string handle = bridge->load(db::kDatabaseUrl);
    db::checkSchemaVersion(*bridge, handle);
    return db::Db(bridge, handle);
}

// Builds the "expected" hint for an invalid-value message from the rule's kind. With choices a, b
// and c, the Choice case returns "одно из: a, b, c".
std::string expectedValueText(const db::SettingKeyRule& rule) {
    using K = db::SettingValueKind;
    switch (rule.kind) {
        case K::Choice: {
            std::string list;
            for (const auto& c : rule.choices) {
                // The ", " separator goes in front of every choice except the first, because list
                // is still empty at that point.
                list += (list.empty() ? "" : ", ") + c;
            }
            return "одно из: " + list;
        }
        case K::Flag:
            return "1 или 0";
        case K::Decimal:
            return "целое число";
        case K::Instant:
            return "момент времени в миллисекундах";
        case K::Json:
            return "текст JSON";
        case K::Id:
            return "идентификатор (UUID)";
        case K::Text:
            return "текст";
    }
    // Reached only if rule.kind holds a value outside the enumerators handled above.
    return "текст";
}

// An absent value becomes JSON null, so get --json always carries all four keys.
Json optJson(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Prints the effective value of a key. A key counts as known if it is in the registry or already
// stored, so a stored key missing from the registry can still be read.
void runGet(CliContext& ctx, const std::string& key) {
    db::Db db = openSettingsDb(ctx);
    auto stored = db::getSetting(db, key);
    const db::SettingKeyRule* rule = db::findSettingKey(key);
    if (!rule && !stored) {
        throw Error("Неизвестный ключ настройки: " + key);
    }
    // The effective value comes from readSetting and can differ from the stored text. The JSON
    // form shows effective, stored and registry default side by side.
    auto effective = db::readSetting(db, key);
    if (ctx.json) {
        Json out = Json::object();
        out["key"] = key;
        out["value"] = optJson(effective);
        out["stored"] = optJson(stored);
        out["default"] = optJson(rule ? rule->defaultValue : std::nullopt);
        std::cout << out.dump() << '\n';
    } else if (effective) {
        std::cout << terminalSafe(*effective) << '\n';
    }
    // With no effective value the exit code is 1. Text mode also writes a notice to stderr, while
    // JSON mode has already printed a null value and stays silent.
    if (!effective) {
        if (!ctx.json) {
            std::cerr << "Настройка " << key << " не задана\n";
        }
        ctx.exitCode = 1;
    }
}

// Validation runs in a fixed order: registry, system-managed flag, backup-specific check, then the
// value kind. All of this happens before the database is opened, so a rejected value never touches
// it.
void runSet(CliContext& ctx, const std::string& key, const std::string& value) {
    const db::SettingKeyRule* rule = db::findSettingKey(key);
    if (!rule) {
        throw Error("Неизвестный ключ настройки: " + key);
    }
    if (rule->systemManaged) {
        throw Error("Настройку " + key + " записывает только сама программа");
    }
    // backupSettingError returns a message for values it rejects; any message aborts the set.
    if (auto error = dataformat::backupSettingError(key, value)) {
        throw Error(*error);
    }
    if (!db::isValidSettingValue(*rule, value)) {
        throw Error("Недопустимое значение для " + key + ": «" + value + "» (ожидается " +
                    expectedValueText(*rule) + ")");
    }
    db::Db db = openSettingsDb(ctx);
    db::setSetting(db, key, value);
    // After autobackup.every_n_ops is stored, the edit counters in the same database are
    // restarted.
    if (key == "autobackup.every_n_ops") {
        dataformat::restartEditCounts(db);
    }
    // The local mirror is written only after setSetting returns, so a failed database write leaves
    // the config-dir copy unchanged.
    if (rule->mirroredLocally) {
        // Read before the database opens, so the first frame already has the choice.
        db::LocalKeyValueStore::inConfigDir(ctx.dirs.config).set(key, value);
    }
    // On success, text mode prints nothing.
    if (ctx.json) {
        std::cout << Json{{"key", key}, {"value", value}}.dump() << '\n';
    }
}

// With PREFIX, only that key family is listed; without it, every stored entry is. JSON includes
// updated_at, and text prints the key and value separated by a tab.
void runList(CliContext& ctx, const std::optional<std::string>& prefix) {
    db::Db db = openSettingsDb(ctx);
    auto entries = prefix ? db::listSettings(db, *prefix) : db::listAllSettings(db);
    if (ctx.json) {
        Json out = Json::array();
        for (const auto& e : entries) {
            out.push_back(Json{{"key", e.key}, {"value", e.value}, {"updated_at", e.updatedAt}});
        }
        std::cout << out.dump() << '\n';
        return;
    }
    for (const auto& e : entries) {
        std::cout << terminalSafe(e.key) << '\t' << terminalSafe(e.value) << '\n';
    }
}

// key, value and prefix are shared_ptrs because CLI11 writes into them by reference and the
// callbacks read them after registration. get and set bind the same key string, which works
// because require_subcommand(1) lets exactly one subcommand run.
void addSettingsCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("settings", "The settings store (app_setting)");
    group->require_subcommand(1);

    auto key = std::make_shared<std::string>();
    auto value = std::make_shared<std::string>();
    auto prefix = std::make_shared<std::optional<std::string>>();

    auto* get = group->add_subcommand(
        "get", "Print the value of KEY (its default when it is absent or unreadable)");
    get->add_option("KEY", *key, "Setting key, e.g. app.theme")->required();
    get->add_flag("--json", ctx.json, "Print {\"key\", \"value\", \"stored\", \"default\"}");
    get->callback([&ctx, key] { runGet(ctx, *key); });

    auto* set = group->add_subcommand("set", "Store VALUE under KEY");
    set->add_option("KEY", *key, "Setting key, e.g. app.theme")->required();
    set->add_option("VALUE", *value, "The value as text")->required();
    set->add_flag("--json", ctx.json, "Print the stored pair as JSON");
    set->callback([&ctx, key, value] { runSet(ctx, *key, *value); });

    auto* list = group->add_subcommand(
        "list", "List the keys of the family PREFIX (PREFIX followed by \".\"); all without it");
    list->add_option("PREFIX", *prefix, "Key family, e.g. sync.book");
    list->add_flag("--json", ctx.json, "Print [{\"key\", \"value\", \"updated_at\"}, …]");
    list->callback([&ctx, prefix] { runList(ctx, *prefix); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addSettingsCommands);

}  // namespace zorvik::cli
