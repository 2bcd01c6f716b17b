// The reads a screen or the CLI makes on every open keep their plan whatever statistics the
// file holds. A book the program builds is never analysed as a whole: the migrations
// analysed the schema's indexes while the tables were empty (no rows at all), and the
// local layer analyses only its own indexes. With such statistics the planner once took
// the (book, status, account, amount) index for the latest operations and sorted the whole
// book to return twenty rows. Every SELECT the reads run is caught as it runs and its plan
// read back with EXPLAIN QUERY PLAN, under three states of sqlite_stat1.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "insights/insights_test_support.h"
#include "insights/operations_view.h"
#include "insights/summary.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"
#include "ledger/transaction_aggregates.h"
#include "ledger/transaction_query.h"

namespace zorvik::insights {
namespace {

using test::localAt;

// Every SELECT run on a connection opened while the recorder is installed, with its
// parameters written in (a partial index may only serve a query whose value is known).
struct Recorder {
    struct Statement {
        sqlite3* db;
        std::string sql;
    };
    std::mutex mutex;
    bool on = false;
    std::vector<Statement> statements;

    static Recorder& instance() {
        static Recorder r;
        return r;
    }

    static int trace(unsigned type, void*, void* p, void* x) {
        if (type != SQLITE_TRACE_STMT) {
            return 0;
        }
        const char* text = static_cast<const char*>(x);
        // Statements of triggers arrive as "-- TRIGGER …" comments.
        if (text == nullptr || std::strncmp(text, "--", 2) == 0) {
            return 0;
        }
        std::string_view head(text);
        head.remove_prefix(std::min(head.find_first_not_of(" \n\t"), head.size()));
        if (!(head.starts_with("SELECT") || head.starts_with("WITH"))) {
            return 0;
        }
        auto& self = instance();
        std::lock_guard lock(self.mutex);
        if (!self.on) {
            return 0;
        }
        auto* stmt = static_cast<sqlite3_stmt*>(p);
        char* expanded = sqlite3_expanded_sql(stmt);
        self.statements.push_back({sqlite3_db_handle(stmt), expanded ? expanded : text});
        sqlite3_free(expanded);
        return 0;
    }

    static int attach(sqlite3* db, const char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Recorder::trace, nullptr);
        return SQLITE_OK;
    }
};

using AutoExtension = void (*)();

struct PlanLine {
    int id;
    int parent;
    std::string detail;
};

std::vector<PlanLine> planOf(sqlite3* db, const std::string& sql) {
    std::vector<PlanLine> out;
    sqlite3_stmt* stmt = nullptr;
    const std::string eqp = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, eqp.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot explain: " << sqlite3_errmsg(db) << "\n" << sql;
        return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        out.push_back({sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1),
                       reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))});
    }
    sqlite3_finalize(stmt);
    return out;
}

// The names "transaction" goes by in a statement: its aliases, or its own name.
std::set<std::string> transactionNames(const std::string& sql) {
    static const std::set<std::string> keywords = {"WHERE", "INDEXED", "JOIN",  "CROSS", "LEFT",
                                                   "ON",    "GROUP",   "ORDER", "LIMIT", "UNION",
                                                   "AS",    "NOT",     ")"};
    std::set<std::string> names;
    const std::string quoted = "\"transaction\"";
    for (auto at = sql.find(quoted); at != std::string::npos; at = sql.find(quoted, at + 1)) {
        std::istringstream rest(sql.substr(at + quoted.size()));
        std::string word;
        rest >> word;
        if (word == "AS") {
            rest >> word;
        }
        const bool alias = !word.empty() && keywords.count(word) == 0 &&
                           std::isalpha(static_cast<unsigned char>(word[0]));
        names.insert(alias ? word : "transaction");
    }
    return names;
}

