// Statements of the large Russian banks read without a mapping: each preset knows its
// bank's header (found past the statement's preamble), which columns carry the operation
// date, the amount in the account's currency, the status, category, description and MCC,
// and how the bank signs its amounts.
#include <algorithm>
#include <set>

#include "io/import_mapping.h"
#include "io/parser_support.h"
#include "io/universal_import.h"
#include "ledger/search_text.h"

namespace zorvik::io {
namespace {

// One bank's recognition and mapping table. `id` and `label` name the parser and appear in error
// messages. `accountName` is used for rows that bring no account of their own.
struct Preset {
    std::string id;
    std::string label;
    std::string accountName;
    // Normalised headers that all appear in the bank's header row (any one set).
    std::vector<std::vector<std::string_view>> signatures;
    // Role → header synonyms, tried in order.
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> roles;
    // Headers whose column is appended to the description as "MCC <code>". When several are
    // present, the last one listed wins.
    std::vector<std::string_view> mcc;
    // The bank writes credits with "+" and debits without a sign.
    bool plusMeansCredit = false;
};

// Built once as a static, so the references that `bankPresetParsers` captures stay valid for the
// program's life. Header strings are compared by exact equality with `parsing::normalizeHeader(…,
// true)` output, so they must be written in that form. Only the Sberbank entry sets
// `plusMeansCredit`. Alfa maps separate credit and debit columns and has no amount role, so the
// sign rule never applies to it.
const std::vector<Preset>& presets() {
    static const std::vector<Preset> list{
        {"bank-tbank",
         "Т-Банк",
         "Т-Банк",
         {{"датаоперации", "датаплатежа", "суммаплатежа", "валютаплатежа"},
          {"датаоперации", "номеркарты", "суммаоперации", "кэшбэк"}},
         {{kRoleDate, {"датаоперации"}},
          {kRoleStatus, {"статус"}},
          {kRoleAmount, {"суммаплатежа", "суммаоперации"}},
          {kRoleCurrency, {"валютаплатежа", "валютаоперации"}},
          {kRoleCategory, {"категория"}},
          {kRoleDescription, {"описание"}}},
         {"mcc"},
         false},
        {"bank-sber",
         "Сбербанк",
         "Сбербанк",
         {{"датаоперации", "кодавторизации"},
          {"датаобработки", "суммаввалютесчета"},
          {"датаоперации", "суммаввалютесчета"}},
         {{kRoleDate, {"датаоперации", "датаоперациимск", "дата"}},
          {kRoleStatus, {"статус"}},
          {kRoleAmount, {"суммаввалютесчета", "сумма"}},
          {kRoleCurrency, {"валютасчета", "валюта"}},
          {kRoleCategory, {"категория"}},
          {kRoleDescription, {"описаниеоперации", "описание"}}},
         {"mcc"},
         true},
        {"bank-alfa",
         "Альфа-Банк",
         "Альфа-Банк",
         {{"референспроводки", "приход", "расход"}, {"референспроводки", "датаоперации"}},
         {{kRoleDate, {"датаоперации"}},
          {kRoleStatus, {"статус"}},
          {kRoleCredit, {"приход"}},
          {kRoleDebit, {"расход"}},
          {kRoleCurrency, {"валюта"}},
          {kRoleCategory, {"категория"}},
          {kRoleDescription, {"описаниеоперации", "описание"}}},
         {"mcc"},
         false},
        {"bank-vtb",
         "ВТБ",
         "ВТБ",
         {{"основание", "суммапересчитаннаяввалютесчета"},
          {"основание", "датаобработки", "суммаоперации"}},
         {{kRoleDate, {"датаоперации"}},
          {kRoleStatus, {"статус"}},
          {kRoleAmount, {"суммапересчитаннаяввалютесчета", "суммаоперации"}},
          {kRoleCurrency, {"валютасчета", "валютаоперации"}},
          {kRoleCategory, {"категория"}},
          {kRoleDescription, {"основание", "описание"}}},
         {"mcc"},
         false},
    };
    return list;
}

// True when every header of at least one signature set appears somewhere in the row; column order
// and extra columns do not matter. An empty set of headers matches any row (`std::all_of` on an
// empty range).
bool matchesSignature(const Preset& p, const std::vector<std::string>& normalized) {
    for (const auto& sig : p.signatures) {
        const bool all = std::all_of(sig.begin(), sig.end(), [&](std::string_view h) {
            return std::find(normalized.begin(), normalized.end(), h) != normalized.end();
        });
        if (all) {
            return true;
        }
    }
    return false;
}

// Keeps one entry per cell, in the same order, so an index found in the result also addresses the
// raw row.
std::vector<std::string> normalizedRow(const std::vector<std::string>& row) {
    std::vector<std::string> out;
    out.reserve(row.size());
    for (const auto& c : row) {
        out.push_back(parsing::normalizeHeader(c, true));
    }
    return out;
}

// Splits each line of the head text into cells at a comma, semicolon or tab outside double quotes,
// dropping the quote characters. It returns 0.95 at the first line that matches a signature, so a
// preamble above the header does not block detection; if no line matches it returns 0.
double presetDetect(const Preset& p, std::string_view head) {
    const std::string text = parsing::headText(head);
    std::size_t pos = 0;
    // The header may follow a preamble: look at each of the first lines.
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        // When the last line has no newline, `end` equals the size and `pos` steps past it, which
        // ends the loop.
        pos = end + 1;
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && (c == ',' || c == ';' || c == '\t')) {
                cells.push_back(parsing::normalizeHeader(cell, true));
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells.push_back(parsing::normalizeHeader(cell, true));
        if (matchesSignature(p, cells)) {
            return 0.95;
        }
    }
    return 0;
}

ParserResult presetParse(const Preset& p, std::string_view bytes, std::string_view fileName,
                         const ParserHints& hints) {
    const std::string file(fileName);
    ImportTable table;
    try {
        // An archive signature or an .xlsx name selects the spreadsheet reader; anything else is
        // decoded as text and read as CSV. A read error is rethrown with the bank label and file
        // name.
        if (looksLikeZip(bytes) || parsing::hasExtension(fileName, {"xlsx"})) {
            table = parseXlsx(bytes);
        } else {
            table = parseCsv(decodeText(bytes));
        }
    } catch (const Error& e) {
        throw ParserFormatError("Не удалось прочитать выписку " + p.label + " «" + file +
                                "»: " + e.what());
    }
    // When the first row is not the bank's header, the first 40 data rows are searched. The first
    // row that matches becomes the header, and it and every row above it are dropped. For example,
    // a match at i=3 erases rows 0–3, and the old row 4 becomes the first data row.
    if (!matchesSignature(p, normalizedRow(table.headers))) {
        bool found = false;
        const std::size_t limit = std::min<std::size_t>(table.rows.size(), 40);
        for (std::size_t i = 0; i < limit && !found; ++i) {
            if (matchesSignature(p, normalizedRow(table.rows[i]))) {
                table.headers = table.rows[i];
                table.rows.erase(table.rows.begin(), table.rows.begin() + static_cast<long>(i) + 1);
                found = true;
            }
        }
        if (!found) {
            throw ParserFormatError("Не похоже на выписку " + p.label + ": в файле «" + file +
                                    "» нет её колонок.");
        }
    }
    const auto normal = normalizedRow(table.headers);
    ColumnMapping mapping;
    // For each role, the first synonym present in the header claims its column. If an earlier role
    // already holds that column, the later role stays unmapped, because the loop breaks either
    // way.
    for (const auto& [role, synonyms] : p.roles) {
        for (auto s : synonyms) {
            const auto it = std::find(normal.begin(), normal.end(), s);
            if (it != normal.end()) {
                const auto index = static_cast<std::size_t>(it - normal.begin());
                if (!mapping.count(index)) {
                    mapping[index] = std::string(role);
                }
                break;
            }
        }
    }
    std::optional<std::size_t> amountColumn;
    for (const auto& [i, role] : mapping) {
        if (role == kRoleAmount) {
            amountColumn = i;
        }
    }
    std::optional<std::size_t> mccColumn;
    for (auto s : p.mcc) {
        const auto it = std::find(normal.begin(), normal.end(), s);
        if (it != normal.end()) {
            mccColumn = static_cast<std::size_t>(it - normal.begin());
        }
    }
    parsing::Collector c(p.id, p.label);
    std::vector<PreviewRow> preview;
    preview.reserve(table.rows.size());
    for (const auto& row : table.rows) {
        PreviewRow r = previewRow(row, mapping, table.delimiter);
        // Applies only to the bank that marks credits with "+". A positive parsed amount whose
        // trimmed cell does not start with "+" is negated: "1 500,00" becomes a debit, while "+1
        // 500,00" stays a credit. Zero, negative and unparsed amounts are left alone.
        if (p.plusMeansCredit && amountColumn && *amountColumn < row.size() && r.amountMinor &&
            *r.amountMinor > 0) {
            const std::string_view cell = ledger::trimText(row[*amountColumn]);
            if (!cell.starts_with("+")) {
                r.amountMinor = -*r.amountMinor;
                r.sign = -1;
            }
        }
        if (!r.accountName) {
            r.accountName = p.accountName;
        }
        if (mccColumn && *mccColumn < row.size()) {
            const std::string mcc(ledger::trimText(row[*mccColumn]));
            if (!mcc.empty()) {
                // A non-empty code is joined onto the existing description, or becomes the
                // description when there is none.
                r.description = parsing::joinNonEmpty({r.description.value_or(""), "MCC " + mcc});
            }
        }
        if (!r.currency) {
            r.currency = hints.currency;
        }
        preview.push_back(std::move(r));
    }
    // The rows come from `universalImportRows` over the adjusted previews. Suggested accounts are
    // the distinct (name, currency) pairs of rows that hold a transaction, with the currency
    // defaulting to the hint, each suggested as a card. Suggested categories are the distinct last
    // elements of the category paths, each suggested as an expense. Both lists come out sorted
    // because they are built from `std::set`.
    ParserResult result = c.finish({});
    result.rows = universalImportRows(preview, std::nullopt);
    std::set<std::pair<std::string, std::string>> accounts;
    std::set<std::string> categories;
    for (const auto& row : result.rows) {
        if (row.tx) {
            accounts.emplace(row.tx->account.name,
                             row.tx->account.currency.value_or(hints.currency));
            if (!row.tx->categoryPath.empty()) {
                categories.insert(row.tx->categoryPath.back());
            }
        }
    }
    for (const auto& [name, currency] : accounts) {
        result.suggestedAccounts.push_back({name, currency, std::string("card")});
    }
    for (const auto& name : categories) {
        result.suggestedCategories.push_back({name, std::nullopt, {}, "expense"});
    }
    return result;
}

}  // namespace

// Builds one parser per preset. Both lambdas capture the preset by reference into the static list,
// which is what keeps them valid after this function returns. Detection ignores its first argument
// and reads only the head.
std::vector<SourceParser> bankPresetParsers() {
    std::vector<SourceParser> out;
    for (const auto& p : presets()) {
        out.push_back(
            {p.id, p.label,
             [&p](std::string_view, std::string_view head) { return presetDetect(p, head); },
             [&p](std::string_view bytes, std::string_view fileName, const ParserHints& hints) {
                 return presetParse(p, bytes, fileName, hints);
             }});
    }
    return out;
}

}  // namespace zorvik::io
