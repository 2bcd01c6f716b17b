/*
 * Fills an existing SQLite database file with a synthetic book in one immediate transaction:
 * currencies, one book, accounts, a two-level category tree, counterparties and then the
 * operations, all written through raw sqlite3 prepared statements. Connection owns the handle and
 * Statement binds variant values by position against it, so every Statement must be destroyed
 * before its Connection. Zipf skews which category and counterparty each operation gets, and
 * statementLine turns the chosen merchant into a bank-style description. The random values come
 * from an mt19937_64 seeded with shape.seed, and a seeded xorshift feeds the id generator. After
 * the commit the file is optionally analyzed and its write-ahead log checkpointed; the Db overload
 * only resolves the file path and delegates.
 */
#include "bench/ledger_generator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>
#include <variant>

#include "db/ids.h"
#include "db/query.h"
#include "host/sql_bridge.h"

namespace zorvik::bench {
namespace {

// Written as device_id of every generated row.
constexpr const char* kDeviceId = "018bcfe5-6800-7abc-9def-0123456789ab";
// Written as the hlc of every generated row.
constexpr const char* kHlc = "0000018bcfe56800:0000:0123abcd";

using Value = std::variant<std::monostate, std::int64_t, std::string>;

// Opens read-write without the create flag, so the file must already exist.
class Connection {
  public:
    explicit Connection(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // sqlite leaves the handle null only when it cannot allocate one; otherwise the handle
            // exists even on failure and has to be closed here.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("generateLedger: cannot open " + file.string() + ": " +
                                     message);
        }
        // Waits up to five seconds for locks held by other connections instead of failing at once
        // with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5'000);
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql) {
        char* error = nullptr;
        // sqlite allocates the error text, so it is copied and released with sqlite3_free before
        // throwing.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(std::string("generateLedger: ") + message);
        }
    }
    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// Holds the connection's raw handle without owning it; prepared as persistent because each
// statement is reused for many rows.
class Statement {
  public:
    Statement(Connection& c, const std::string& sql) : db_(c.handle()) {
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(std::string("generateLedger: ") + sqlite3_errmsg(db_));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds values by 1-based position, monostate as NULL; reset does not clear bindings, so
    // positions past values.size() keep earlier values.
    void run(const std::vector<Value>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            const Value& v = values[i];
            if (const auto* n = std::get_if<std::int64_t>(&v)) {
                sqlite3_bind_int64(stmt_, index, *n);
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(stmt_, index);
            }
        }
        int rc = sqlite3_step(stmt_);
        // Reset runs whatever step returned, so the statement is ready for the next row.
        sqlite3_reset(stmt_);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(std::string("generateLedger: ") + sqlite3_errmsg(db_));
        }
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

const char* const kAccountKinds[] = {"card", "cash", "bank", "savings", "credit", "virtual"};
// Invented merchants; the rank decides how often each is used.
const char* const kMerchants[] = {
    "Продукты у дома", "Кофе Хаус",        "Пекарня Хлебъ", "Аптека Здоровье",
    "Такси Быстрое",   "CAFÉ CRÈME",       "Бистро «Ёлки»", "Всё для дома",
    "Заправка Север",  "Кинотеатр Звезда", "ZOOMART_SHOP",  "Рынок на Садовой",
    "Самолёт Тур",     "Книжный Чтение",   "Spa Résidence", "Связь-Телеком"};
const char* const kCities[] = {"г. Москва", "г. Санкт-Петербург", "г. Казань", "г. Орёл"};
const char* const kPeople[] = {"Иван И.", "Пётр С.", "Алёна К.", "Мария В.", "Семён Д."};
const char* const kServices[] = {"Музыка+", "Кино Онлайн", "Облако 200 ГБ", "Новости Pro"};

// Ranks 0 … n−1 drawn with probability ∝ 1 / (rank + 1)^s.
class Zipf {
  public:
    // Builds the normalized cumulative distribution: n = 3, s = 1 gives weights 1, 1/2, 1/3, total
    // 1.833, and cdf 0.545, 0.818, 1.0.
    Zipf(std::size_t n, double s) {
        double total = 0;
        for (std::size_t k = 0; k < n; ++k) {
            total += 1.0 / std::pow(static_cast<double>(k + 1), s);
            cdf_.push_back(total);
        }
        for (auto& c : cdf_) {
            c /= total;
        }
    }
    std::size_t operator()(std::mt19937_64& rng) const {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        // The first cdf entry not below u is the rank: u = 0.6 on the example above gives rank 1.
        auto it = std::lower_bound(cdf_.begin(), cdf_.end(), u);
        // Rounding can leave the last entry just under 1; a u past it falls back to the last rank.
        return it == cdf_.end() ? cdf_.size() - 1 : static_cast<std::size_t>(it - cdf_.begin());
    }

