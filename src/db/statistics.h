// The planner's statistics (sqlite_stat1) kept near the tables they describe. A book the
// program builds is never analysed as a whole: the migrations analysed empty tables and
// the local layer analyses its own indexes. The reads that matter are pinned to their
// indexes anyway; statistics keep the planner right for everything else.
#pragma once

#include <string>
#include <vector>

#include "db/query.h"

namespace zorvik::db {

// Rows ANALYZE reads per index here: a few milliseconds per index on any book, against
// seconds for a full pass over a million operations. The figures are estimates.
inline constexpr int kAnalysisLimit = 1000;
// A table under this many rows is cheap to read whatever the plan.
inline constexpr std::int64_t kStatisticsMinRows = 1000;

// A bulk write of at least this many operations may have outgrown the statistics.
inline constexpr std::int64_t kStatisticsAfterBulkRows = 1000;

// Analyses, under kAnalysisLimit, every indexed table of at least kStatisticsMinRows rows
// whose statistics are missing or counted under a tenth of the rows it holds now (the
// rows are estimated from the largest rowid: nothing is counted). Returns the tables
// analysed. For the opening of a store and after bulk writes (imports, restores,
// recurring runs); a failure (the file busy or read-only) changes nothing and is logged.
std::vector<std::string> refreshStatistics(const Db& db);

// SQLite's own upkeep before a connection closes: PRAGMA optimize under kAnalysisLimit
// analyses the tables this connection's reads found wanting. Never fails.
void optimizeStatistics(const Db& db);

}  // namespace zorvik::db
