/*
 * Shared helpers for source parsers, plus the Collector that accumulates their output. HeaderMap
 * matches normalized headers to fields through synonyms, parserAmount turns text into hundredths,
 * and the file-name, extension and head checks support detection, while readParserTable chooses
 * XLSX or CSV reading. A parser feeds each row to Collector through operation, transfer or skip,
 * which also gather accounts, counterparties and category uses. finish runs once at the end,
 * turning these into sorted suggestions, per-row category kinds and ordered warnings, and moves
 * the result out.
 */
#include "io/parser_support.h"

#include <algorithm>

#include <fmt/format.h>

#include "io/import_mapping.h"
#include "ledger/search_text.h"

namespace zorvik::io::parsing {

// Lowercases and trims, turns ё into е, and drops whitespace, the two listed multi-byte spaces,
// underscores, hyphens and dashes; with punctuation it also drops dots, commas, semicolons,
// colons, quotes, guillemets and brackets. "Дата_операции" becomes "датаоперации", and with
// punctuation "Сумма (руб.)" becomes "суммаруб".
std::string normalizeHeader(std::string_view header, bool punctuation) {
    std::string lower = ledger::lowerCaseText(ledger::trimText(header));
    std::string out;
    out.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size();) {
        const std::string_view rest = std::string_view(lower).substr(i);
        auto drop = [&](std::string_view seq) {
            if (rest.starts_with(seq)) {
                i += seq.size();
                return true;
            }
            return false;
        };
        if (rest.starts_with("ё")) {
            out += "е";
            i += std::string_view("ё").size();
            continue;
        }
        if (drop(" ") || drop("\t") || drop("\n") || drop("\r") || drop("\xC2\xA0") ||
            drop("\xE2\x80\xAF") || drop("_") || drop("-") || drop("—") || drop("–")) {
            continue;
        }
        if (punctuation && (drop(".") || drop(",") || drop(";") || drop(":") || drop("«") ||
                            drop("»") || drop("\"") || drop("'") || drop("(") || drop(")"))) {
            continue;
        }
        // Other bytes are copied one at a time; multi-byte characters stay whole because every
        // sequence checked above starts with an ASCII or lead byte, never a continuation byte.
        out += lower[i];
        ++i;
    }
    return out;
}

// Headers and synonyms are normalized alike. For each field the synonyms are tried in order and
// the first one present maps the field to the leftmost equal header; a field with no match stays
// unmapped, and two fields may share a column.
HeaderMap::HeaderMap(const std::vector<std::string>& headers,
                     const std::vector<FieldSynonyms>& fields, bool punctuation) {
    std::vector<std::string> normal;
    normal.reserve(headers.size());
    for (const auto& h : headers) {
        normal.push_back(normalizeHeader(h, punctuation));
    }
    for (const auto& f : fields) {
        for (auto synonym : f.synonyms) {
            const std::string s = normalizeHeader(synonym, punctuation);
            const auto it = std::find(normal.begin(), normal.end(), s);
            if (it != normal.end()) {
                columns_[std::string(f.field)] = static_cast<std::size_t>(it - normal.begin());
                break;
            }
        }
    }
}

// An unmapped field or a row shorter than the mapped column yields an empty string; found cells
// come back trimmed.
std::string HeaderMap::cell(const std::vector<std::string>& row, std::string_view field) const {
    auto it = columns_.find(std::string(field));
    if (it == columns_.end() || it->second >= row.size()) {
        return {};
    }
    return std::string(ledger::trimText(row[it->second]));
}

// Required fields with no column, in the order given; an empty result means all were found.
std::vector<std::string> HeaderMap::missing(
    std::initializer_list<std::string_view> required) const {
    std::vector<std::string> out;
    for (auto f : required) {
        if (!has(f)) {
            out.emplace_back(f);
        }
    }
    return out;
}

