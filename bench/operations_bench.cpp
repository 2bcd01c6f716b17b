// The operations journal's reads (readJournalPage: a page of 20 and, where the screen
// asks for it, the count of the whole filtered set) on the generated book of 1 000 000
// operations: the first page, a category with its children, searches with a frequent,
// a rare and no match, the amount order, every text order both ways and a page flip. "baseline" is
// the plain SQL a journal would send without the paths of the core (ORDER BY … LIMIT …
// OFFSET … and count(*) over the same conditions), on the same file in the same run.
//
// Runs on a private copy of the shared generated book (zorvik-bench-ops-N/), so that the
// journal's own index never changes the figures of the other benchmarks.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_book.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "insights/operations_view.h"
#include "ledger/search_text.h"
#include "ledger/transaction_query.h"

namespace {

using namespace zorvik;
namespace fs = std::filesystem;

// The journal's private book: db reads through bridge, so both live together in the cached entry,
// and gen keeps the generated book's ids and last instant that every request and plain statement
// is built from.
struct JournalBook {
    std::shared_ptr<host::SqlBridge> bridge;
    std::unique_ptr<db::Db> db;
    bench::GeneratedLedger gen;
};

// Builds the copy once per size and caches it for the whole process, so only the first benchmark
// that asks pays for the setup. The file on disk outlives the process: it is copied only when
// zorvik.sqlite is missing from the folder, so a later run reuses it together with whatever the
// journal's local layer already added there.
JournalBook& journalBook(std::int64_t operations) {
    static std::map<std::int64_t, std::unique_ptr<JournalBook>> cache;
    // operator[] inserts an empty pointer for a size not seen yet; the check below tells that
    // apart from an entry that is already built.
    auto& slot = cache[operations];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<JournalBook>();
    auto& shared = bench::benchBook(operations);
    // The generated ids are copied into the entry, so requests read them from here and not from
    // the shared book's record.
    slot->gen = shared.gen;
    const fs::path dir =
        fs::temp_directory_path() / ("zorvik-bench-ops-" + std::to_string(operations));
    if (!fs::exists(dir / "zorvik.sqlite")) {
        fs::create_directories(dir);
        // The checkpoint moves as much of the shared book's log as it can into the main file
        // before the file is copied.
        shared.local->run("PRAGMA wal_checkpoint(TRUNCATE)");
        const fs::path from = bench::benchBookDir(operations) / "local" / "zorvik.sqlite";
        fs::copy_file(from, dir / "zorvik.sqlite");
        // A checkpoint cannot finish while the shared book's other readers hold their
        // snapshots: whatever it left in the log travels with the file.
        fs::path wal = from;
        wal += "-wal";
        // After a full checkpoint the log may be gone; only a log that exists is copied, under the
        // -wal name SQLite pairs with the copied file.
        if (fs::exists(wal)) {
            fs::copy_file(wal, dir / "zorvik.sqlite-wal");
        }
    }
    slot->bridge = std::make_shared<host::SqlBridge>(dir);
    slot->bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    // The database is loaded under its URL before the Db wrapper is built on that same URL.
    slot->bridge->load(db::kDatabaseUrl);
    slot->db = std::make_unique<db::Db>(slot->bridge, db::kDatabaseUrl);
    // Whatever ensureLocalLayer adds is written to the private copy only, never to the shared
    // book.
    db::ensureLocalLayer(*slot->db);
    return *slot;
}

// The request every benchmark starts from: the generated book, with now pinned to its last
// operation, so period filters and the business cut select the same rows on every run.
insights::JournalRequest request(const bench::GeneratedLedger& g) {
    insights::JournalRequest r;
    r.bookId = g.bookId;
    r.nowMs = g.lastOccurredAt;
    return r;
}

// The plain statements: every condition in one WHERE, the order by a join, OFFSET paging.
std::int64_t plainJournal(const db::Db& db, const bench::GeneratedLedger& g,
                          const std::string& where, const host::SqlValues& whereParams,
                          const std::string& order, std::int64_t offset) {
    // The book id binds first because base's first placeholder is t.book_id; the caller's
    // parameters follow in the order their placeholders appear in where.
    host::SqlValues params{g.bookId};
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    const std::string base =
        " FROM \"transaction\" t LEFT JOIN counterparty cp ON cp.id = t.counterparty_id AND "
        "cp.book_id = t.book_id LEFT JOIN category c ON c.id = t.category_id AND c.book_id = "
        "t.book_id WHERE t.book_id = ? AND t.deleted_at IS NULL AND t.status = 'completed'" +
        where;
    // Only the page statement gets the OFFSET parameter; the count reuses params without it
    // because its text has no OFFSET placeholder. With a search and a page flip: params is {book,
    // p, p, p} and pageParams is {book, p, p, p, 20}.
    host::SqlValues pageParams = params;
    pageParams.push_back(offset);
    // With OFFSET, SQLite orders the rows and skips offset of them before returning 20, so the
    // plain page flip reads the first page's rows again.
    auto rows =
        db.all("SELECT t.*" + base + " ORDER BY " + order + " LIMIT 20 OFFSET ?", pageParams);
    auto count = db.get("SELECT count(*)" + base, params);
    // The page size and the count are added only so the benchmark has one value that depends on
    // both reads.
    return static_cast<std::int64_t>(rows.size()) + host::asInt(count->at(0));
}

// The same LIKE pattern is tested against the description, the category name and the counterparty
// name, each with a backslash escape; the three placeholders match the three copies returned by
// searchParams.
std::string searchWhere() {
    return " AND (t.description_norm LIKE ? ESCAPE '\\' OR c.name_norm LIKE ? ESCAPE '\\' OR "
           "cp.name_norm LIKE ? ESCAPE '\\')";
}
host::SqlValues searchParams(const char* needle) {
    // The pattern is built once from the needle and bound to all three placeholders.
    const std::string p = ledger::containsLikePattern(needle);
    return {p, p, p};
}

using Ours = std::function<void(const db::Db&, const bench::GeneratedLedger&)>;
using Plain = std::function<std::int64_t(const db::Db&, const bench::GeneratedLedger&)>;

// Ours alone: figures whose plain SQL is the same as one of the pairs below.
void registerOurs(const std::string& name, Ours ours, double minTime = 0.2) {
    // Every journal figure reads the 1 000 000-operation book. The size is the name's suffix, so
    // BM_JournalFirstPage/ours/1000000 and BM_JournalFirstPage/baseline/1000000 differ only in
    // /ours and /baseline and pair up in the ratio table.
    const std::int64_t n = 1'000'000;
    benchmark::RegisterBenchmark((name + "/ours/" + std::to_string(n)).c_str(),
                                 [=](benchmark::State& state) {
                                     // The book is fetched inside the benchmark and not at
                                     // registration, so the copy is built only for benchmarks the
                                     // filter selects, and before the timed loop starts.
                                     auto& b = journalBook(n);
                                     for (auto _ : state) {
                                         // ours returns nothing; each lambda passes its read to
                                         // DoNotOptimize itself, through read or directly.
                                         ours(*b.db, b.gen);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(minTime);
}

void registerPair(const std::string& name, Ours ours, Plain plain) {
    // The ours side of a pair runs for at least 0.5 s. Its baseline runs exactly two iterations,
    // however long each one takes, instead of running for a minimum time.
    registerOurs(name, std::move(ours), 0.5);
    const std::int64_t n = 1'000'000;
    benchmark::RegisterBenchmark((name + "/baseline/" + std::to_string(n)).c_str(),
                                 [=](benchmark::State& state) {
                                     auto& b = journalBook(n);
                                     for (auto _ : state) {
                                         // The returned sum goes to DoNotOptimize, so neither the
                                         // page nor the count can be dropped.
                                         benchmark::DoNotOptimize(plain(*b.db, b.gen));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
}

// The whole page result goes to DoNotOptimize, so the read cannot be optimised away.
void read(const db::Db& db, const insights::JournalRequest& r) {
    benchmark::DoNotOptimize(insights::readJournalPage(db, r));
}

insights::JournalRequest searching(const bench::GeneratedLedger& g, const char* needle) {
    auto r = request(g);
    r.filter.search = needle;
    return r;
}

// Largest amounts first; the plain pair orders ties by the earlier date.
insights::JournalRequest byAmount(const bench::GeneratedLedger& g) {
    auto r = request(g);
    r.sort = {ledger::OperationColumn::Amount, ledger::SortOrder::Desc};
    return r;
}

[[maybe_unused]] const bool registered = [] {
    registerPair(
        "BM_JournalFirstPage", [](auto& db, auto& g) { read(db, request(g)); },
        [](auto& db, auto& g) {
            // Newest first, with id breaking ties between equal instants: the plain form of the
            // journal's default date order.
            return plainJournal(db, g, "", {}, "t.occurred_at DESC, t.id DESC", 0);
        });
    registerPair(
        "BM_JournalCategory",
        [](auto& db, auto& g) {
            auto r = request(g);
            // front() is the category the plain side expands with categoryFilterIds, so both sides
            // filter on it and on its children.
            r.filter.categoryIds = {g.categoryIds.front()};
            read(db, r);
        },
        [](auto& db, auto& g) {
            // The plain side first resolves the category's ids and then binds one placeholder per
            // id, so the IN list grows with the number of children.
            auto ids = ledger::categoryFilterIds(db, g.bookId, g.categoryIds.front());
            host::SqlValues p(ids.begin(), ids.end());
            return plainJournal(db, g,
                                " AND t.category_id IN (" + db::placeholders(ids.size()) + ")", p,
                                "t.occurred_at DESC, t.id DESC", 0);
        });
    registerPair(
        "BM_JournalRareCategory",
        [](auto& db, auto& g) {
            auto r = request(g);
            // back() is filtered alone; its plain side binds the single id with = and does not
            // expand children.
            r.filter.categoryIds = {g.categoryIds.back()};
            read(db, r);
        },
        [](auto& db, auto& g) {
            return plainJournal(db, g, " AND t.category_id = ?", {g.categoryIds.back()},
                                "t.occurred_at DESC, t.id DESC", 0);
        });
    for (const auto& [label, needle] : {std::pair{"Common", "кофе"}, std::pair{"Rare", "алёна"},
                                        std::pair{"NoMatch", "несуществующее"}}) {
        // The needle is copied into a plain pointer that the lambdas capture by value; it points
        // at a string literal, which lives for the whole program.
        const char* text = needle;
        registerPair(
            std::string("BM_JournalSearch") + label,
            [text](auto& db, auto& g) { read(db, searching(g, text)); },
            [text](auto& db, auto& g) {
                return plainJournal(db, g, searchWhere(), searchParams(text),
                                    "t.occurred_at DESC, t.id DESC", 0);
            });
    }
    // The first page and the count apart, for needles of every shape: the screen shows
    // the page first and the count when it arrives.
    for (const auto& [label, needle] :
         {std::pair{"Common", "кофе"}, std::pair{"Rare", "алёна"},
          std::pair{"NoMatch", "несуществующее"}, std::pair{"TwoChars", "ко"},
          std::pair{"TwoCharsNoMatch", "щщ"}, std::pair{"Accented", "crème"},
          std::pair{"AccentedUpper", "CRÈME"}, std::pair{"Percent", "%"},
          std::pair{"Underscore", "_"}, std::pair{"Upper", "КОФЕ"}, std::pair{"Yo", "ёлки"},
          std::pair{"NameOnly", "хаус №7"}}) {
        const char* text = needle;
        const std::string base = std::string("BM_JournalSearch") + label;
        // withCount false reads only the rows, so the page is timed apart from the count the
        // screen waits for later.
        registerOurs(base + "Page", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            r.withCount = false;
            read(db, r);
        });
        registerOurs(base + "PageAsc", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            r.withCount = false;
            // The same needle with the oldest first, so a search is timed in both date directions.
            r.sort = {ledger::OperationColumn::Date, ledger::SortOrder::Asc};
            read(db, r);
        });
        registerOurs(base + "Count", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            // The count goes through journalReadFilter, the filter the journal derives from this
            // request, so it counts the same set the page reads.
            benchmark::DoNotOptimize(
                ledger::countTransactions(db, insights::journalReadFilter(db, r)));
        });
        // The count a keystroke waits for: exact up to kJournalQuickCount, "more" above.
        registerOurs(base + "QuickCount", [text](auto& db, auto& g) {
            // countJournal is given kJournalQuickCount as its bound, the limit below which the
            // count is exact.
            benchmark::DoNotOptimize(
                insights::countJournal(db, searching(g, text), insights::kJournalQuickCount));
        });
    }
    // A search beside the other filters: one account, a category with its children, a
    // kind, a month, and a business book's cut at today.
    for (const auto& [label, needle] : {std::pair{"Common", "кофе"}, std::pair{"Rare", "алёна"},
                                        std::pair{"NoMatch", "несуществующее"}}) {
        const char* text = needle;
        const std::string base = std::string("BM_JournalFiltered") + label;
        registerOurs(base + "Account", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            r.withCount = false;
            // One account, back() of the generated ones, together with the search.
            r.filter.accountIds = {g.accountIds.back()};
            read(db, r);
        });
        registerOurs(base + "Category", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            r.withCount = false;
            r.filter.categoryIds = {g.categoryIds.front()};
            read(db, r);
        });
        registerOurs(base + "Kind", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            r.withCount = false;
            // Only income operations, together with the search.
            r.filter.kinds = {"income"};
            read(db, r);
        });
        registerOurs(base + "Month", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            r.withCount = false;
            // The month is this-month as seen from nowMs, the book's last operation.
            r.filter.period.period = "this-month";
            read(db, r);
        });
        registerOurs(base + "Business", [text](auto& db, auto& g) {
            auto r = searching(g, text);
            r.withCount = false;
            // The business book kind is what applies the cut at today; the plain pairs below
            // express that cut as occurred_at < now.
            r.bookKind = insights::JournalBookKind::Business;
            read(db, r);
        });
    }
    registerPair(
        "BM_JournalAmountDesc", [](auto& db, auto& g) { read(db, byAmount(g)); },
        [](auto& db, auto& g) {
            // Largest amount first, the earlier date breaking ties, paged by LIMIT and OFFSET.
            return plainJournal(db, g, "", {}, "t.amount_minor DESC, t.occurred_at ASC", 0);
        });
    registerPair(
        "BM_JournalAmountNextPage",
        [](auto& db, auto& g) {
            auto r = byAmount(g);
            r.withCount = false;
            // The cursor comes from a full first-page read inside the timed loop, so this figure
            // pays for two reads while its baseline sends a single OFFSET 20 statement.
            r.after = insights::readJournalPage(db, r).next;
            read(db, r);
        },
        [](auto& db, auto& g) {
            return plainJournal(db, g, "", {}, "t.amount_minor DESC, t.occurred_at ASC", 20);
        });
    // The text orders: each column both ways, the first page with its count and the page
    // after it.
    struct TextSort {
        const char* label;
        ledger::OperationColumn column;
        const char* plainKey;
    };
    // Each plainKey is the expression the plain statement orders by. For Description, nullif turns
    // empty names into NULL so coalesce falls back from the counterparty to the category to the
    // description, and to '' when all three are empty.
    const TextSort textSorts[] = {
        {"Name", ledger::OperationColumn::Name, "coalesce(t.description_norm, '')"},
        {"Description", ledger::OperationColumn::Description,
         "coalesce(nullif(cp.name_norm, ''), nullif(c.name_norm, ''), nullif(t.description_norm, "
         "''), '')"},
        {"Account", ledger::OperationColumn::Account,
         "lower((SELECT a.name FROM account a WHERE a.id = t.account_id))"},
        {"Counterparty", ledger::OperationColumn::Counterparty, "coalesce(cp.name_norm, '')"},
    };
    for (const auto& ts : textSorts) {
        for (const auto dir : {ledger::SortOrder::Asc, ledger::SortOrder::Desc}) {
            const bool asc = dir == ledger::SortOrder::Asc;
            const std::string name = std::string("BM_Journal") + ts.label + (asc ? "Asc" : "Desc");
            // Ties go by date against the text direction: ascending text puts the newest first,
            // descending the oldest first. Name Asc gives coalesce(t.description_norm, '') ASC,
            // t.occurred_at DESC.
            const std::string order = std::string(ts.plainKey) + (asc ? " ASC" : " DESC") +
                                      (asc ? ", t.occurred_at DESC" : ", t.occurred_at ASC");
            const ledger::OperationColumn column = ts.column;
            // Column and direction are captured by value, so every registered lambda keeps its own
            // pair after the loop moves on.
            auto sorted = [column, dir](const bench::GeneratedLedger& g) {
                auto r = request(g);
                r.sort = {column, dir};
                return r;
            };
            registerPair(
                name, [sorted](auto& db, auto& g) { read(db, sorted(g)); },
                [order](auto& db, auto& g) { return plainJournal(db, g, "", {}, order, 0); });
            registerPair(
                name + "NextPage",
                [sorted](auto& db, auto& g) {
                    auto r = sorted(g);
                    r.withCount = false;
                    // As with the amount order, the first page is read inside the timed loop to
                    // get the cursor for the second.
                    r.after = insights::readJournalPage(db, r).next;
                    read(db, r);
                },
                [order](auto& db, auto& g) { return plainJournal(db, g, "", {}, order, 20); });
        }
    }
    // Text orders under the filters the journal sends: a kind, the largest category with
    // its children, a year, the business book's cut at today and a frequent search.
    registerPair(
        "BM_JournalCounterpartyDescIncome",
        [](auto& db, auto& g) {
            auto r = request(g);
            r.filter.kinds = {"income"};
            r.sort = {ledger::OperationColumn::Counterparty, ledger::SortOrder::Desc};
            read(db, r);
        },
        [](auto& db, auto& g) {
            // The kind is written into the SQL text, so no extra parameter is bound.
            return plainJournal(db, g, " AND t.kind = 'income'", {},
                                "coalesce(cp.name_norm, '') DESC, t.occurred_at ASC", 0);
        });
    registerPair(
        "BM_JournalDescriptionAscCategory",
        [](auto& db, auto& g) {
            auto r = request(g);
            r.filter.categoryIds = {g.categoryIds.front()};
            r.sort = {ledger::OperationColumn::Description, ledger::SortOrder::Asc};
            read(db, r);
        },
        [](auto& db, auto& g) {
            auto ids = ledger::categoryFilterIds(db, g.bookId, g.categoryIds.front());
            host::SqlValues p(ids.begin(), ids.end());
            return plainJournal(db, g,
                                " AND t.category_id IN (" + db::placeholders(ids.size()) + ")", p,
                                "coalesce(nullif(cp.name_norm, ''), nullif(c.name_norm, ''), "
                                "nullif(t.description_norm, ''), '') ASC, t.occurred_at DESC",
                                0);
        });
    registerPair(
        "BM_JournalNameAscYear",
        [](auto& db, auto& g) {
            auto r = request(g);
            r.filter.period.period = "year";
            r.sort = {ledger::OperationColumn::Name, ledger::SortOrder::Asc};
            read(db, r);
        },
        [](auto& db, auto& g) {
            // 31 536 000 000 ms is 365 × 86 400 000, so the plain side keeps the 365 days up to
            // the last operation as its form of the year period.
            return plainJournal(db, g, " AND t.occurred_at >= ?",
                                {g.lastOccurredAt - 31'536'000'000},
                                "t.description_norm ASC, t.occurred_at DESC", 0);
        });
    registerPair(
        "BM_JournalAccountDescBusiness",
        [](auto& db, auto& g) {
            auto r = request(g);
            r.bookKind = insights::JournalBookKind::Business;
            r.sort = {ledger::OperationColumn::Account, ledger::SortOrder::Desc};
            read(db, r);
        },
        [](auto& db, auto& g) {
            // The cut at today is occurred_at < lastOccurredAt, so the plain side leaves out the
            // last operation itself.
            return plainJournal(db, g, " AND t.occurred_at < ?", {g.lastOccurredAt},
                                "lower((SELECT a.name FROM account a WHERE a.id = t.account_id)) "
                                "DESC, t.occurred_at ASC",
                                0);
        });
    registerPair(
        "BM_JournalNameAscSearchCommon",
        [](auto& db, auto& g) {
            // The frequent needle with the name order and without the count.
            auto r = searching(g, "кофе");
            r.withCount = false;
            r.sort = {ledger::OperationColumn::Name, ledger::SortOrder::Asc};
            read(db, r);
        },
        [](auto& db, auto& g) {
            return plainJournal(db, g, searchWhere(), searchParams("кофе"),
                                "t.description_norm ASC, t.occurred_at DESC", 0);
        });
    registerPair(
        "BM_JournalDateNextPage",
        [](auto& db, auto& g) {
            auto r = request(g);
            r.withCount = false;
            // The default date order's second page: the cursor comes from a first read inside the
            // timed loop.
            r.after = insights::readJournalPage(db, r).next;
            read(db, r);
        },
        [](auto& db, auto& g) {
            return plainJournal(db, g, "", {}, "t.occurred_at DESC, t.id DESC", 20);
        });
    // Returning true lets every registration run as the initialiser of this namespace constant,
    // before main reaches RunSpecifiedBenchmarks.
    return true;
}();

}  // namespace