// A SEARCH whose only constraints are the book, its status and at most one edge of the
// dates: every row of the book may lie on its way.
bool boundByBookAlone(const std::string& detail) {
    const auto open = detail.rfind('(');
    if (open == std::string::npos) {
        return true;
    }
    std::string terms = detail.substr(open + 1, detail.size() - open - 2);
    int edges = 0;
    for (std::size_t at = 0; at <= terms.size();) {
        auto end = terms.find(" AND ", at);
        const std::string term = terms.substr(at, end == std::string::npos ? end : end - at);
        if (term == "occurred_at<?" || term == "occurred_at>?") {
            ++edges;
        } else if (term != "book_id=?" && term != "status=?") {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 5;
    }
    return edges < 2;
}

// What makes a plan read the whole book: a walk over every row of "transaction" (through
// the table or any of its indexes) or over every derived total; or a search by the book
// alone that is not a walk in the order asked for and stopped by a LIMIT — under a sort
// of the whole book in a temporary B-tree, repeated per row of an outer query, or with no
// LIMIT at all. Sorting the ties of one date (RIGHT PART OF ORDER BY) costs nothing.
std::string bookWideStep(const std::vector<PlanLine>& plan, const std::string& sql) {
    const auto names = transactionNames(sql);
    const bool fullSort = std::any_of(plan.begin(), plan.end(), [](const PlanLine& l) {
        return l.detail == "USE TEMP B-TREE FOR ORDER BY";
    });
    const bool limited = sql.find(" LIMIT ") != std::string::npos;
    for (const auto& line : plan) {
        std::istringstream words(line.detail);
        std::string verb;
        std::string table;
        words >> verb >> table;
        if (verb == "SCAN" && (names.count(table) != 0 || table == "local_tx_total")) {
            return line.detail;
        }
        if (verb != "SEARCH" || names.count(table) == 0 || !boundByBookAlone(line.detail)) {
            continue;
        }
        bool correlated = false;
        for (int parent = line.parent; parent != 0;) {
            auto it = std::find_if(plan.begin(), plan.end(),
                                   [parent](const PlanLine& l) { return l.id == parent; });
            if (it == plan.end()) {
                break;
            }
            correlated = correlated || it->detail.starts_with("CORRELATED");
            parent = it->parent;
        }
        if (correlated || fullSort || !limited) {
            return line.detail + (correlated ? " (for every outer row)" : "") +
                   (fullSort ? " (then sorted)" : "") + (!limited ? " (every row)" : "");
        }
    }
    return {};
}

enum class Stats {
    // sqlite_stat1 empty: the planner guesses every table holds a million rows.
    None,
    // As the program leaves a large book: nothing for the schema's indexes, and the
    // local layer's indexes analysed over a million operations.
    LayerOnly,
    // A whole ANALYZE taken when the book held a handful of operations.
    Stale,
};

const char* statsName(Stats s) {
    switch (s) {
        case Stats::None:
            return "none";
        case Stats::LayerOnly:
            return "layer-only";
        case Stats::Stale:
            return "stale";
    }
    return "?";
}

struct ReadPlansTest : ::testing::TestWithParam<Stats> {
    static void SetUpTestSuite() {
        sqlite3_auto_extension(reinterpret_cast<AutoExtension>(&Recorder::attach));
    }
    static void TearDownTestSuite() {
        sqlite3_cancel_auto_extension(reinterpret_cast<AutoExtension>(&Recorder::attach));
    }

    test::ScopedTimeZone zone{"Europe/Moscow"};
    db::test::TestDb t;
    std::string bookId = t.addBook("Личная");
    std::int64_t now = localAt(2025, 3, 16, 14, 30);
    std::string card;
    std::string cafe;

    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx();
    }

    void SetUp() override {
        ledger::ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        card = ledger::createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
        cafe =
            ledger::createCategory(t.db, ctx(), {bookId, "Кафе", ledger::CategoryKind::Expense}).id;
        ledger::NewCounterparty cp;
        cp.bookId = bookId;
        cp.name = "Кофейня";
        const std::string shop = ledger::createCounterparty(t.db, ctx(), cp).id;
        for (int i = 0; i < 40; ++i) {
            ledger::NewTransaction in;
            in.bookId = bookId;
            in.accountId = card;
            in.kind = i % 7 == 0 ? "income" : "expense";
            in.amountMinor = i % 7 == 0 ? 100'000 : -(1'000 + i);
            in.occurredAt = now - std::int64_t{i} * 86'400'000 * 3;
            if (i % 2 == 0) {
                in.categoryId = cafe;
            }
            if (i % 3 == 0) {
                in.counterpartyId = shop;
            }
            in.description = i % 4 == 0 ? "Кофе с собой" : "Перевод по СБП";
            ledger::createTransaction(t.db, ctx(), in);
        }
        setStatistics(GetParam());
        // Fresh connections load the statistics just written.
        t.bridge->close();
        bridge = db::test::TestDb::makeBridge(t.dir.path());
        reader = std::make_unique<db::Db>(bridge, bridge->load(db::test::kUrl), t.clock.fn());
    }

    void setStatistics(Stats s) {
        if (s == Stats::None) {
            t.db.run("DELETE FROM sqlite_stat1");
            return;
        }
        t.db.run("ANALYZE");
        if (s == Stats::Stale) {
            return;
        }
        // The layer's own rows as its rebuild writes them over a million operations: every
        // figure of a prefix that groups rows (the book, a status) scaled up from this
        // book's, a prefix that singles rows out kept at one.
        t.db.run("DELETE FROM sqlite_stat1 WHERE NOT (tbl = 'transaction' AND idx LIKE 'local_%')");
        for (const auto& row : t.db.all("SELECT idx, stat FROM sqlite_stat1").rows) {
            std::istringstream in(host::asText(row.at(1)));
            std::vector<std::int64_t> figures;
            for (std::int64_t n = 0; in >> n;) {
                figures.push_back(n);
            }
            std::string scaled;
            for (std::int64_t n : figures) {
                const std::int64_t up =
                    n > 1 ? n * 1'000'000 / std::max<std::int64_t>(1, figures[0]) : n;
                scaled +=
                    (scaled.empty() ? "" : " ") + std::to_string(std::max<std::int64_t>(1, up));
            }
            t.db.run("UPDATE sqlite_stat1 SET stat = ? WHERE idx = ?",
                     host::SqlValues{scaled, row.at(0)});
        }
    }

    std::shared_ptr<host::SqlBridge> bridge;
    std::unique_ptr<db::Db> reader;

    // Runs `read`, then explains every SELECT it ran; a book-wide step fails the test.
    template <typename Read>
    void expectBounded(const char* label, Read read) {
        auto& r = Recorder::instance();
        {
            std::lock_guard lock(r.mutex);
            r.statements.clear();
            r.on = true;
        }
        read(*reader);
        std::vector<Recorder::Statement> ran;
        {
            std::lock_guard lock(r.mutex);
            r.on = false;
            ran.swap(r.statements);
        }
        EXPECT_FALSE(ran.empty()) << label;
        for (const auto& s : ran) {
            const auto plan = planOf(s.db, s.sql);
            std::string text;
            for (const auto& line : plan) {
                text += "  " + line.detail + "\n";
            }
            if (std::getenv("ZORVIK_SHOW_PLANS") != nullptr) {
                std::printf("[%s] %s\n%s\n%s\n", statsName(GetParam()), label, s.sql.c_str(),
                            text.c_str());
            }
            const std::string step = bookWideStep(plan, s.sql);
            EXPECT_TRUE(step.empty()) << label << " (" << statsName(GetParam())
                                      << " statistics) reads the whole book: " << step << "\n"
                                      << s.sql << "\n"
                                      << text;
        }
    }

    JournalRequest journal(std::string search = {}) {
        JournalRequest r;
        r.bookId = bookId;
        r.nowMs = now;
        r.filter.search = std::move(search);
        return r;
    }
};

