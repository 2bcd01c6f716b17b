#include "db/statistics.h"

#include <fmt/format.h>

#include "host/log.h"

namespace zorvik::db {

std::vector<std::string> refreshStatistics(const Db& db) {
    std::vector<std::string> analysed;
    try {
        // A file never analysed has no statistics table at all.
        const bool anyStatistics =
            db.get("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'")
                .has_value();
        // Ordinary rowid tables; a virtual table's shadow tables and WITHOUT ROWID tables
        // are read by their keys alone.
        const auto tables = db.all(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
            "ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL%' AND sql NOT LIKE '%WITHOUT ROWID%' "
            "ORDER BY name");
        for (const auto& row : tables.rows) {
            const std::string name = host::asText(row.at(0));
            // An empty table gives NULL here, read as 0; because deleted rows are not subtracted,
            // the figure is an upper estimate.
            auto last = db.get(fmt::format("SELECT max(rowid) FROM {}", quoteIdent(name)));
            const std::int64_t rows =
                last && !host::isNull(last->at(0)) ? host::asInt(last->at(0)) : 0;
            if (rows < kStatisticsMinRows) {
                continue;
            }
            // Only indexes over every row: ANALYZE writes nothing for a partial index
            // that holds no row, which must not read as missing on every open.
            auto seen = db.get(
                std::string("SELECT count(*), ") +
                    (anyStatistics ? "count(s.idx), min(CAST(s.stat AS INTEGER))" : "0, NULL") +
                    " FROM pragma_index_list(?) l" +
                    (anyStatistics ? " LEFT JOIN sqlite_stat1 s ON s.idx = l.name" : "") +
                    " WHERE l.partial = 0",
                {name});
            const std::int64_t indexes = seen ? host::asInt(seen->at(0)) : 0;
            const std::int64_t withStatistics = seen ? host::asInt(seen->at(1)) : 0;
            const std::int64_t counted =
                seen && !host::isNull(seen->at(2)) ? host::asInt(seen->at(2)) : 0;
            // Example: 3 full indexes with only 2 in sqlite_stat1 selects the table; with all 3
            // present, a smallest recorded count of 150 against a max rowid of 2000 gives 1500 <
            // 2000 and also selects it; a table with no full index is never analysed.
            if (indexes > 0 && (withStatistics < indexes || counted * 10 < rows)) {
                analysed.push_back(name);
            }
        }
        if (analysed.empty()) {
            return analysed;
        }
        // The limit comes first in the same batch, so it holds for every ANALYZE that follows.
        StatementList statements{{fmt::format("PRAGMA analysis_limit = {}", kAnalysisLimit), {}}};
        for (const auto& name : analysed) {
            statements.push_back({"ANALYZE " + quoteIdent(name), {}});
        }
        db.batch(statements);
        host::logInfo(
            fmt::format("[zorvik] statistics refreshed for {} table(s)", analysed.size()));
    } catch (const std::exception& e) {
        host::logWarn(std::string("[zorvik] statistics were not refreshed: ") + e.what());
        // If the batch throws, the names collected so far are dropped, so callers never see tables
        // reported as analysed when the write failed.
        analysed.clear();
    }
    return analysed;
}

void optimizeStatistics(const Db& db) {
    try {
        db.run(fmt::format("PRAGMA analysis_limit = {}", kAnalysisLimit));
        db.run("PRAGMA optimize");
    } catch (const std::exception& e) {
        host::logWarn(std::string("[zorvik] PRAGMA optimize failed: ") + e.what());
    }
}

}  // namespace zorvik::db
