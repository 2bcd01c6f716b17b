// Currencies: the four seeded reference rows, display symbols, the currency a mixed
// total is labelled with, and the `currency` table (local reference data, never synced).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::db {
class Db;
struct WriteContext;
}  // namespace zorvik::db

namespace zorvik::ledger {

struct CurrencySeed {
    std::string_view code;
    std::string_view name;
    std::string_view symbol;
};

// Also the order of every currency picker (book, account, onboarding); RUB is preselected.
inline constexpr std::array<CurrencySeed, 4> kSeedCurrencies{{
    {"RUB", "Российский рубль", "₽"},
    {"USD", "Доллар США", "$"},
    {"EUR", "Евро", "€"},
    {"CNY", "Юань", "¥"},
}};

inline constexpr std::string_view kDefaultCurrencyCode = "RUB";

// The display symbol of the seeded currencies; any other code is shown as itself.
std::string currencySymbol(std::string_view code);

// The wider table of the transfer editor's rate block: the seeded four plus JPY and GBP.
std::string rateCurrencySymbol(std::string_view code);

// The one code shared by every non-empty entry; `fallback` when two differ or there is
// none. Totals over several currencies are added unconverted and labelled with this.
std::string commonCurrency(const std::vector<std::string>& codes, std::string_view fallback);

struct Currency {
    std::string code;
    std::string name;
    std::string symbol;
    int minorUnit = 2;
    bool isCustom = false;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

// Inserts the four seed rows where absent (minor unit 2, not custom, stamped with the
// context's time, clock and device). Reference data: no change-log event. Run at every
// start-up; existing rows, custom ones included, are left as they are.
void ensureSeedCurrencies(const db::Db& db, const db::WriteContext& ctx);

// Live currencies: the seeded four in picker order, then any others by code.
std::vector<Currency> listCurrencies(const db::Db& db);

// The live currency with this code, or nothing.
std::optional<Currency> findCurrency(const db::Db& db, std::string_view code);

}  // namespace zorvik::ledger