  private:
    std::vector<double> cdf_;
};

// Past the sixteen names the list repeats with a number: i = 17 gives the second name plus " №2"
// (17 / 16 + 1).
std::string merchantName(std::size_t i) {
    std::string name = kMerchants[i % std::size(kMerchants)];
    if (i >= std::size(kMerchants)) {
        name += " №" + std::to_string(i / std::size(kMerchants) + 1);
    }
    return name;
}

// A line as a bank statement would print it for the operation.
std::string statementLine(std::mt19937_64& rng, const std::string& merchant, bool income) {
    // Uniform choice from a fixed list.
    auto pick = [&rng](auto& list) { return std::string(list[rng() % std::size(list)]); };
    // Drawn for every line, incomes included, so it always advances the generator by one draw.
    const std::string card = std::to_string(1000 + rng() % 9000);
    if (income) {
        switch (rng() % 3) {
            case 0:
                return "Зачисление заработной платы";
            case 1:
                return "Перевод по СБП от " + pick(kPeople);
            default:
                return "Возврат покупки " + merchant;
        }
    }
    // Eight equally likely buckets; cases 0 and 1 share the first form, giving it a quarter of the
    // expenses.
    switch (rng() % 8) {
        case 0:
        case 1:
            return "Оплата товаров и услуг. " + merchant + " " + pick(kCities) + " RUS. Карта *" +
                   card;
        case 2:
            return "CARD " + card + " " + merchant + " MOSCOW RU";
        case 3:
            return "Покупка " + merchant + ", " + pick(kCities);
        case 4:
            return "Перевод по СБП " + pick(kPeople);
        case 5:
            return "Списание по подписке: " + pick(kServices);
        case 6:
            return "Кофе с собой";
        default:
            return "Комиссия за обслуживание счёта";
    }
}

}  // namespace

