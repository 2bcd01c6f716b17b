// The local layer: indexes, derived totals and a search index that this computer keeps
// beside the synchronised schema to answer the screens quickly. Every object is named
// `local_…`, is never synced or exported, carries its own version (not the schema
// version) and is rebuilt from "transaction" whenever it is missing or stale. Triggers
// on "transaction" keep it exact under every write path. Every stored trigger and index
// is plain SQL, so any SQLite tool can check, vacuum, dump and edit the file and its
// edits keep the layer exact too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/query.h"

namespace zorvik::db {

// Stored in `local_layer`; a database holding another version is rebuilt at open.
inline constexpr int kLocalLayerVersion = 6;

// The search index holds each description's normal form followed by two U+0001, so that
// every character of a description begins a trigram: a needle of one or two characters
// then has its candidates among the trigrams that begin with it (`local_tx_fts_vocab`).
inline constexpr const char* kSearchIndexPaddingSql = "char(1, 1)";

// The operations written since the search index last took its queue (at most a few dozen:
// it takes them in groups). A search adds them to the index's candidates.
inline constexpr const char* kSearchIndexPendingSql = "SELECT rowid AS r FROM local_tx_fts_pending";

// Dimensions of `local_tx_total`; the numbers are stored, so they never change.
enum class TotalsDim : int { Book = 0, Account = 1, Category = 2, Counterparty = 3, Actor = 4 };
// Granularity of `local_tx_total` rows: all time, a UTC month (year·12 + month − 1) or a
// UTC day (days since 1970-01-01).
enum class TotalsGrain : int { All = 0, Month = 1, Day = 2 };

// The triggers, tables and indexes of the layer exist at the current version, so reads
// may rely on them. Cheap: the answer is kept per file until its schema cookie changes.
bool localLayerReady(const Db& db);

// Creates the layer when it is missing, incomplete or of another version (a migration
// that rebuilt "transaction" drops its triggers and indexes), or when its search index no
// longer names the operations it was written for (a dump loaded into a new file numbers
// the rows afresh). Returns whether it built.
bool ensureLocalLayer(const Db& db);

// The indexes the journal's amount and text orders walk. Kept outside the versioned
// objects above so that a database without them gains them alone, without a rebuild of
// the whole layer; ensureLocalLayer and rebuildLocalLayer create those that are missing.
void ensureLocalSortIndexes(const Db& db);
// Every one of them exists, so the journal may name them in its statements.
bool localSortIndexesPresent(const Db& db);

// The journal's text key of an operation's description, as local_idx_tx_text indexes it:
// its normal form with ё folded beside е, the empty text for none.
inline constexpr const char* kSortTextKey = "replace(coalesce(t.description_norm, ''), 'ё', 'е')";

// Drops and rebuilds every object of the layer from the operations, in one atomic batch,
// after bringing the stored normal forms (description_norm, the names' name_norm) back
// to what their texts give, should anything have changed them by hand. `progress`
// receives one line before and after the long step.
void rebuildLocalLayer(const Db& db, const std::function<void(const std::string&)>& progress = {});

// Drops every object of the layer (the reads fall back to the operations themselves).
void dropLocalLayer(const Db& db);

// `body` (statements that insert many operations, run as one batch) between statements of
// the layer's own: while they run the triggers leave the derived totals of the new rows
// alone and the search queue waits, and the closing statements fold those rows in with
// one grouped pass instead of fifteen upserts per row and write the queue into the search
// index at once. Updates and deletes inside stay exact. `body` as it is when the layer is
// absent.
StatementList withBulkTotals(const Db& db, StatementList body);

// `body` (statements that replace every operation of one book, run as one batch) with the
// layer's triggers on "transaction" set aside: the book's derived totals and search entries
// are removed before it and written afresh from its new operations by one grouped pass
// after it, then the triggers come back. `body` must not write other books' operations.
// `body` as it is when the layer is absent.
StatementList withBookLayerRebuilt(const Db& db, const std::string& bookId, StatementList body);

// What is wrong with the layer: missing objects, derived totals that differ from a fresh
// GROUP BY of the operations, stored normal forms that differ from their texts, a search
// index or queue that differs from the descriptions. Empty when all is exact. Reads every
// operation: a maintenance command, not a screen read.
std::vector<std::string> verifyLocalLayer(const Db& db);

}  // namespace zorvik::db