// Whitespace and the listed multi-byte spaces are dropped, with dashes the three dash characters
// become '-', and only the first comma becomes a point. "−1 234,567" with dashes gives -123457;
// "1,234.56" fails because after "1.234" a second point is left over.
std::optional<std::int64_t> parserAmount(std::string_view text, bool dashes) {
    std::string s;
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (rest.starts_with("\xC2\xA0")) {
            i += 2;
        } else if (rest.starts_with("\xE2\x80\xAF") || rest.starts_with("\xE2\x80\x89")) {
            i += 3;
        } else if (dashes &&
                   (rest.starts_with("−") || rest.starts_with("–") || rest.starts_with("—"))) {
            s += '-';
            i += 3;
        } else {
            s += static_cast<char>(c);
            ++i;
        }
    }
    if (const auto comma = s.find(','); comma != std::string::npos) {
        s[comma] = '.';
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    // __int128 lets the running value and the ×100 below exceed int64 before the range checks
    // reject them.
    __int128 whole = 0;
    std::size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (s[i] - '0');
        if (whole > static_cast<__int128>(INT64_MAX)) {
            return std::nullopt;
        }
    }
    // At least one integer digit is needed, so ".5", "-" and a leading '+' all fail.
    if (digits == 0) {
        return std::nullopt;
    }
    __int128 minor = whole * 100;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t frac = 0;
        int d3 = 0;
        // Only the first two fraction digits count and the third rounds; later digits are read and
        // ignored, and "12." with no fraction digit fails.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++frac) {
            if (frac == 0) {
                minor += (s[i] - '0') * 10;
            } else if (frac == 1) {
                minor += s[i] - '0';
            } else if (frac == 2) {
                d3 = s[i] - '0';
            }
        }
        if (frac == 0) {
            return std::nullopt;
        }
        // Halves up, as Math.round of the value × 100 does for either sign.
        if (d3 >= 5 && !negative) {
            // A non-negative value rounds up from a third digit of 5: 1.235 gives 124.
            minor += 1;
        } else if (d3 > 5 && negative) {
            // A negative value grows its magnitude only past a half: -1.235 stays -123, as
            // Math.round(-123.5) does, while -1.236 gives -124.
            minor += 1;
        }
    }
    // Any trailing character, such as a currency sign, fails the whole amount.
    if (i != s.size() || minor > static_cast<__int128>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(negative ? -minor : minor);
}

namespace {
// Delegates to lowerCaseText.
std::string lowerAscii(std::string_view s) {
    return ledger::lowerCaseText(s);
}
}  // namespace

// The file name and each word both lose hyphens, underscores and spaces before a substring test,
// so "bank_report 1.csv" matches "bank-report" and "bankreport". An empty word matches any name.
bool nameMatches(std::string_view fileName, std::initializer_list<std::string_view> words) {
    std::string name = lowerAscii(fileName);
    // "-", "_" and spaces are one separator, which may also be left out.
    std::string squeezed;
    for (char c : name) {
        if (c != '-' && c != '_' && c != ' ') {
            squeezed += c;
        }
    }
    for (auto w : words) {
        std::string word;
        for (char c : lowerAscii(w)) {
            if (c != '-' && c != '_' && c != ' ') {
                word += c;
            }
        }
        if (squeezed.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool hasExtension(std::string_view fileName, std::initializer_list<std::string_view> exts) {
    // The extension from fileExtension must equal one entry exactly.
    const std::string ext = fileExtension(fileName);
    for (auto e : exts) {
        if (ext == e) {
            return true;
        }
    }
    return false;
}

// True for an .xlsx or .xls name, or for bytes that look like a ZIP whatever the name.
bool isXlsxFile(std::string_view fileName, std::string_view bytes) {
    return hasExtension(fileName, {"xlsx", "xls"}) || looksLikeZip(bytes);
}

// ZIP bytes give an empty string since their head is not text; otherwise the decoded head loses
// the checked three-byte prefix when it starts with it.
std::string headText(std::string_view bytes, std::size_t limit) {
    if (looksLikeZip(bytes)) {
        return {};
    }
    std::string text = decodeHead(bytes, limit);
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    return text;
}

// Returns the normalized cells of the first line whose cells include the normalized needle, or
// nothing. Cells split on comma, semicolon or tab outside quotes; quote marks only toggle quoting
// and are not kept, and a trailing '\r' vanishes in normalization.
std::vector<std::string> headerCellsWith(std::string_view text, std::string_view needle) {
    const std::string n = normalizeHeader(needle);
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && (c == ',' || c == ';' || c == '\t')) {
                cells.push_back(normalizeHeader(cell));
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells.push_back(normalizeHeader(cell));
        if (std::find(cells.begin(), cells.end(), n) != cells.end()) {
            return cells;
        }
        // Lines break on '\n' only.
        pos = end + 1;
    }
    return {};
}

ImportTable readParserTable(std::string_view bytes, std::string_view fileName,
                            const std::string& csvReadError, const std::string& xlsxReadError) {
    // ZIP bytes or an .xlsx name go to parseXlsx, while an .xls name without ZIP bytes goes to the
    // CSV reader. Reader errors are rethrown as ParserFormatError with the caller's prefix before
    // the message.
    if (looksLikeZip(bytes) || hasExtension(fileName, {"xlsx"})) {
        try {
            return parseXlsx(bytes);
        } catch (const Error& e) {
            throw ParserFormatError(xlsxReadError + e.what());
        }
    }
    try {
        ImportTable t = parseCsv(decodeText(bytes));
        // Rows from index rowsAfterBlankLine on are dropped, e.g. 3 with 10 rows keeps the first
        // 3.
        if (t.rowsAfterBlankLine && *t.rowsAfterBlankLine < t.rows.size()) {
            t.rows.resize(*t.rowsAfterBlankLine);
        }
        return t;
    } catch (const Error& e) {
        throw ParserFormatError(csvReadError + e.what());
    }
}

// Rebuilds a row's raw text by joining its cells with the delimiter.
std::string rawOf(const std::vector<std::string>& row, std::string_view delimiter) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            out += delimiter;
        }
        out += row[i];
    }
    return out;
}