GeneratedLedger generateLedger(const std::filesystem::path& databaseFile,
                               const LedgerShape& shape) {
    std::mt19937_64 rng(shape.seed);
    // Seeded randomness keeps every run's ids (and so the row order) the same.
    std::uint64_t idState = shape.seed * 0x9e3779b97f4a7c15ULL + 1;
    db::IdGenerator ids(db::systemClock(), [&idState] {
        idState ^= idState << 13;
        idState ^= idState >> 7;
        idState ^= idState << 17;
        return idState;
    });

    Connection conn(databaseFile);
    // A scratch database for measurements: durability does not matter, and a large page
    // cache keeps the seven operation indexes (random id keys) from thrashing.
    conn.exec("PRAGMA synchronous = OFF");
    // A negative cache_size is in KiB: 262 144 KiB is 256 MiB.
    conn.exec("PRAGMA cache_size = -262144");
    // IMMEDIATE takes the write lock at the start, so no other writer can interleave with the
    // generation.
    conn.exec("BEGIN IMMEDIATE");
    try {
        const std::int64_t now = db::systemNowMs();
        const std::string device = kDeviceId;
        const std::string hlc = kHlc;
        GeneratedLedger out;

        Statement currency(conn,
                           "INSERT OR IGNORE INTO currency (code, name, symbol, minor_unit, "
                           "is_custom, created_at, updated_at, hlc, device_id) VALUES (?, ?, ?, "
                           "2, 0, ?, ?, ?, ?)");
        // OR IGNORE skips codes already present, including a second currency equal to the first;
        // the code also serves as name and symbol.
        for (const auto& code : {shape.currency, shape.secondCurrency}) {
            currency.run({code, code, code, now, now, hlc, device});
        }

        out.bookId = ids.next();
        Statement(conn,
                  "INSERT INTO book (id, name, kind, default_currency, icon, created_at, "
                  "updated_at, hlc, device_id) VALUES (?, ?, 'personal', ?, 'home', ?, ?, ?, ?)")
            .run({out.bookId, shape.bookName, shape.currency, now, now, hlc, device});

        Statement account(conn,
                          "INSERT INTO account (id, book_id, name, kind, currency, "
                          "initial_balance_minor, sort_order, created_at, updated_at, hlc, "
                          "device_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        std::vector<std::string> accountCurrency;
        for (int i = 0; i < shape.accounts; ++i) {
            std::string id = ids.next();
            // With secondCurrencyEvery = 3, accounts 2, 5, 8… (0-based) use the second currency;
            // zero or less turns it off.
            const bool second = shape.secondCurrencyEvery > 0 &&
                                i % shape.secondCurrencyEvery == shape.secondCurrencyEvery - 1;
            accountCurrency.push_back(second ? shape.secondCurrency : shape.currency);
            account.run({id, out.bookId, "Счёт " + std::to_string(i + 1),
                         std::string(kAccountKinds[i % std::size(kAccountKinds)]),
                         accountCurrency.back(), std::int64_t{100'000} * (i % 5), std::int64_t{i},
                         now, now, hlc, device});
            out.accountIds.push_back(std::move(id));
        }
        // Checked before any draw, since picking an account takes rng() modulo the account count.
        if (out.accountIds.empty() && shape.operations > 0) {
            throw std::runtime_error("generateLedger: operations need at least one account");
        }

        Statement category(conn,
                           "INSERT INTO category (id, book_id, parent_id, name, kind, icon, "
                           "sort_order, created_at, updated_at, hlc, device_id) "
                           "VALUES (?, ?, ?, ?, ?, 'tag', ?, ?, ?, ?, ?)");
        std::vector<std::pair<std::string, std::string>> parents;  // id, kind
        for (int i = 0; i < shape.topCategories; ++i) {
            std::string id = ids.next();
            // Every fourth top category (i = 3, 7, …) is income; its subcategories inherit the
            // parent's kind.
            std::string kind = i % 4 == 3 ? "income" : "expense";
            category.run({id, out.bookId, std::monostate{}, "Категория " + std::to_string(i + 1),
                          kind, std::int64_t{i}, now, now, hlc, device});
            // Top categories come first in the list, so the Zipf ranks favour them over
            // subcategories.
            out.categoryIds.push_back(id);
            parents.emplace_back(std::move(id), std::move(kind));
        }
        for (const auto& [parentId, kind] : parents) {
            for (int c = 0; c < shape.subCategoriesEach; ++c) {
                std::string id = ids.next();
                category.run({id, out.bookId, parentId, "Подкатегория " + std::to_string(c + 1),
                              kind, std::int64_t{c}, now, now, hlc, device});
                out.categoryIds.push_back(std::move(id));
            }
        }

        Statement counterparty(conn,
                               "INSERT INTO counterparty (id, book_id, name, kind, created_at, "
                               "updated_at, hlc, device_id) VALUES (?, ?, ?, 'other', ?, ?, ?, ?)");
        for (int i = 0; i < shape.counterparties; ++i) {
            std::string id = ids.next();
            counterparty.run(
                {id, out.bookId, merchantName(static_cast<std::size_t>(i)), now, now, hlc, device});
            out.counterpartyIds.push_back(std::move(id));
        }

        Statement operation(
            conn,
            "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, counterparty_id, "
            "kind, amount_minor, currency, occurred_at, description, is_pending, status, "
            "expected_at, created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)");
        // True for i = n−1, 2n−1, …: n = 20 marks i = 19, 39, 59; n ≤ 0 marks nothing.
        auto every = [](int n, std::int64_t i) { return n > 0 && i % n == n - 1; };
        // Bank amounts: mostly small, now and then large.
        std::lognormal_distribution<double> amount(std::log(80'000.0), 1.2);
        const Zipf categoryRank(out.categoryIds.size(), shape.zipf);
        const Zipf counterpartyRank(out.counterpartyIds.size(), shape.zipf);
        // years × 365 days plus one day for every four years: years = 4 gives 1 461 days.
        const std::int64_t spanMs = static_cast<std::int64_t>(shape.years) * 365 * 86'400'000 +
                                    static_cast<std::int64_t>(shape.years / 4) * 86'400'000;
        // Each operation gets its own slot of stepMs: 1 461 days over 1 000 000 operations is 126
        // 230 ms; at least 1 ms even when operations outnumber milliseconds.
        const std::int64_t stepMs =
            std::max<std::int64_t>(1, spanMs / std::max<std::int64_t>(1, shape.operations));
        // Reused for every row: 18 parameters, since is_pending is the literal 0 in the SQL.
        std::vector<Value> row(18);
        for (std::int64_t i = 0; i < shape.operations; ++i) {
            const bool income = every(shape.incomeEvery, i);
            const bool planned = every(shape.plannedEvery, i);
            // The jitter stays inside slot i, so times rise strictly with i.
            const std::int64_t occurredAt =
                shape.firstOccurredAt + i * stepMs +
                static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(stepMs));
            const std::int64_t a =
                std::clamp<std::int64_t>(std::llround(amount(rng)), 1, 50'000'000'00);
            const std::size_t accountIndex = rng() % out.accountIds.size();
            const bool withCounterparty =
                every(shape.counterpartyEvery, i) && !out.counterpartyIds.empty();
            const std::size_t cp =
                withCounterparty ? counterpartyRank(rng) : rng() % std::size(kMerchants);
            row[0] = ids.next();
            row[1] = out.bookId;
            row[2] = out.accountIds[accountIndex];
            // A category is drawn only when the book has any; otherwise the column is NULL.
            row[3] = out.categoryIds.empty() ? Value{} : Value{out.categoryIds[categoryRank(rng)]};
            row[4] = withCounterparty ? Value{out.counterpartyIds[cp]} : Value{};
            row[5] = std::string(income ? "income" : "expense");
            row[6] = income ? a : -a;
            row[7] = accountCurrency[accountIndex];
            row[8] = occurredAt;
            row[9] = every(shape.undescribedEvery, i)
                         ? Value{}
                         : Value{statementLine(rng, merchantName(cp), income)};
            row[10] = std::string(planned ? "planned" : "completed");
            // Planned operations expect to happen at their own time; completed ones leave
            // expected_at NULL.
            row[11] = planned ? Value{occurredAt} : Value{};
            row[12] = now;
            row[13] = now;
            // Marked rows are soft-deleted at the generation time.
            row[14] = every(shape.deletedEvery, i) ? Value{now} : Value{};
            row[15] = hlc;
            row[16] = device;
            row[17] = every(shape.actorEvery, i)
                          ? Value{std::string(i % 2 == 0 ? "member-1" : "member-2")}
                          : Value{};
            operation.run(row);
            ++out.operations;
            // Times rise with i, so after the loop this is one millisecond past the latest
            // operation.
            out.lastOccurredAt = occurredAt + 1;
        }
        // Committed before ANALYZE, which then runs outside the generation transaction.
        conn.exec("COMMIT");
        if (shape.analyze) {
            conn.exec("ANALYZE");
        }
        // Readers then find the pages in the database file, as in a long-lived
        // installation, rather than in a write-ahead log of a million rows.
        conn.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        return out;
    } catch (...) {
        // A failing rollback is swallowed so the original exception is the one rethrown.
        try {
            conn.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

// Generates into the file that the Db's bridge maps to its url.
GeneratedLedger generateLedger(const db::Db& db, const LedgerShape& shape) {
    return generateLedger(db.bridge().pathOf(db.url()), shape);
}

}  // namespace zorvik::bench
