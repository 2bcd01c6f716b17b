// Parsers of the personal finance applications people move from: ZenMoney (CSV in its two
// forms, and XLSX), CoinKeeper (CSV with its trailing tables, and QIF) and 1Money.
#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "io/import_mapping.h"
#include "io/parser_support.h"
#include "ledger/search_text.h"

namespace zorvik::io {
namespace {

using parsing::Collector;
using parsing::FieldSynonyms;
using parsing::HeaderMap;
using parsing::rawOf;
using parsing::tagsText;

// Joins the names with ", " for the missing-columns error message, e.g. {"date", "income"} gives
// "date, income"; an empty list gives an empty string.
std::string joinFields(const std::vector<std::string>& fields) {
    std::string out;
    for (const auto& f : fields) {
        out += (out.empty() ? "" : ", ") + f;
    }
    return out;
}

// The header row: the table's own, else the first of the first rows that binds all the
// `required` fields (a per-period export puts a dump line and blank lines before it).
HeaderMap findHeader(ImportTable& table, const std::vector<FieldSynonyms>& fields,
                     std::initializer_list<std::string_view> required, bool punctuation = false) {
    // The table's own header is tried first; when it binds every required field, the rows are left
    // untouched.
    HeaderMap map(table.headers, fields, punctuation);
    if (map.missing(required).empty()) {
        return map;
    }
    // Only the first 30 rows are searched, so a header row further down is never found and the
    // caller gets the first map, whose missing() then reports the absent columns.
    const std::size_t limit = std::min<std::size_t>(table.rows.size(), 30);
    for (std::size_t i = 0; i < limit; ++i) {
        HeaderMap candidate(table.rows[i], fields, punctuation);
        if (candidate.missing(required).empty()) {
            // The matching row becomes the header, and it and every row before it are erased, so a
            // dump line or blank lines before it are never read as operations.
            table.headers = table.rows[i];
            table.rows.erase(table.rows.begin(), table.rows.begin() + static_cast<long>(i) + 1);
            // The blank-line marker counts rows, so it is shifted back by the i + 1 erased rows.
            // For example, a marker at 10 with the header at i = 2 becomes 7. A marker at or
            // before the header row is dropped, because that blank line is gone.
            if (table.rowsAfterBlankLine) {
                table.rowsAfterBlankLine =
                    *table.rowsAfterBlankLine > i
                        ? std::optional<std::size_t>(*table.rowsAfterBlankLine - i - 1)
                        : std::nullopt;
            }
            return candidate;
        }
    }
    // The map still lacks required fields here; every caller checks missing() and throws.
    return map;
}

// Keeps only the rows before the first blank line that follows data, which drops a trailing
// balance or category table. A marker at or beyond the row count changes nothing. This must run
// after findHeader, which re-bases the marker.
void cutTrailingTable(ImportTable& table) {
    if (table.rowsAfterBlankLine && *table.rowsAfterBlankLine < table.rows.size()) {
        table.rows.resize(*table.rowsAfterBlankLine);
    }
}

// M/D/YY, M/D'YY or M/D/YYYY (month first; a two-digit year is 20YY) with an optional
// time; dotted and ISO dates as statements write them.
std::optional<std::int64_t> parseMonthFirstDate(std::string_view text) {
    // Text without a "/" is left to parseDateText, which reads the dotted and ISO forms.
    std::string s(ledger::trimText(text));
    if (s.find('/') == std::string::npos) {
        return parseDateText(s);
    }
    int m = 0, d = 0, y = 0, h = 0, mi = 0, sec = 0;
    char sep = 0;
    int consumed = 0;
    // Reads month, day, a one-character separator and year, and %n records how many characters the
    // date used; %n is not counted in the result of 4. For example, "3/7'24 14:05" gives m=3, d=7,
    // sep='\'' and y=24.
    if (std::sscanf(s.c_str(), "%d/%d%c%d%n", &m, &d, &sep, &y, &consumed) < 4 ||
        (sep != '/' && sep != '\'')) {
        return std::nullopt;
    }
    // A two-digit year lands in 2000–2099, so 24 becomes 2024 and 99 becomes 2099.
    if (y < 100) {
        y += 2000;
    }
    // The text after the date may start with a comma, as in "3/7/2024, 2:30 PM". The comma is
    // removed before the time is read.
    std::string rest = std::string(ledger::trimText(std::string_view(s).substr(consumed)));
    if (rest.starts_with(",")) {
        rest = std::string(ledger::trimText(std::string_view(rest).substr(1)));
    }
    bool timeGiven = false;
    if (!rest.empty()) {
        // At least hours and minutes are required; seconds stay 0 when absent. Any other text
        // after the date, such as a stray word, rejects the whole date.
        const int n = std::sscanf(rest.c_str(), "%d:%d:%d", &h, &mi, &sec);
        if (n < 2) {
            return std::nullopt;
        }
        const std::string lowerRest = ledger::lowerCaseText(rest);
        // Converts a 12-hour clock: "2:30 PM" gives 14, "12:15 AM" gives 0, and "12:00 PM" stays
        // 12. The check looks for "pm" or "am" anywhere in the rest.
        if (lowerRest.find("pm") != std::string::npos && h < 12) {
            h += 12;
        } else if (lowerRest.find("am") != std::string::npos && h == 12) {
            h = 0;
        }
        timeGiven = true;
    }
    // Checked after the AM/PM adjustment, so "13:00 PM" still gives 13 and passes, while "24:00"
    // fails.
    if (!validCalendarDate(y, m, d) || h > 23 || mi > 59 || sec > 59) {
        return std::nullopt;
    }
    // A date without a time is placed at 12:00 local time on that day.
    return timeGiven ? localInstant(y, m, d, h, mi, sec) : localInstant(y, m, d, 12, 0, 0);
}

// A date cell with the time from its own text or from a separate time cell.
std::optional<std::int64_t> dateWithTime(const std::string& date, const std::string& time,
                                         bool slashMonthFirst) {
    // The separate time cell is appended only when the date cell has no ":" of its own, so a date
    // that already carries a time does not get a second one.
    std::string text = date;
    if (!time.empty() && date.find(':') == std::string::npos) {
        text += " " + time;
    }
    if (slashMonthFirst) {
        return parseMonthFirstDate(text);
    }
    return parseDateText(text);
}

// Only ASCII letters are raised. UTF-8 Cyrillic bytes pass through unchanged, so the rouble
// aliases match only when the file already writes them in capitals.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    // Old and local spellings of the rouble are mapped to the ISO code RUB.
    if (s == "RUR" || s == "РУБ" || s == "РУБ.") {
        return "RUB";
    }
    return s;
}

// ---- ZenMoney

const std::vector<FieldSynonyms>& zenmoneyFields() {
    // Fields with their header synonyms, tried in order. Both the English field names of the full
    // dump and the Russian column titles of the app's export are listed.
    static const std::vector<FieldSynonyms> f{
        {"date", {"date", "дата"}},
        {"categoryName", {"categoryname", "категория"}},
        {"payee", {"payee", "контрагент", "получатель", "плательщик"}},
        {"comment", {"comment", "комментарий", "описание"}},
        {"outcomeAccountName",
         {"outcomeaccountname", "счетсписания", "счёт списания", "счёт-списания",
          "списание со счёта"}},
        {"outcome", {"outcome", "суммасписания", "сумма списания", "расход"}},
        {"outcomeCurrencyShortTitle",
         {"outcomecurrencyshorttitle", "валютасписания", "валюта списания"}},
        {"incomeAccountName",
         {"incomeaccountname", "счетзачисления", "счёт зачисления", "счёт-зачисления",
          "зачисление на счёт"}},
        {"income", {"income", "суммазачисления", "сумма зачисления", "доход"}},
        {"incomeCurrencyShortTitle",
         {"incomecurrencyshorttitle", "валютазачисления", "валюта зачисления"}},
    };
    return f;
}

// The file's header, where it can be seen, says more than its name.
double zenmoneyContent(std::string_view head);

// The name score is 0.95 for a spreadsheet and 0.85 otherwise; the content score may raise it. For
// example, "zen-money.csv" whose header holds outcomeAccountName scores max(0.85, 0.95) = 0.95.
double zenmoneyDetect(std::string_view fileName, std::string_view head) {
    double byName = 0;
    if (parsing::nameMatches(fileName, {"zenmoney", "дзен-мани", "zen money", "дзенмани"})) {
        byName = parsing::hasExtension(fileName, {"xlsx", "xls"}) ? 0.95 : 0.85;
    }
    return std::max(byName, zenmoneyContent(head));
}

double zenmoneyContent(std::string_view head) {
    const std::string text = parsing::headText(head);
    // A line beginning with zm_dump anywhere in the head is enough.
    if (text.starts_with("zm_dump") || text.find("\nzm_dump") != std::string::npos) {
        return 0.95;
    }
    // headerCellsWith returns nothing unless some line of the head holds this column name.
    const auto cells = parsing::headerCellsWith(text, "outcomeAccountName");
    if (!cells.empty()) {
        return 0.95;
    }
    const auto ru = parsing::headerCellsWith(text, "Счет списания");
    // The Russian header must show both the outcome-account and the income-account columns. The
    // comparison uses the normalised form, which has no spaces and "е" for "ё".
    if (!ru.empty() && std::find(ru.begin(), ru.end(), "счетзачисления") != ru.end()) {
        return 0.9;
    }
    return 0;
}

ParserResult zenmoneyParse(std::string_view bytes, std::string_view fileName,
                           const ParserHints& hints) {
    const std::string file(fileName);
    // Both error prefixes end in ": " because the reader's message is appended to them.
    ImportTable table = parsing::readParserTable(
        bytes, fileName, "Не удалось прочитать CSV Дзен-мани «" + file + "»: ",
        "Не удалось прочитать XLSX Дзен-мани «" + file + "»: ");
    // All five columns are needed because every row is read as an outcome side and an income side.
    const HeaderMap h =
        findHeader(table, zenmoneyFields(),
                   {"date", "outcomeAccountName", "outcome", "incomeAccountName", "income"});
    const auto missing =
        h.missing({"date", "outcomeAccountName", "outcome", "incomeAccountName", "income"});
    if (!missing.empty()) {
        throw ParserFormatError("Не похоже на выгрузку Дзен-мани: в файле «" + file +
                                "» нет колонок " + joinFields(missing) + ".");
    }
    // Cut after findHeader, which re-bases the blank-line marker against the remaining rows.
    cutTrailingTable(table);
    Collector c("zenmoney", "Дзен-мани");
    for (const auto& row : table.rows) {
        // The raw text is always joined with a tab, whatever the file's delimiter.
        const std::string raw = rawOf(row, "\t");
        const std::string dateText = h.cell(row, "date");
        const auto at = parseDateText(dateText);
        if (!at) {
            c.skip(raw, "Не распознана дата «" + dateText + "»");
            continue;
        }
        const std::string outText = h.cell(row, "outcome");
        const std::string inText = h.cell(row, "income");
        // An empty amount cell counts as 0, but text that does not parse as an amount skips the
        // whole row.
        const auto out =
            outText.empty() ? std::optional<std::int64_t>(0) : parsing::parserAmount(outText);
        const auto in =
            inText.empty() ? std::optional<std::int64_t>(0) : parsing::parserAmount(inText);
        if (!out || !in) {
            c.skip(raw,
                   "Не распознана сумма (списание «" + outText + "», зачисление «" + inText + "»)");
            continue;
        }
        const std::string category = h.cell(row, "categoryName");
        // Debt rows are skipped before any account or currency is read, and they are counted for
        // the closing warning.
        if (ledger::lowerCaseText(category).starts_with("долг")) {
            c.skip(raw, "Долги Дзен-мани не переносятся, внесите вручную");
            c.count("debts");
            continue;
        }
        const std::string payee = h.cell(row, "payee");
        const std::string description = parsing::joinNonEmpty({payee, h.cell(row, "comment")});
        const std::string outAccount = h.cell(row, "outcomeAccountName");
        const std::string inAccount = h.cell(row, "incomeAccountName");
        std::string outCurrency = upper(h.cell(row, "outcomeCurrencyShortTitle"));
        std::string inCurrency = upper(h.cell(row, "incomeCurrencyShortTitle"));
        // A side with no currency cell takes the currency from the import hints.
        if (outCurrency.empty()) {
            outCurrency = hints.currency;
        }
        if (inCurrency.empty()) {
            inCurrency = hints.currency;
        }
        // A side counts only with a positive amount and an account name, so a zero or negative
        // amount in a column is treated as an absent side.
        const bool hasOut = *out > 0 && !outAccount.empty();
        const bool hasIn = *in > 0 && !inAccount.empty();
        if (hasOut && hasIn) {
            // The full history names the account on both sides of a plain operation; the
            // same account and currency on both sides with one amount is not a transfer.
            if (outAccount == inAccount && outCurrency == inCurrency && *out == *in) {
                c.skip(raw, "Перевод сам себе — игнорируется");
                c.warn(
                    "Найдены «переводы сами себе» (одинаковый счёт списания и зачисления) — "
                    "пропущены.");
                continue;
            }
            // transfer() returns false for a self-transfer. A currency exchange is counted only
            // when the transfer was kept and the two currencies differ.
            if (c.transfer(raw, outAccount, outCurrency, *out, inAccount, inCurrency, *in, *at,
                           description, true, payee) &&
                outCurrency != inCurrency) {
                c.count("exchanges");
            }
        } else if (hasOut) {
            // Outcome only: an expense, negated. Income only: a positive operation on the income
            // account.
            c.operation(raw, outAccount, outCurrency, -*out, *at, description, category, payee);
        } else if (hasIn) {
            c.operation(raw, inAccount, inCurrency, *in, *at, description, category, payee);
        } else {
            c.skip(raw, "Нулевая операция (нет ни списания, ни зачисления)");
        }
    }
    // The debt warning comes before the exchange warning; finish() places these after its
    // multi-currency warning.
    std::vector<std::string> counters;
    if (c.counter("debts") > 0) {
        counters.push_back(fmt::format(
            "Пропущено долговых операций: {}. Долги Дзен-мани в zorvik не переносятся — внесите "
            "вручную.",
            c.counter("debts")));
    }
    if (c.counter("exchanges") > 0) {
        counters.push_back(fmt::format(
            "Обнаружены обмены валют: {}. Перенесены парой transfer-строк — проверьте курс перед "
            "подтверждением.",
            c.counter("exchanges")));
    }
    return c.finish(counters);
}

// ---- CoinKeeper

const std::vector<FieldSynonyms>& coinkeeperFields() {
    // Field synonyms for CoinKeeper. "данные" is also read as the date column. The one-word
    // columns «из» and «в» are kept apart from the account columns so the app's own export can be
    // recognised.
    static const std::vector<FieldSynonyms> f{
        {"date", {"date", "дата", "данные"}},
        {"time", {"time", "время"}},
        {"type", {"type", "тип", "операция", "kind"}},
        {"accountName",
         {"account", "accountname", "счет", "счёт", "счетсписания", "счёт списания",
          "fromaccount"}},
        {"accountToName",
         {"accountto", "accounttoname", "targetaccount", "счетзачисления", "счёт зачисления",
          "переводна", "перевод на", "счёт назначения", "счетназначения"}},
        {"from", {"из"}},
        {"to", {"в"}},
        {"categoryName", {"category", "categoryname", "категория", "подкатегория"}},
        {"amount", {"amount", "sum", "сумма", "сумма операции"}},
        {"currency", {"currency", "валюта", "currencycode"}},
        {"amountOther", {"сумма в др.валюте", "суммавдрвалюте", "amountinothercurrency"}},
        {"currencyOther", {"др.валюта", "дрвалюта", "othercurrency"}},
        {"comment",
         {"comment", "note", "memo", "description", "комментарий", "описание", "заметка"}},
        {"tags", {"tag", "tags", "тег", "теги", "метки", "labels"}},
    };
    return f;
}

// A QIF file is known by its extension, or by any line in the first 256 bytes that begins with
// "!Type:" or "!Account". A trailing "\r" does not spoil the prefix check.
bool isQif(std::string_view fileName, std::string_view head) {
    if (parsing::hasExtension(fileName, {"qif"})) {
        return true;
    }
    const std::string text = parsing::headText(head, 256);
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        if (line.starts_with("!Type:") || line.starts_with("!Account")) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

double coinkeeperDetect(std::string_view fileName, std::string_view head) {
    const bool qif = isQif(fileName, head);
    const std::string text = parsing::headText(head);
    // The app's export opens with a "sep=" line and has a header with «Данные» and «из»; that
    // shape is enough without the file name.
    if (text.starts_with("sep=")) {
        const auto cells = parsing::headerCellsWith(text, "Данные");
        if (!cells.empty() && std::find(cells.begin(), cells.end(), "из") != cells.end()) {
            return 0.95;
        }
    }
    if (parsing::nameMatches(fileName, {"coinkeeper", "коинкипер", "коин-кипер"})) {
        // A matching name scores 0.95 with a csv, txt or QIF form, else 0.7.
        return parsing::hasExtension(fileName, {"csv", "txt"}) || qif ? 0.95 : 0.7;
    }
    // An unnamed QIF scores 0.55. An empty head scores 0 even when the extension alone made it
    // QIF.
    if (qif && !head.empty()) {
        return 0.55;
    }
    return 0;
}

// Appends the "#tag" words after the text, with a single space only when both parts are present.
std::string withTags(const std::string& text, const std::string& tags) {
    if (tags.empty()) {
        return text;
    }
    return text.empty() ? tags : text + " " + tags;
}

enum class OpType { Expense, Income, Transfer, BySign, Debt, Scheduled };

// The type is normalised first, so case and spacing do not matter. Anything unrecognised,
// including an empty cell, gives BySign, where the amount's own sign decides.
OpType coinkeeperType(const std::string& text) {
    const std::string t = parsing::normalizeHeader(text);
    if (t == "expense" || t == "расход" || t == "outcome") {
        return OpType::Expense;
    }
    if (t == "income" || t == "доход") {
        return OpType::Income;
    }
    if (t == "transfer" || t == "перевод" || t == "trf") {
        return OpType::Transfer;
    }
    return OpType::BySign;
}

const char* kTagsWarning =
    "Теги CoinKeeper экспортированы в текст описания (`#тег`). При необходимости заведите теги "
    "в zorvik вручную и проставьте на операциях.";

ParserResult coinkeeperQif(std::string_view bytes, const std::string& file,
                           const ParserHints& hints) {
    // The state is the current account, taken from the N line of the last !Account block. The
    // current record collects D/T/P/M/L fields until a "^" line hands it to close().
    const std::string text = decodeText(bytes);
    Collector c("coinkeeper", "CoinKeeper");
    std::optional<std::string> account;
    bool inAccountBlock = false;
    struct Record {
        std::string raw, date, amount, payee, memo, category;
    } rec;
    bool any = false;
    // A transfer exported from both accounts appears twice: the mirror is dropped.
    std::multiset<std::tuple<std::int64_t, std::int64_t, std::string, std::string>> mirrors;
    auto close = [&] {
        // The record is moved out and reset before any check, so every early return still leaves
        // an empty record for the next lines.
        Record r = std::move(rec);
        rec = Record{};
        // Set even for skipped records, so a file with only bad records is not reported as empty.
        any = true;
        if (!account) {
            c.skip(r.raw, "QIF-запись вне !Account-блока — пропущено");
            return;
        }
        // QIF dates are read month first, e.g. "3/7'24".
        const auto at = parseMonthFirstDate(r.date);
        if (r.date.empty() || !at) {
            c.skip(r.raw, "QIF-запись без даты — пропущено");
            return;
        }
        std::string amountText;
        // Thousands commas are removed because parserAmount would read the first comma as the
        // decimal point. For example, "1,234.56" becomes "1234.56", which is 123456 minor units.
        for (char ch : r.amount) {
            if (ch != ',') {
                amountText += ch;
            }
        }
        const auto amount = parsing::parserAmount(amountText);
        if (!amount || *amount == 0) {
            c.skip(r.raw, "QIF-запись без суммы — пропущено");
            return;
        }
        const std::string extra = parsing::joinNonEmpty({r.payee, r.memo});
        // A category in square brackets names the other account of a transfer.
        if (r.category.size() >= 2 && r.category.front() == '[' && r.category.back() == ']') {
            const std::string target(ledger::trimText(r.category.substr(1, r.category.size() - 2)));
            const std::string from = *amount < 0 ? *account : target;
            const std::string to = *amount < 0 ? target : *account;
            const std::int64_t magnitude = *amount < 0 ? -*amount : *amount;
            auto key = std::make_tuple(*at, magnitude, from, to);
            if (auto it = mirrors.find(key); it != mirrors.end()) {
                mirrors.erase(it);
                return;
            }
            mirrors.insert(key);
            // QIF records carry no currency here, so both sides use the hint currency and the same
            // magnitude.
            c.transfer(r.raw, from, hints.currency, magnitude, to, hints.currency, magnitude, *at,
                       extra, false);
            return;
        }
        // colonFirst is true because QIF categories are written "Parent:Child".
        c.operation(r.raw, *account, hints.currency, *amount, *at, extra, r.category, r.payee,
                    true);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        // Handles CRLF files; the "\r" would otherwise end up in values and in raw.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        // A !Type: line ends any account block; the lines after it are transaction records.
        if (line.starts_with("!Type:")) {
            inAccountBlock = false;
            continue;
        }
        if (line.starts_with("!Account")) {
            inAccountBlock = true;
            continue;
        }
        // Inside an account block only the N line (the account name) is used. "^" ends the block,
        // and the other lines are ignored.
        if (inAccountBlock) {
            if (line[0] == 'N') {
                account = std::string(ledger::trimText(line.substr(1)));
            } else if (line[0] == '^') {
                inAccountBlock = false;
            }
            continue;
        }
        if (line[0] == '^') {
            close();
            continue;
        }
        // Every line of the record, known field or not, is kept in its raw text.
        rec.raw += (rec.raw.empty() ? "" : "\n") + line;
        const std::string value(ledger::trimText(line.substr(1)));
        // D is the date, T or U the amount (the later line wins), P the payee, M the memo and L
        // the category. Other codes appear only in raw.
        switch (line[0]) {
            case 'D':
                rec.date = value;
                break;
            case 'T':
            case 'U':
                rec.amount = value;
                break;
            case 'P':
                rec.payee = value;
                break;
            case 'M':
                rec.memo = value;
                break;
            case 'L':
                rec.category = value;
                break;
            default:
                break;
        }
    }
    // A last record without a closing "^" is still read when it has a date or an amount.
    if (!rec.date.empty() || !rec.amount.empty()) {
        close();
    }
    // Thrown only when no record was closed at all; files whose records were all skipped still
    // return a result.
    if (!any) {
        throw ParserFormatError("Не похоже на QIF-выгрузку CoinKeeper: «" + file +
                                "» не содержит записей.");
    }
    return c.finish({});
}

ParserResult coinkeeperParse(std::string_view bytes, std::string_view fileName,
                             const ParserHints& hints) {
    const std::string file(fileName);
    // The same 256-byte head that detection uses decides the QIF route.
    if (isQif(fileName, bytes.substr(0, std::min<std::size_t>(bytes.size(), 256)))) {
        return coinkeeperQif(bytes, file, hints);
    }
    // A file is accepted as text by a csv/txt extension, or by no NUL byte in its first 256 bytes.
    // Empty bytes without that extension are rejected.
    const bool text =
        parsing::hasExtension(fileName, {"csv", "txt"}) ||
        (!bytes.empty() && bytes.substr(0, std::min<std::size_t>(bytes.size(), 256)).find('\0') ==
                               std::string_view::npos);
    if (!text) {
        throw ParserFormatError("Файл «" + file +
                                "» не похож на CSV или QIF CoinKeeper — поддерживаются только "
                                "текстовые форматы.");
    }
    ImportTable table;
    try {
        // The CSV is decoded and parsed directly rather than through readParserTable, so XLSX is
        // never tried for CoinKeeper.
        table = parseCsv(decodeText(bytes));
    } catch (const Error& e) {
        throw ParserFormatError("Не удалось прочитать CSV CoinKeeper «" + file + "»: " + e.what());
    }
    // Only date and amount are required; the other columns vary between export forms.
    const HeaderMap h = findHeader(table, coinkeeperFields(), {"date", "amount"});
    const auto missing = h.missing({"date", "amount"});
    if (!missing.empty()) {
        throw ParserFormatError("Не похоже на выгрузку CoinKeeper: в файле «" + file +
                                "» нет колонок " + joinFields(missing) + ".");
    }
    cutTrailingTable(table);
    // The app's own export says «Из» and «В»: account → category for an expense, income
    // source → account for an income, account → account for a transfer.
    const bool fromTo = h.has("from") && h.has("to");
    Collector c("coinkeeper", "CoinKeeper");
    bool anyTags = false;
    for (const auto& row : table.rows) {
        const std::string raw = rawOf(row, table.delimiter);
        const std::string dateText = h.cell(row, "date");
        // Dates are read month first, with the time cell appended when the date has none.
        const auto at = dateWithTime(dateText, h.cell(row, "time"), true);
        const std::string amountText = h.cell(row, "amount");
        // An empty amount gives nothing here, not 0, so such rows are skipped below.
        const auto amount = amountText.empty() ? std::nullopt : parsing::parserAmount(amountText);
        std::string currency = upper(h.cell(row, "currency"));
        if (currency.empty()) {
            currency = hints.currency;
        }
        const std::string tags = tagsText(h.cell(row, "tags"), anyTags);
        const std::string comment = h.cell(row, "comment");
        const std::string description = withTags(comment, tags);
        OpType type = coinkeeperType(h.cell(row, "type"));
        std::string account = h.cell(row, fromTo ? "from" : "accountName");
        std::string target = fromTo ? h.cell(row, "to") : h.cell(row, "accountToName");
        std::string category = h.cell(row, "categoryName");
        // In the «Из»/«В» form the roles depend on the type. For an income, «Из» is the category
        // and «В» the account; for an expense or BySign, «В» is the category. For example, an
        // expense from «Карта» to «Еда» is Карта with category Еда. The target is cleared because
        // it is not an account here.
        if (fromTo && type != OpType::Transfer) {
            if (type == OpType::Income) {
                category = account;
                account = target;
            } else {
                category = target;
            }
            target.clear();
        }
        if (type == OpType::Transfer) {
            // Transfers are checked first, so a transfer row without a date gets this message, not
            // the date message.
            if (account.empty() || target.empty()) {
                c.skip(raw, "Перевод без одного из счетов — пропущено");
                continue;
            }
            if (!amount || *amount == 0 || !at) {
                c.skip(raw, "Перевод без суммы или даты — пропущено");
                continue;
            }
            const std::int64_t magnitude = *amount < 0 ? -*amount : *amount;
            std::string toCurrency = upper(h.cell(row, "currencyOther"));
            auto toAmount = parsing::parserAmount(h.cell(row, "amountOther"));
            // The other-currency amount is used only with both an other currency and a non-zero
            // parsed amount; otherwise the same amount and currency go to both sides.
            if (toCurrency.empty() || !toAmount || *toAmount == 0) {
                toCurrency = currency;
                toAmount = magnitude;
            }
            c.transfer(raw, account, currency, magnitude, target, toCurrency, *toAmount, *at,
                       description, false);
            continue;
        }
        // Both missing: an empty date cell gets the combined message, else the date text is
        // quoted.
        if (!at && !amount) {
            c.skip(raw, dateText.empty() ? "Не распознаны сумма или дата"
                                         : "Не распознана дата «" + dateText + "»");
            continue;
        }
        if (account.empty()) {
            c.skip(raw, "Не указан счёт операции — пропущено");
            continue;
        }
        if (!amount || *amount == 0 || !at) {
            c.skip(raw, !at ? "Не распознана дата «" + dateText + "»"
                            : (!amount ? "Не распознана сумма «" + amountText + "»"
                                       : "Не распознаны сумма или дата"));
            continue;
        }
        const std::int64_t magnitude = *amount < 0 ? -*amount : *amount;
        // The type overrides the file's sign; only BySign keeps it. For example, an expense of
        // "150" becomes -15000 minor units, while a BySign "-150" stays -15000.
        const std::int64_t signedAmount = type == OpType::Expense  ? -magnitude
                                          : type == OpType::Income ? magnitude
                                                                   : *amount;
        // No payee is suggested for CoinKeeper rows; colonFirst splits "Parent:Child" categories
        // at the colon first.
        c.operation(raw, account, currency, signedAmount, *at, description, category, {}, true);
    }
    // The tags note goes into the tail, after the counter and multi-currency warnings.
    return c.finish({},
                    anyTags ? std::vector<std::string>{kTagsWarning} : std::vector<std::string>{});
}

// ---- 1Money

const std::vector<FieldSynonyms>& onemoneyFields() {
    // Field synonyms for 1Money. "toEither" is the single column that holds either the target
    // account or the category, depending on the row's type.
    static const std::vector<FieldSynonyms> f{
        {"date", {"date", "дата"}},
        {"time", {"time", "время"}},
        {"account",
         {"account", "accountname", "fromaccount", "счет", "счёт", "счетсписания", "счёт списания",
          "со счёта", "со счета"}},
        {"accountTo",
         {"toaccount", "accountto", "transferto", "счетзачисления", "счёт зачисления",
          "счёт назначения", "счетназначения"}},
        {"toEither",
         {"to account / to category", "на счёт / на категорию", "на счет / на категорию"}},
        {"category", {"category", "categoryname", "категория"}},
        {"subcategory", {"subcategory", "subcategoryname", "подкатегория"}},
        {"note",
         {"note", "notes", "memo", "description", "comment", "комментарий", "описание", "заметка",
          "заметки"}},
        {"payee", {"payee", "контрагент", "получатель", "плательщик"}},
        {"type", {"type", "тип", "incomeexpense", "income/expense"}},
        {"income", {"income", "incomeamount", "доход"}},
        {"expense", {"expense", "expenseamount", "outcome", "расход"}},
        {"amount", {"amount", "sum", "сумма"}},
        {"currency", {"currency", "currencycode", "валюта"}},
        {"amount2", {"amount 2", "amount2", "сумма 2", "сумма2"}},
        {"currency2", {"currency 2", "currency2", "валюта 2", "валюта2"}},
        {"tags", {"tags", "теги"}},
    };
    return f;
}

double onemoneyDetect(std::string_view fileName, std::string_view head) {
    if (parsing::nameMatches(fileName, {"1money", "onemoney", "moneymanager", "money manager",
                                        "realbyte", "1мани"})) {
        // A matching name scores 0.95 for XLSX by bytes or name, or for csv/txt, and 0.7
        // otherwise.
        return parsing::isXlsxFile(fileName, head) ||
                       parsing::hasExtension(fileName, {"csv", "txt"})
                   ? 0.95
                   : 0.7;
    }
    const std::string text = parsing::headText(head);
    // The combined account/category column is distinctive enough on its own in English or Russian,
    // with "Ё" or "Е".
    if (!parsing::headerCellsWith(text, "TO ACCOUNT / TO CATEGORY").empty() ||
        !parsing::headerCellsWith(text, "НА СЧЁТ / НА КАТЕГОРИЮ").empty() ||
        !parsing::headerCellsWith(text, "НА СЧЕТ / НА КАТЕГОРИЮ").empty()) {
        return 0.95;
    }
    return 0;
}

OpType onemoneyType(const std::string& text) {
    const std::string t = parsing::normalizeHeader(text);
    if (t == "income" || t == "доход") {
        return OpType::Income;
    }
    if (t == "expense" || t == "расход" || t == "outcome") {
        return OpType::Expense;
    }
    if (t == "transfer" || t == "перевод" || t == "trf") {
        return OpType::Transfer;
    }
    return OpType::BySign;
}

ParserResult onemoneyParse(std::string_view bytes, std::string_view fileName,
                           const ParserHints& hints) {
    const std::string file(fileName);
    ImportTable table = parsing::readParserTable(
        bytes, fileName, "Не удалось прочитать CSV 1Money «" + file + "»: ",
        "Не удалось прочитать XLSX 1Money «" + file + "»: ");
    // date and account are required here; the amount columns are checked separately because either
    // form may be present.
    HeaderMap h = findHeader(table, onemoneyFields(), {"date", "account"});
    if (!h.missing({"date", "account"}).empty()) {
        throw ParserFormatError("Не похоже на выгрузку 1Money: в файле «" + file +
                                "» нет обязательных колонок date/account.");
    }
    // Either the income/expense pair or a single signed amount column must exist.
    if (!h.has("income") && !h.has("expense") && !h.has("amount")) {
        throw ParserFormatError("Не похоже на выгрузку 1Money: в файле «" + file +
                                "» нет колонок сумм (income/expense или amount).");
    }
    cutTrailingTable(table);
    // The slash form is always read month first.
    const bool slashMonthFirst = true;
    Collector c("onemoney", "1Money");
    bool anyTags = false;
    // Becomes true at the first dated row. Before it, undated rows are only skipped, so preamble
    // lines do not end the parse.
    bool started = false;
    for (const auto& row : table.rows) {
        const std::string raw = rawOf(row, table.delimiter);
        const std::string dateText = h.cell(row, "date");
        const auto at = dateWithTime(dateText, h.cell(row, "time"), slashMonthFirst);
        const OpType type = onemoneyType(h.cell(row, "type"));
        // The balance table after the operations has no dates: it ends them.
        if (!at && started && dateText.empty()) {
            break;
        }
        if (!at) {
            c.skip(raw, "Не распознана дата");
            continue;
        }
        started = true;
        std::string account = h.cell(row, "account");
        std::string target = h.cell(row, "accountTo");
        std::string category = h.cell(row, "category");
        const std::string either = h.cell(row, "toEither");
        // For a transfer the combined column names the target account. For any other type it fills
        // the category only when the category column is empty.
        if (h.has("toEither")) {
            if (type == OpType::Transfer) {
                target = either;
            } else if (category.empty()) {
                category = either;
            }
        }
        if (account.empty()) {
            c.skip(raw, "Не указан счёт операции — пропущено");
            continue;
        }
        std::string currency = upper(h.cell(row, "currency"));
        if (currency.empty()) {
            currency = hints.currency;
        }
        const std::string payee = h.cell(row, "payee");
        const std::string tags = tagsText(h.cell(row, "tags"), anyTags);
        const std::string description =
            withTags(parsing::joinNonEmpty({payee, h.cell(row, "note")}), tags);
        const std::string sub = h.cell(row, "subcategory");
        // With a subcategory the path is [category, sub], or just [sub] without a category.
        // Otherwise the category text is split at "/" or ":", e.g. "Food/Cafe" gives [Food, Cafe].
        std::vector<std::string> path = sub.empty() ? parsing::categoryParts(category)
                                        : category.empty()
                                            ? std::vector<std::string>{sub}
                                            : std::vector<std::string>{category, sub};
        // Shared by both amount forms, so a transfer without either account is skipped the same
        // way. exchangeWord is on, and the payee is passed along.
        auto transferTo = [&](std::int64_t fromAmount, std::int64_t toAmount,
                              std::string toCurrency) {
            if (account.empty() || target.empty()) {
                c.skip(raw, "Перевод без счёта-источника или счёта-назначения — пропущено");
                return;
            }
            c.transfer(raw, account, currency, fromAmount, target, toCurrency, toAmount, *at,
                       description, true, payee);
        };
        // When the income/expense columns exist they decide alone, and the amount column is not
        // read. Unparsable cells count as 0, and signs are dropped.
        if (h.has("income") || h.has("expense")) {
            const auto inV = parsing::parserAmount(h.cell(row, "income")).value_or(0);
            const auto outV = parsing::parserAmount(h.cell(row, "expense")).value_or(0);
            const std::int64_t in = inV < 0 ? -inV : inV;
            const std::int64_t out = outV < 0 ? -outV : outV;
            // Both columns positive, or a transfer type, makes a transfer. The expense is
            // preferred as the outgoing amount and the income as the incoming one. For example,
            // expense 100 and income 90 is 100 out and 90 in, in the same currency. A transfer
            // with only an expense of 50 is 50 on both sides.
            if (type == OpType::Transfer || (in > 0 && out > 0)) {
                transferTo(out > 0 ? out : in, in > 0 ? in : out, currency);
            } else if (in > 0) {
                c.operationWithPath(raw, account, currency, in, *at, description, path, payee);
            } else if (out > 0) {
                c.operationWithPath(raw, account, currency, -out, *at, description, path, payee);
            } else {
                c.skip(raw, "Нулевая сумма по обеим колонкам (income/expense)");
            }
            continue;
        }
        // Single-column form: a zero or unparsable amount skips the row.
        const auto amount = parsing::parserAmount(h.cell(row, "amount"));
        if (!amount || *amount == 0) {
            c.skip(raw, "Не распознана сумма");
            continue;
        }
        const std::int64_t magnitude = *amount < 0 ? -*amount : *amount;
        if (type == OpType::Transfer) {
            std::string toCurrency = upper(h.cell(row, "currency2"));
            auto toAmount = parsing::parserAmount(h.cell(row, "amount2"));
            // Same fallback as CoinKeeper: without both a second currency and a non-zero second
            // amount, the transfer keeps one currency and amount.
            if (toCurrency.empty() || !toAmount || *toAmount == 0) {
                toCurrency = currency;
                toAmount = magnitude;
            }
            transferTo(magnitude, *toAmount, toCurrency);
            continue;
        }
        // An income or expense type fixes the sign; BySign keeps the file's sign.
        const std::int64_t signedAmount = type == OpType::Income    ? magnitude
                                          : type == OpType::Expense ? -magnitude
                                                                    : *amount;
        c.operationWithPath(raw, account, currency, signedAmount, *at, description, path, payee);
    }
    return c.finish(
        {},
        anyTags
            ? std::vector<std::string>{"Теги 1Money экспортированы в текст описания (`#тег`). При "
                                       "необходимости заведите теги в zorvik вручную."}
            : std::vector<std::string>{});
}

}  // namespace

// Each factory pairs the source id and the label shown to the user with its detect and parse
// functions.
SourceParser zenmoneyParser() {
    return {"zenmoney", "Дзен-мани", zenmoneyDetect, zenmoneyParse};
}
SourceParser coinkeeperParser() {
    return {"coinkeeper", "CoinKeeper", coinkeeperDetect, coinkeeperParse};
}
SourceParser onemoneyParser() {
    return {"onemoney", "1Money", onemoneyDetect, onemoneyParse};
}

}  // namespace zorvik::io