// Splits on comma or semicolon, trims each tag, drops one leading '#', and writes non-empty ones
// as "#a #b": "food; #trip," gives "#food #trip". any is only ever set to true, so it can collect
// across several calls.
std::string tagsText(const std::string& cell, bool& any) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cell.size(); ++i) {
        if (i == cell.size() || cell[i] == ',' || cell[i] == ';') {
            std::string tag(ledger::trimText(std::string_view(cell).substr(start, i - start)));
            if (tag.starts_with("#")) {
                tag.erase(0, 1);
            }
            if (!tag.empty()) {
                out += (out.empty() ? "#" : " #") + tag;
                any = true;
            }
            start = i + 1;
        }
    }
    return out;
}

// Trims each part, skips empty ones and joins the rest with sep.
std::string joinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view sep) {
    std::string out;
    for (auto p : parts) {
        const std::string_view t = ledger::trimText(p);
        if (!t.empty()) {
            if (!out.empty()) {
                out += sep;
            }
            out += t;
        }
    }
    return out;
}

// Splits at the first preferred separator (':' with colonFirst, else '/'), falling back to the
// other, so there are at most two parts: "Food: Cafe / Bar" with colonFirst gives "Food" and "Cafe
// / Bar". An empty side is dropped, and text without a separator is a single part.
std::vector<std::string> categoryParts(std::string_view text, bool colonFirst) {
    const std::string_view t = ledger::trimText(text);
    if (t.empty()) {
        return {};
    }
    const char first = colonFirst ? ':' : '/';
    const char second = colonFirst ? '/' : ':';
    auto at = t.find(first);
    if (at == std::string_view::npos) {
        at = t.find(second);
    }
    if (at == std::string_view::npos) {
        return {std::string(t)};
    }
    std::vector<std::string> out;
    const std::string parent(ledger::trimText(t.substr(0, at)));
    const std::string name(ledger::trimText(t.substr(at + 1)));
    if (!parent.empty()) {
        out.push_back(parent);
    }
    if (!name.empty()) {
        out.push_back(name);
    }
    return out;
}

// Only the first word, lowercased, is checked: "Копилка на отпуск" gives "savings", "Моя копилка"
// gives nothing.
std::optional<std::string> savingsKindByName(std::string_view name) {
    const std::string lower = ledger::lowerCaseText(ledger::trimText(name));
    const auto space = lower.find(' ');
    const std::string first = lower.substr(0, space);
    for (auto w : {"goal", "savings", "цель", "цели", "копилка", "копилки"}) {
        if (first == w) {
            return std::string("savings");
        }
    }
    return std::nullopt;
}

// ---- collector

bool Collector::AccountKey::operator<(const AccountKey& o) const {
    // Russian collation orders first; names that collate equal yet differ fall back to byte order
    // so they stay distinct keys, and currency breaks the last tie.
    const int c = ledger::compareRussianCollation(name, o.name);
    if (c != 0) {
        return c < 0;
    }
    if (name != o.name) {
        return name < o.name;
    }
    return currency < o.currency;
}

Collector::Collector(std::string source, std::string label) {
    result_.source = std::move(source);
    result_.sourceLabel = std::move(label);
}

void Collector::warn(const std::string& text) {
    // insert reports whether the text is new, so each warning is kept once, in first-seen order.
    if (warned_.insert(text).second) {
        result_.warnings.push_back(text);
    }
}

// A skipped row keeps its raw text and error with a parse reason and carries no transaction or
// transfer.
void Collector::skip(std::string raw, std::string error) {
    ImportRow row;
    row.raw = std::move(raw);
    row.error = std::move(error);
    row.reason = SkipReason::Parse;
    result_.rows.push_back(std::move(row));
}

