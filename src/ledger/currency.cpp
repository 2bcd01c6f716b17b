/*
 * Reads and seeds the local currency table and maps codes to display symbols. Symbol lookups scan
 * the seed table and fall back to the code itself. Seeding is one multi-row INSERT OR IGNORE.
 * Listing and lookup share one column list and one row decoder, so the SELECT and the decoder's
 * indexes must change together.
 */
#include "ledger/currency.h"

#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_value.h"

namespace zorvik::ledger {

namespace {

// The position of each column here is the index currencyFromRow reads, so moving or adding a
// column means changing both.
constexpr const char* kCurrencyColumns =
    "code, name, symbol, minor_unit, is_custom, created_at, updated_at";

// Seeded codes first, in picker order; the rest alphabetically after them.
constexpr const char* kPickerOrder =
    "CASE code WHEN 'RUB' THEN 0 WHEN 'USD' THEN 1 WHEN 'EUR' THEN 2 WHEN 'CNY' THEN 3 "
    "ELSE 4 END, code";

// Decodes by position a row selected with kCurrencyColumns; any non-zero is_custom reads as true.
Currency currencyFromRow(const host::SqlValues& row) {
    Currency c;
    c.code = host::asText(row.at(0));
    c.name = host::asText(row.at(1));
    c.symbol = host::asText(row.at(2));
    c.minorUnit = static_cast<int>(host::asInt(row.at(3)));
    c.isCustom = host::asInt(row.at(4)) != 0;
    c.createdAt = host::asInt(row.at(5));
    c.updatedAt = host::asInt(row.at(6));
    return c;
}

}  // namespace

// Linear scan of the four seeds; an unknown code such as "KZT" comes back as "KZT".
std::string currencySymbol(std::string_view code) {
    for (const auto& seed : kSeedCurrencies) {
        if (seed.code == code) {
            return std::string(seed.symbol);
        }
    }
    return std::string(code);
}

// JPY and GBP are checked before the seed table; CNY still gets its seeded symbol, the same glyph
// as JPY.
std::string rateCurrencySymbol(std::string_view code) {
    if (code == "JPY") {
        return "¥";
    }
    if (code == "GBP") {
        return "£";
    }
    return currencySymbol(code);
}

// Keeps a pointer to the first non-empty code and compares each later one to it: {"", "USD",
// "USD"} gives "USD", {"USD", "EUR"} stops at the second entry with fallback, and an empty list
// gives fallback.
std::string commonCurrency(const std::vector<std::string>& codes, std::string_view fallback) {
    const std::string* common = nullptr;
    for (const auto& code : codes) {
        if (code.empty()) {
            continue;
        }
        if (common == nullptr) {
            common = &code;
        } else if (*common != code) {
            return std::string(fallback);
        }
    }
    return common != nullptr ? *common : std::string(fallback);
}

// One placeholder group per seed, with eight parameters appended per row in placeholder order, so
// the four seeds bind 32 values; minor unit 2 and is_custom 0 are literals in the SQL.
void ensureSeedCurrencies(const db::Db& db, const db::WriteContext& ctx) {
    std::string sql =
        "INSERT OR IGNORE INTO currency (code, name, symbol, minor_unit, is_custom, created_at, "
        "updated_at, hlc, device_id, actor_member_id) VALUES ";
    host::SqlValues params;
    // A context without an actor writes SQL NULL.
    const host::SqlValue actor =
        ctx.actorMemberId ? host::SqlValue(*ctx.actorMemberId) : host::SqlValue(host::SqlNull{});
    for (std::size_t i = 0; i < kSeedCurrencies.size(); ++i) {
        const auto& seed = kSeedCurrencies[i];
        sql += i == 0 ? "" : ", ";
        sql += "(?, ?, ?, 2, 0, ?, ?, ?, ?, ?)";
        params.insert(params.end(),
                      {std::string(seed.code), std::string(seed.name), std::string(seed.symbol),
                       ctx.now, ctx.now, ctx.hlc, ctx.deviceId, actor});
    }
    db.run(sql, params);
}

std::vector<Currency> listCurrencies(const db::Db& db) {
    const auto rs = db.all(std::string("SELECT ") + kCurrencyColumns +
                           " FROM currency WHERE deleted_at IS NULL ORDER BY " + kPickerOrder);
    std::vector<Currency> out;
    out.reserve(rs.rows.size());
    for (const auto& row : rs.rows) {
        out.push_back(currencyFromRow(row));
    }
    return out;
}

std::optional<Currency> findCurrency(const db::Db& db, std::string_view code) {
    const auto row = db.get(std::string("SELECT ") + kCurrencyColumns +
                                " FROM currency WHERE code = ? AND deleted_at IS NULL",
                            {std::string(code)});
    if (!row) {
        return std::nullopt;
    }
    return currencyFromRow(*row);
}

}  // namespace zorvik::ledger
