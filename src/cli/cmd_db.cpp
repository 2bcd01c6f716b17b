// `zorvik-cli init` and `zorvik-cli db path|status|verify|rebuild-index`: create or
// upgrade the database, show where it lives and which schema and migrations it holds,
// check and rebuild the local layer of derived totals and search index.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/hash.h"
#include "base/json.h"
#include "cli/cli_context.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/schema_version.h"
#include "host/sql_bridge.h"

namespace zorvik::cli {
namespace {

namespace fs = std::filesystem;

// Loads the database (creating it and running pending migrations) and applies the
// start-up version check; both failures reach main() as errors (stderr, exit 1).
void openChecked(host::SqlBridge& bridge) {
    // Migrations are registered before load, so the pending ones are known when load creates or
    // upgrades the file.
    bridge.registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    bridge.load(db::kDatabaseUrl);
    // The version check runs only after load has applied migrations, so it sees the schema as
    // upgraded rather than as found on disk.
    db::checkSchemaVersion(bridge, db::kDatabaseUrl);
}

// Opening through openChecked is what creates or upgrades the file. The path is printed only after
// that succeeds, so a failed migration or version check prints nothing and exits with the error.
void runInit(CliContext& ctx) {
    host::SqlBridge bridge(ctx.dirs.databaseDir());
    openChecked(bridge);
    const std::string path = bridge.pathOf(db::kDatabaseUrl).string();
    if (ctx.json) {
        std::cout << Json{{"path", path}}.dump() << '\n';
    } else {
        std::cout << path << '\n';
    }
}

// Only derives the path from the database directory and never opens or creates the file, so it
// works before init and may print a path that does not exist yet.
void runPath(CliContext& ctx) {
    host::SqlBridge bridge(ctx.dirs.databaseDir());
    const std::string path = bridge.pathOf(db::kDatabaseUrl).string();
    if (ctx.json) {
        std::cout << Json{{"path", path}}.dump() << '\n';
    } else {
        std::cout << path << '\n';
    }
}

// The stored text as it will be shown: a number when it is one, else the raw value.
Json schemaVersionJson(const host::ResultSet& rs) {
    // No schema_version row yields JSON null, which the text output of status shows as a dash.
    if (rs.empty()) {
        return nullptr;
    }
    // Only the first column of the first row is read, because the query selects a single value.
    const host::SqlValue& v = rs.rows.front().front();
    if (const auto* text = std::get_if<std::string>(&v)) {
        // Text that parseSchemaVersion accepts becomes a JSON number. Any other text is kept as it
        // stands, so status still shows what is stored.
        if (auto n = db::parseSchemaVersion(*text)) {
            return *n;
        }
        return *text;
    }
    // A value that is not text, such as an integer column, goes through the generic SQL-to-JSON
    // conversion.
    return host::sqlValueToJson(v);
}

Json appliedMigrationsJson(host::SqlBridge& bridge) {
    // Ordering by version lists migrations in the order they apply. The row[0]…row[5] positions
    // below follow this SELECT list, so both must change together.
    auto rs = bridge.select(db::kDatabaseUrl,
                            "SELECT version, description, installed_on, success, checksum, "
                            "execution_time FROM _applied_migrations ORDER BY version");
    Json list = Json::array();
    for (const auto& row : rs.rows) {
        std::string checksum;
        // The checksum is shown as hex only when it is stored as a blob; any other storage leaves
        // an empty string.
        if (const auto* blob = std::get_if<host::Blob>(&row[4])) {
            checksum = toHex(*blob);
        }
        // A null success counts as not successful: value_or(0) gives 0, which becomes false.
        const auto success = host::asOptInt(row[3]);
        list.push_back(Json{{"version", host::asInt(row[0])},
                            {"description", host::asText(row[1])},
                            {"installed_on", host::sqlValueToJson(row[2])},
                            {"success", success.value_or(0) != 0},
                            {"checksum", checksum},
                            {"execution_time", host::sqlValueToJson(row[5])}});
    }
    return list;
}

void runStatus(CliContext& ctx) {
    host::SqlBridge bridge(ctx.dirs.databaseDir());
    const fs::path path = bridge.pathOf(db::kDatabaseUrl);
    // Status only reports: it never creates a database that is not there.
    if (!fs::exists(path)) {
        throw Error("База данных не создана: " + path.string() +
                    ". Создайте её командой «zorvik-cli init».");
    }
    openChecked(bridge);

    // The key is bound as a parameter rather than spliced into the SQL text.
    const auto version = schemaVersionJson(
        bridge.select(db::kDatabaseUrl, "SELECT value FROM app_setting WHERE key = ?",
                      {host::SqlValue{std::string("schema_version")}}));
    const Json migrations = appliedMigrationsJson(bridge);

    if (ctx.json) {
        Json out = Json::object();
        out["path"] = path.string();
        out["schema_version"] = version;
        out["migrations"] = migrations;
        std::cout << out.dump() << '\n';
        return;
    }
    std::cout << "database        " << path.string() << '\n';
    // Text versions print without JSON quotes, null prints as a dash, and numbers print through
    // dump.
    std::cout << "schema_version  "
              << (version.is_string() ? version.get<std::string>()
                  : version.is_null() ? std::string("—")
                                      : version.dump())
              << '\n';
    std::cout << "migrations      " << migrations.size() << " applied\n";
    for (const auto& m : migrations) {
        const auto& installed = m["installed_on"];
        // A text installed_on prints bare, and any other JSON value prints dumped. A migration
        // with a false success flag is marked as unfinished.
        std::cout << "  "
                  << (installed.is_string() ? installed.get<std::string>() : installed.dump())
                  << "  " << m["description"].get<std::string>()
                  << (m["success"].get<bool>() ? "" : "  (не завершена)") << '\n';
    }
}

// The database as the programs open it: migrated, checked, with the local layer.
db::Db openLocal(CliContext& ctx) {
    // The bridge is created as a shared pointer because db::Db below is constructed from it.
    auto bridge = std::make_shared<host::SqlBridge>(ctx.dirs.databaseDir());
    // Same guard as status: verify and rebuild-index report on an existing database and do not
    // create one.
    if (!fs::exists(bridge->pathOf(db::kDatabaseUrl))) {
        throw Error("База данных не создана: " + bridge->pathOf(db::kDatabaseUrl).string() +
                    ". Создайте её командой «zorvik-cli init».");
    }
    openChecked(*bridge);
    db::Db db(bridge, db::kDatabaseUrl);
    // The local layer is ensured only after migration and the version check, so verify and rebuild
    // both work on a current schema.
    db::ensureLocalLayer(db);
    return db;
}

void runVerify(CliContext& ctx) {
    db::Db db = openLocal(ctx);
    // An empty problem list means the totals and the search index agree with the operations.
    const auto problems = db::verifyLocalLayer(db);
    if (ctx.json) {
        std::cout << Json{{"ok", problems.empty()}, {"problems", problems}}.dump() << '\n';
    } else {
        for (const auto& p : problems) {
            std::cout << p << '\n';
        }
    }
    // The problems (or the JSON object) are already on stdout before this throw, so a script gets
    // both the details and exit status 1.
    if (!problems.empty()) {
        throw Error("Проверка локального слоя не пройдена (" + std::to_string(problems.size()) +
                    " расхождений). Пересоберите его: «zorvik-cli db rebuild-index».");
    }
    // The success sentence appears only in text mode, so JSON output stays a single object.
    if (!ctx.json) {
        std::cout << "Локальный слой в порядке: итоги и поисковый индекс совпадают с операциями.\n";
    }
}

void runRebuildIndex(CliContext& ctx) {
    db::Db db = openLocal(ctx);
    // Progress lines use std::endl so each one is flushed as it happens. In JSON mode they are
    // dropped, so stdout holds only the final {"ok": true}.
    db::rebuildLocalLayer(db, [&ctx](const std::string& line) {
        if (!ctx.json) {
            std::cout << line << std::endl;
        }
    });
    if (ctx.json) {
        std::cout << Json{{"ok", true}}.dump() << '\n';
    }
}

// Every subcommand binds --json to the same ctx.json, which works because only one of them runs
// per invocation.
void addDbCommands(CLI::App& app, CliContext& ctx) {
    auto* init = app.add_subcommand(
        "init", "Create the database or bring it to the current schema; print its path");
    init->add_flag("--json", ctx.json, "Print the result as JSON");
    init->callback([&ctx] { runInit(ctx); });

    auto* dbGroup = app.add_subcommand("db", "The database file");
    // A bare `db` with no subcommand is rejected by the parser.
    dbGroup->require_subcommand(1);

    auto* path = dbGroup->add_subcommand("path", "Print the database file path");
    path->add_flag("--json", ctx.json, "Print the result as JSON");
    path->callback([&ctx] { runPath(ctx); });

    auto* status =
        dbGroup->add_subcommand("status", "Schema version and applied migrations of the database");
    status->add_flag("--json", ctx.json, "Print {\"path\", \"schema_version\", \"migrations\"}");
    status->callback([&ctx] { runStatus(ctx); });

    auto* verify = dbGroup->add_subcommand(
        "verify", "Check the derived totals and the search index against the operations");
    verify->add_flag("--json", ctx.json, "Print {\"ok\", \"problems\"}");
    verify->callback([&ctx] { runVerify(ctx); });

    auto* rebuild = dbGroup->add_subcommand(
        "rebuild-index", "Rebuild the derived totals and the search index from the operations");
    rebuild->add_flag("--json", ctx.json, "Print {\"ok\"}");
    rebuild->callback([&ctx] { runRebuildIndex(ctx); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addDbCommands);

}  // namespace zorvik::cli