void Collector::account(const std::string& name, const std::string& currency,
                        std::optional<std::string> kind) {
    // The first kind seen for a name and currency stays; a later kind only fills one that was
    // absent.
    auto [it, inserted] = accounts_.emplace(AccountKey{name, currency}, kind);
    if (!inserted && !it->second && kind) {
        it->second = kind;
    }
}

void Collector::counterparty(const std::string& name) {
    // Names are trimmed, empty ones ignored, and the set removes duplicates.
    const std::string t(ledger::trimText(name));
    if (!t.empty()) {
        counterparties_.insert(t);
    }
}

void Collector::operation(std::string raw, const std::string& account, const std::string& currency,
                          std::int64_t signedAmount, std::int64_t at,
                          const std::string& description, const std::string& categoryText,
                          const std::string& payee, bool colonFirst,
                          std::optional<std::string> accountKind) {
    operationWithPath(std::move(raw), account, currency, signedAmount, at, description,
                      categoryParts(categoryText, colonFirst), payee, std::move(accountKind));
}

void Collector::operationWithPath(std::string raw, const std::string& accountName,
                                  const std::string& currency, std::int64_t signedAmount,
                                  std::int64_t at, const std::string& description,
                                  std::vector<std::string> categoryPath, const std::string& payee,
                                  std::optional<std::string> accountKind) {
    if (!accountKind) {
        // With no kind given, a savings-like name supplies one.
        accountKind = savingsKindByName(accountName);
    }
    account(accountName, currency, accountKind);
    ImportTx tx;
    tx.account.name = accountName;
    tx.account.currency = currency;
    tx.account.kind = accountKind;
    // The sign picks the kind and the magnitude is stored: -500 becomes an expense of 500, and
    // zero counts as income.
    tx.kind = signedAmount < 0 ? "expense" : "income";
    tx.amountMinor = signedAmount < 0 ? -signedAmount : signedAmount;
    tx.occurredAt = at;
    if (!description.empty()) {
        tx.description = description;
    }
    if (!categoryPath.empty()) {
        // Each part is followed by a separator byte so ["A","B"] and ["AB"] give different keys;
        // each use counts toward income or expense, which finish weighs to choose the category's
        // kind.
        std::string key;
        for (const auto& p : categoryPath) {
            key += p + "\x1f";
        }
        auto& use = categories_[key];
        use.path = categoryPath;
        (signedAmount < 0 ? use.expense : use.income)++;
        tx.categoryPath = std::move(categoryPath);
    }
    if (!ledger::trimText(payee).empty()) {
        counterparty(payee);
        // The trimmed payee becomes a one-element counterparty path.
        tx.counterpartyPath = {std::string(ledger::trimText(payee))};
    }
    ImportRow row;
    row.raw = std::move(raw);
    row.tx = std::move(tx);
    result_.rows.push_back(std::move(row));
}

bool Collector::transfer(std::string raw, const std::string& from, const std::string& fromCurrency,
                         std::int64_t fromAmount, const std::string& to,
                         const std::string& toCurrency, std::int64_t toAmount, std::int64_t at,
                         const std::string& extra, bool exchangeWord, const std::string& payee) {
    // Same name and same currency is a self-transfer: the row is skipped, the warning appears once
    // however many occur, and false tells the caller nothing was added. The same name with
    // different currencies is kept.
    if (from == to && fromCurrency == toCurrency) {
        skip(std::move(raw), "Перевод сам себе — игнорируется");
        warn("Найдены «переводы сами себе» (одинаковый счёт списания и зачисления) — пропущены.");
        return false;
    }
    account(from, fromCurrency, savingsKindByName(from));
    account(to, toCurrency, savingsKindByName(to));
    // Labelled a currency exchange only when the caller saw the exchange word and the currencies
    // differ.
    const bool exchange = exchangeWord && fromCurrency != toCurrency;
    ImportTransfer t;
    t.from.name = from;
    t.from.currency = fromCurrency;
    t.from.kind = savingsKindByName(from);
    t.to.name = to;
    t.to.currency = toCurrency;
    t.to.kind = savingsKindByName(to);
    // Both amounts are stored as magnitudes, whatever sign the source used.
    t.amountFromMinor = fromAmount < 0 ? -fromAmount : fromAmount;
    t.amountToMinor = toAmount < 0 ? -toAmount : toAmount;
    t.occurredAt = at;
    std::string description = (exchange ? "Обмен валют: " : "Перевод: ") + from + " → " + to;
    if (!ledger::trimText(extra).empty()) {
        description += " · " + std::string(ledger::trimText(extra));
    }
    t.description = description;
    if (!ledger::trimText(payee).empty()) {
        // The payee is offered as a counterparty but not attached to the transfer.
        counterparty(payee);
    }
    ImportRow row;
    row.raw = std::move(raw);
    row.transfer = std::move(t);
    result_.rows.push_back(std::move(row));
    return true;
}