TEST_P(ReadPlansTest, ReadsOnOpenWalkTheirIndexes) {
    expectBounded("summary", [&](const db::Db& db) {
        SummaryOptions o;
        o.nowMs = now;
        computeSummary(db, bookId, o);
    });
    expectBounded("latest operations",
                  [&](const db::Db& db) { ledger::recentTransactions(db, bookId, 20); });
    expectBounded("balances", [&](const db::Db& db) { ledger::sumBalancesByAccount(db, bookId); });
    expectBounded("journal, first page and count",
                  [&](const db::Db& db) { readJournalPage(db, journal()); });
    JournalRequest business = journal();
    business.bookKind = JournalBookKind::Business;
    expectBounded("business journal, first page and count",
                  [&](const db::Db& db) { readJournalPage(db, business); });
    expectBounded("pickers' last used", [&](const db::Db& db) {
        ledger::lastUsedByCategory(db, bookId);
        ledger::lastUsedByCounterparty(db, bookId);
    });
    JournalRequest account = journal();
    account.filter.accountIds = {card};
    expectBounded("account page", [&](const db::Db& db) { readJournalPage(db, account); });
    // The counterparties screen over a month: whole days come from the derived totals, the
    // part-days at its ends from the operations, along the dates.
    const ledger::StatsRange month{now - 30 * 86'400'000LL - 12'345, now};
    expectBounded("counterparties over a month",
                  [&](const db::Db& db) { ledger::getCounterpartyStatsByBook(db, bookId, month); });
    JournalRequest category = journal();
    category.filter.categoryIds = {cafe};
    expectBounded("one category", [&](const db::Db& db) { readJournalPage(db, category); });
    for (const char* needle : {"кофе", "ко", "КОФЕ", "щщ"}) {
        expectBounded((std::string("search ") + needle).c_str(),
                      [&](const db::Db& db) { readJournalPage(db, journal(needle)); });
    }
    // A frequent needle's first page walks the dates in stretches (the limits lowered so
    // that this small book takes that plan).
    ledger::ScopedSearchPlanLimits walk({1, 8, 1});
    JournalRequest frequent = journal("кофе");
    frequent.withCount = false;
    expectBounded("search walk", [&](const db::Db& db) { readJournalPage(db, frequent); });
}

INSTANTIATE_TEST_SUITE_P(Statistics, ReadPlansTest,
                         ::testing::Values(Stats::None, Stats::LayerOnly, Stats::Stale),
                         [](const auto& info) {
                             std::string name = statsName(info.param);
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace zorvik::insights
