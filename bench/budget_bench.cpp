// Budget progress (loadBudgetProgress: the budgets, the live categories and
// counterparties, the month's two grouped sums and the roll-up) for 50 budgets on books
// of 10 000 and 1 000 000 operations. "raw_month_sums" runs only the two grouped month
// queries through raw sqlite3 prepared statements on the same file: the floor that the
// bridge, the reads of the budgets and the roll-up add to.
//
// The books are written by this file's own generator (raw sqlite3, one transaction, no
// change-log events) into the temp folder (zorvik-bench-budget-N/) and reused by later
// runs; delete the folders after changing the generator. The 1M book takes minutes the
// first time; only the small case: --benchmark_filter='budget_progress/.*/10000'.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "db/migrations.h"
#include "db/query.h"
#include "host/sql_bridge.h"
#include "ledger/budget.h"

namespace {

using namespace zorvik;

constexpr std::int64_t kFirstAt = 1'672'531'200'000;  // 2023-01-01T00:00:00Z
// One minute between consecutive operations, so operation i occurs at kFirstAt + i * kStepMs.
constexpr std::int64_t kStepMs = 60'000;
// 25 top categories with 2 children each give 75 categories, and operations land on all of them.
constexpr int kTopCategories = 25;
constexpr int kChildrenEach = 2;
constexpr int kCounterparties = 200;
// 35 + 15 = 50 budgets; budgetProgress treats any other count of returned rows as an error.
constexpr int kCategoryBudgets = 35;
constexpr int kCounterpartyBudgets = 15;

// Owns one raw sqlite3 connection, and every failing call throws runtime_error carrying
// sqlite3_errmsg. Statements from prepare belong to the caller and must be finalized before this
// closes, since sqlite3_close refuses a connection with live statements.
class RawDb {
  public:
    RawDb(const std::filesystem::path& file, int flags) {
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
            fail();
        }
        return s;
    }
    [[noreturn]] void fail() {
        throw std::runtime_error(std::string("sqlite3: ") + sqlite3_errmsg(db_));
    }
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

using Value = std::variant<std::int64_t, std::string, std::nullptr_t>;

// Binds the values in order and runs the statement once.
struct Insert {
    RawDb& db;
    sqlite3_stmt* stmt;
    Insert(RawDb& d, const char* sql) : db(d), stmt(d.prepare(sql)) {}
    ~Insert() { sqlite3_finalize(stmt); }
    // Resets first so one prepared statement serves every row, then binds from index 1: integers,
    // text that SQLite copies (SQLITE_TRANSIENT), and null. A step that doesn't end in SQLITE_DONE
    // throws. Reset keeps the old bindings, so each call passes the full value list.
    void run(const std::vector<Value>& values) {
        sqlite3_reset(stmt);
        int i = 1;
        for (const auto& v : values) {
            if (auto n = std::get_if<std::int64_t>(&v)) {
                sqlite3_bind_int64(stmt, i, *n);
            } else if (auto s = std::get_if<std::string>(&v)) {
                sqlite3_bind_text(stmt, i, s->c_str(), static_cast<int>(s->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(stmt, i);
            }
            ++i;
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            db.fail();
        }
    }
};

// Pads the number to twelve digits so ids with one prefix sort in number order, e.g. hexId("cat",
// 7) is "cat-000000000007".
std::string hexId(const char* prefix, std::int64_t n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s-%012lld", prefix, static_cast<long long>(n));
    return buf;
}

// A book with a two-level expense tree, counterparties, 50 budgets (35 on top-level
// categories, 15 on counterparties) and `operations` operations one minute apart: every
// 9th an income, every 40th planned, every 60th deleted, every 2nd with a counterparty.
std::string generate(const std::filesystem::path& file, std::int64_t operations) {
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist; budgetLedger loads it
    // through the bridge before calling this.
    RawDb db(file, SQLITE_OPEN_READWRITE);
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -262144");
    // Everything up to the COMMIT is one transaction, so even a million inserts end in a single
    // commit.
    db.exec("BEGIN IMMEDIATE");
    const std::string book = "book-budget-bench";
    const std::string account = "acct-1";
    // OR IGNORE keeps an existing RUB row from failing the insert.
    db.exec(
        "INSERT OR IGNORE INTO currency (code, name, symbol, created_at, updated_at, hlc, "
        "device_id) VALUES ('RUB', 'Российский рубль', '₽', 0, 0, 'h', 'bench')");
    // A temporary Insert, finalized at the end of this statement.
    Insert(db,
           "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
           "device_id) VALUES (?, 'Бюджеты', 'personal', 'RUB', 0, 0, 'h', 'bench')")
        .run({book});
    Insert(db,
           "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, "
           "hlc, device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 0, 0, 'h', 'bench')")
        .run({account, book});

    Insert category(db,
                    "INSERT INTO category (id, book_id, parent_id, name, kind, created_at, "
                    "updated_at, hlc, device_id) VALUES (?, ?, ?, ?, 'expense', ?, 0, 'h', "
                    "'bench')");
    std::vector<std::string> leaves;
    std::vector<std::string> tops;
    // One counter numbers the ids and created_at of tops and children alike: top 0 is
    // cat-000000000000, its children are cat-000000000001 and cat-000000000002, and top 1 is
    // cat-000000000003.
    std::int64_t n = 0;
    for (int t = 0; t < kTopCategories; ++t) {
        const std::string top = hexId("cat", n);
        category.run({top, book, nullptr, "Категория " + std::to_string(t), n++});
        tops.push_back(top);
        // Top categories are leaves too, so operations land on all 75 categories.
        leaves.push_back(top);
        for (int c = 0; c < kChildrenEach; ++c) {
            const std::string child = hexId("cat", n);
            category.run({child, book, top, "Подкатегория " + std::to_string(n), n++});
            leaves.push_back(child);
        }
    }
    Insert counterparty(db,
                        "INSERT INTO counterparty (id, book_id, name, kind, created_at, "
                        "updated_at, hlc, device_id) VALUES (?, ?, ?, 'other', ?, 0, 'h', "
                        "'bench')");
    std::vector<std::string> counterparties;
    for (int i = 0; i < kCounterparties; ++i) {
        counterparties.push_back(hexId("cp", i));
        counterparty.run(
            {counterparties.back(), book, "Контрагент " + std::to_string(i), std::int64_t{i}});
    }

    Insert budget(db,
                  "INSERT INTO budget (id, book_id, name, period, limit_minor, currency, "
                  "created_at, updated_at, hlc, device_id) VALUES (?, ?, '', 'month', ?, "
                  "'RUB', ?, 0, 'h', 'bench')");
    Insert byCategory(db,
                      "INSERT INTO budget_category (id, budget_id, book_id, category_id, "
                      "created_at, updated_at, hlc, device_id) VALUES (?, ?, ?, ?, 0, 0, "
                      "'h', 'bench')");
    Insert byCounterparty(db,
                          "INSERT INTO budget_counterparty (id, budget_id, counterparty_id, "
                          "created_at, updated_at, hlc, device_id) VALUES (?, ?, ?, 0, 0, "
                          "'h', 'bench')");
    // Budget i has limit 5 000 000 + i·10 000 (budget 3: 5 030 000). Budgets 0–34 take top i mod
    // 25, so budgets 25–34 share a category with budgets 0–9. Budgets 35–49 take counterparty i·7
    // mod 200, e.g. 35 → 45 and 49 → 143.
    for (int i = 0; i < kCategoryBudgets + kCounterpartyBudgets; ++i) {
        const std::string id = hexId("budget", i);
        budget.run({id, book, std::int64_t{5'000'000 + i * 10'000}, std::int64_t{i}});
        if (i < kCategoryBudgets) {
            byCategory.run({hexId("bc", i), id, book, tops[i % tops.size()]});
        } else {
            byCounterparty.run({hexId("bp", i), id, counterparties[i * 7 % counterparties.size()]});
        }
    }

    Insert op(db,
              "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, "
              "counterparty_id, kind, amount_minor, currency, occurred_at, created_at, "
              "updated_at, deleted_at, hlc, device_id, status, expected_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, 'RUB', ?, ?, ?, ?, 'h', 'bench', ?, ?)");
    // Fixed-seed xorshift, so each generation with the same count writes the same rows. The draws
    // for each operation come in order: amount, counterparty (even i only), then category.
    // Reordering them changes the book.
    std::uint64_t rng = 42;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        return rng;
    };
    for (std::int64_t i = 0; i < operations; ++i) {
        const std::int64_t at = kFirstAt + i * kStepMs;
        // Operation 0 is income, planned and deleted at once, since 0 is a multiple of 9, 40 and
        // 60.
        const bool income = i % 9 == 0;
        const bool planned = i % 40 == 0;
        // Amounts run from 100 to 500 099 minor units, positive for income and negative for
        // expense.
        const std::int64_t amount = static_cast<std::int64_t>(next() % 500'000) + 100;
        const Value counterpartyId =
            i % 2 == 0 ? Value(counterparties[next() % counterparties.size()]) : Value(nullptr);
        // Planned rows get expected_at equal to their time and deleted rows get deleted_at equal
        // to it; all other rows leave both null.
        op.run({hexId("op", i), book, account, leaves[next() % leaves.size()], counterpartyId,
                std::string(income ? "income" : "expense"), income ? amount : -amount, at, at, at,
                i % 60 == 0 ? Value(at) : Value(nullptr),
                std::string(planned ? "planned" : "completed"),
                planned ? Value(at) : Value(nullptr)});
    }
    db.exec("COMMIT");
    // Not analysed, as a user's book is not.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return book;
}

// One book per operation count, cached by budgetLedger for the whole process. month is half-open,
// [fromAt, toAt), because the sums filter on occurred_at >= from and < to.
struct BudgetLedger {
    std::filesystem::path dir;
    std::filesystem::path file;
    std::shared_ptr<host::SqlBridge> bridge;
    std::unique_ptr<db::Db> db;
    std::string bookId;
    ledger::TimeRange month;  // the book's last 30 days
};

BudgetLedger& budgetLedger(std::int64_t operations) {
    static std::map<std::int64_t, std::unique_ptr<BudgetLedger>> cache;
    auto& slot = cache[operations];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<BudgetLedger>();
    slot->dir = std::filesystem::temp_directory_path() /
                ("zorvik-bench-budget-" + std::to_string(operations));
    const auto marker = slot->dir / "generated.txt";
    // A missing marker means a new or interrupted build: the folder is wiped and the book is
    // generated again.
    const bool fresh = !std::filesystem::exists(marker);
    if (fresh) {
        std::filesystem::remove_all(slot->dir);
        std::filesystem::create_directories(slot->dir);
    }
    slot->bridge = std::make_shared<host::SqlBridge>(slot->dir);
    slot->bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    // The bridge loads the database before generate opens the same file raw, and generate needs
    // that file to exist; its path is then kept for the raw connections.
    slot->db = std::make_unique<db::Db>(slot->bridge, slot->bridge->load(db::kDatabaseUrl));
    slot->file = slot->bridge->pathOf(slot->db->url());
    if (fresh) {
        slot->bookId = generate(slot->file, operations);
        // Written only after generate returns, so a failed generation leaves no marker.
        std::ofstream(marker) << slot->bookId << "\n";
    } else {
        std::ifstream(marker) >> slot->bookId;
    }
    // The last 30 days of the book (all of a small one): about 43 000 operations of the
    // 1M book fall into it.
    const std::int64_t last = kFirstAt + (operations - 1) * kStepMs;
    slot->month = {std::max(kFirstAt, last - std::int64_t{30} * 86'400'000), last + 1};
    return *slot;
}

void budgetProgress(benchmark::State& state) {
    BudgetLedger& l = budgetLedger(state.range(0));
    // Holds the size of the last iteration's result for the check after the loop.
    std::size_t rows = 0;
    for (auto _ : state) {
        auto progress = ledger::loadBudgetProgress(*l.db, l.bookId, l.month);
        rows = progress.size();
        benchmark::DoNotOptimize(progress);
    }
    // Checked once after timing, so the check adds nothing inside the measured loop.
    if (rows != kCategoryBudgets + kCounterpartyBudgets) {
        state.SkipWithError("not every budget came back");
    }
    state.counters["budgets"] = static_cast<double>(rows);
}

// The two month sums loadBudgetProgress asks for, as the aggregates module words them.
void rawMonthSums(benchmark::State& state) {
    BudgetLedger& l = budgetLedger(state.range(0));
    // Its own read-only connection on the ledger's file; both statements are finalized at the end
    // of the function before this closes the connection.
    RawDb raw(l.file, SQLITE_OPEN_READONLY);
    sqlite3_stmt* byCategory = raw.prepare(
        "SELECT category_id, count(*), sum(amount_minor) FROM \"transaction\" WHERE book_id = ? "
        "AND deleted_at IS NULL AND status = 'completed' AND category_id IS NOT NULL AND "
        "occurred_at >= ? AND occurred_at < ? GROUP BY category_id");
    sqlite3_stmt* byCounterparty = raw.prepare(
        "SELECT counterparty_id, coalesce(sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE "
        "0 END), 0), coalesce(sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END), 0) "
        "FROM \"transaction\" WHERE book_id = ? AND deleted_at IS NULL AND status = 'completed' "
        "AND counterparty_id IS NOT NULL AND occurred_at >= ? AND occurred_at < ? "
        "GROUP BY counterparty_id");
    // Each iteration rebinds both statements. The book id is bound SQLITE_STATIC because the
    // cached ledger outlives the run, and the month bounds were set in budgetLedger. Column 2 is
    // summed from both (the category sum and the counterparty expense sum) only so that every row
    // is read.
    for (auto _ : state) {
        std::int64_t total = 0;
        for (sqlite3_stmt* s : {byCategory, byCounterparty}) {
            sqlite3_reset(s);
            sqlite3_bind_text(s, 1, l.bookId.c_str(), static_cast<int>(l.bookId.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(s, 2, *l.month.fromAt);
            sqlite3_bind_int64(s, 3, *l.month.toAt);
            while (sqlite3_step(s) == SQLITE_ROW) {
                total += sqlite3_column_int64(s, 2);
            }
        }
        benchmark::DoNotOptimize(total);
    }
    sqlite3_finalize(byCategory);
    sqlite3_finalize(byCounterparty);
}

// Each case runs at 10 000 and 1 000 000 operations; a book is generated on first use if its
// folder has no marker.
BENCHMARK(budgetProgress)
    ->Name("budget_progress/repository")
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(rawMonthSums)
    ->Name("budget_progress/raw_month_sums")
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