// A key never counted reads as zero.
std::int64_t Collector::counter(const std::string& key) const {
    auto it = counters_.find(key);
    return it == counters_.end() ? 0 : it->second;
}

ParserResult Collector::finish(const std::vector<std::string>& counterWarnings,
                               const std::vector<std::string>& tail) {
    // Accounts: per name, the currencies it was seen with.
    std::map<std::string, std::vector<std::string>> currenciesByName;
    // accounts_ is ordered by AccountKey, so suggestions come out in collation order with each
    // name's currencies together.
    for (const auto& [key, kind] : accounts_) {
        result_.suggestedAccounts.push_back({key.name, key.currency, kind});
        currenciesByName[key.name].push_back(key.currency);
    }
    std::int64_t multi = 0;
    for (const auto& [key, kind] : accounts_) {
        auto& list = currenciesByName[key.name];
        if (list.size() > 1) {
            ++multi;
            std::string joined;
            for (const auto& c : list) {
                joined += (joined.empty() ? "" : ", ") + c;
            }
            warn("Счёт «" + key.name + "» использует несколько валют (" + joined +
                 "). В zorvik он будет разделён на отдельные счета по валютам.");
            // Clearing the list after warning leaves it empty for the same name's other keys, so
            // each multi-currency name warns and counts once.
            list.clear();
        }
    }
    // Warnings go in this order: per-name multi-currency, counterWarnings, the multi-currency
    // total, then tail; warn drops any repeat.
    for (const auto& w : counterWarnings) {
        warn(w);
    }
    if (multi > 0) {
        warn(fmt::format(
            "Найдено мульти-валютных счетов: {}. Каждая валюта станет отдельным счётом в zorvik.",
            multi));
    }
    for (const auto& w : tail) {
        warn(w);
    }
    for (const auto& [key, use] : categories_) {
        SuggestedCategory c;
        // The last path part names the category; two parts give a parent, and longer paths keep
        // the full path.
        c.name = use.path.back();
        if (use.path.size() == 2) {
            c.parentName = use.path.front();
        } else if (use.path.size() > 2) {
            c.path = use.path;
        }
        // More income uses than expense uses make it income; a tie gives expense.
        c.kind = use.income > use.expense ? "income" : "expense";
        result_.suggestedCategories.push_back(std::move(c));
    }
    std::stable_sort(result_.suggestedCategories.begin(), result_.suggestedCategories.end(),
                     [this](const SuggestedCategory& a, const SuggestedCategory& b) {
                         // With sortCategoriesByKind, expense sorts before income and names order
                         // within each kind, parents ignored; otherwise parent orders first, then
                         // name. stable_sort keeps the collected order among equals.
                         if (sortCategoriesByKind && a.kind != b.kind) {
                             return a.kind < b.kind;
                         }
                         const int p = ledger::compareRussianCollation(a.parentName.value_or(""),
                                                                       b.parentName.value_or(""));
                         if (!sortCategoriesByKind && p != 0) {
                             return p < 0;
                         }
                         return ledger::compareRussianCollation(a.name, b.name) < 0;
                     });
    // Each row's category kind follows the suggestion (income when income uses outnumber).
    std::map<std::string, std::string> kindOf;
    for (const auto& [key, use] : categories_) {
        kindOf[key] = use.income > use.expense ? "income" : "expense";
    }
    for (auto& row : result_.rows) {
        if (row.tx && !row.tx->categoryPath.empty()) {
            std::string key;
            for (const auto& p : row.tx->categoryPath) {
                key += p + "\x1f";
            }
            // The row looks up the same key built the same way, so its kind matches the suggestion
            // from the same counts.
            row.tx->categoryKind = kindOf[key];
        }
    }
    result_.suggestedCounterparties.assign(counterparties_.begin(), counterparties_.end());
    std::stable_sort(result_.suggestedCounterparties.begin(), result_.suggestedCounterparties.end(),
                     ledger::russianCollationLess);
    // result_ is moved out, so finish comes last and the Collector is not reused afterwards.
    return std::move(result_);
}

}  // namespace zorvik::io::parsing
