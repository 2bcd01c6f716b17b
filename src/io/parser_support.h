// What the source parsers share: header matching by synonyms, the parser amount text,
// file-name patterns, and the collector that gathers rows, accounts, categories,
// counterparties and warnings into a ParserResult.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/import_table.h"
#include "io/source_parsers.h"

namespace zorvik::io::parsing {

// Lower case, "ё" → "е", white space and "_", "-", "—", "–" removed; with `punctuation`
// also . , ; : « » " ' ( ).
std::string normalizeHeader(std::string_view header, bool punctuation = false);

struct FieldSynonyms {
    std::string_view field;
    std::vector<std::string_view> synonyms;
};

// Field → column: for each field the synonyms in order, the first that equals a
// normalised header binds the field to the first such column.
class HeaderMap {
  public:
    HeaderMap(const std::vector<std::string>& headers, const std::vector<FieldSynonyms>& fields,
              bool punctuation = false);
    bool has(std::string_view field) const { return columns_.count(std::string(field)) > 0; }
    // The trimmed cell of the field, empty when the field has no column.
    std::string cell(const std::vector<std::string>& row, std::string_view field) const;
    // The fields of `required` that have no column.
    std::vector<std::string> missing(std::initializer_list<std::string_view> required) const;
    std::size_t count() const { return columns_.size(); }

  private:
    std::map<std::string, std::size_t> columns_;
};

// The parser amount text: spaces (NBSP and NNBSP too) dropped, the first "," read as ".",
// an optional "-", digits and optionally "." and digits, brought to the nearest minor
// unit (halves up). Nothing when it is not such a number or leaves int64. Empty text
// gives nothing; callers decide whether that is 0.
std::optional<std::int64_t> parserAmount(std::string_view text, bool dashes = false);

// The name (any case) contains one of the words, each allowing "-", "_" or a space
// where `flexible` has a space (e.g. "zen money" matches "zen-money", "zen_money",
// "zenmoney").
bool nameMatches(std::string_view fileName, std::initializer_list<std::string_view> words);
bool hasExtension(std::string_view fileName, std::initializer_list<std::string_view> exts);
bool isXlsxFile(std::string_view fileName, std::string_view bytes);

// The first bytes as text (a BOM dropped), at most `limit` bytes, decoded like files.
std::string headText(std::string_view bytes, std::size_t limit = 4096);
// The normalised cells of the first line of `text` that holds `needle` (normalised),
// split at `,`, `;` or tab; empty when none within the head.
std::vector<std::string> headerCellsWith(std::string_view text, std::string_view needle);

// The table of a parser's file: XLSX by its bytes, else decoded CSV (BOM, UTF-16,
// UTF-8, else Windows-1251), cut at the first blank line after data (a trailing table of
// balances or categories follows there). Reader errors come out as `readError` + message.
ImportTable readParserTable(std::string_view bytes, std::string_view fileName,
                            const std::string& csvReadError, const std::string& xlsxReadError);

// A file row as the record's raw text: its cells joined by the delimiter.
std::string rawOf(const std::vector<std::string>& row, std::string_view delimiter);

// A tags cell ("a, #b; c") as description words "#a #b #c"; `any` is set when there was one.
std::string tagsText(const std::string& cell, bool& any);

std::string joinNonEmpty(std::initializer_list<std::string_view> parts,
                         std::string_view sep = " · ");

class Collector {
  public:
    Collector(std::string source, std::string label);

    void warn(const std::string& text);
    void skip(std::string raw, std::string error);
    // An operation; `categoryText` split into parent and name at the first "/" (or ":";
    // `colonFirst` tries ":" first); the payee suggested as counterparty.
    void operation(std::string raw, const std::string& account, const std::string& currency,
                   std::int64_t signedAmount, std::int64_t at, const std::string& description,
                   const std::string& categoryText, const std::string& payee,
                   bool colonFirst = false, std::optional<std::string> accountKind = {});
    // With an explicit category path (parent first).
    void operationWithPath(std::string raw, const std::string& account, const std::string& currency,
                           std::int64_t signedAmount, std::int64_t at,
                           const std::string& description, std::vector<std::string> categoryPath,
                           const std::string& payee, std::optional<std::string> accountKind = {});
    // A transfer, or a skipped self-transfer. `exchangeWord` uses "Обмен валют: " when the
    // currencies differ. Returns false when it was a self-transfer.
    bool transfer(std::string raw, const std::string& from, const std::string& fromCurrency,
                  std::int64_t fromAmount, const std::string& to, const std::string& toCurrency,
                  std::int64_t toAmount, std::int64_t at, const std::string& extra,
                  bool exchangeWord, const std::string& payee = {});
    void account(const std::string& name, const std::string& currency,
                 std::optional<std::string> kind = {});
    void counterparty(const std::string& name);

    std::int64_t counter(const std::string& key) const;
    void count(const std::string& key) { ++counters_[key]; }

    // Sorted suggestions and the final warnings (multi-currency, then `counterWarnings`
    // in order, then the multi-currency count, then `tail`).
    ParserResult finish(const std::vector<std::string>& counterWarnings,
                        const std::vector<std::string>& tail = {});
    // Categories sorted by kind then name instead of parent then name.
    bool sortCategoriesByKind = false;

  private:
    ParserResult result_;
    std::set<std::string> warned_;
    std::map<std::string, std::int64_t> counters_;
    struct AccountKey {
        std::string name;
        std::string currency;
        bool operator<(const AccountKey& o) const;
    };
    std::map<AccountKey, std::optional<std::string>> accounts_;
    struct CategoryUse {
        std::vector<std::string> path;
        std::int64_t income = 0;
        std::int64_t expense = 0;
    };
    std::map<std::string, CategoryUse> categories_;  // by path joined with "\x1f"
    std::set<std::string> counterparties_;
};

// Parent and name of a category text: split at the first "/" or, without one, at the
// first ":" (`colonFirst` the other way round); empty parts dropped.
std::vector<std::string> categoryParts(std::string_view text, bool colonFirst = false);

// Savings by the first word ("goal", "savings", «цель», «копилка» …).
std::optional<std::string> savingsKindByName(std::string_view name);

}  // namespace zorvik::io::parsing
