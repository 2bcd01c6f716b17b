// Parsers of the bookkeeping service's statements and income book (Эльба), of Alzex
// Finance, and of the program's own spreadsheet template.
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

// Amount cells where empty means 0.
std::optional<std::int64_t> amountOrZero(const std::string& text, bool dashes = false) {
    // A blank cell counts as zero so that a one-sided income or expense column still reads; only
    // non-empty text that parserAmount cannot read yields nullopt, which callers treat as
    // unreadable.
    if (text.empty()) {
        return 0;
    }
    return parsing::parserAmount(text, dashes);
}

// ---- Эльба

const std::vector<FieldSynonyms>& elbaStatementFields() {
    // Built once on first call and returned by reference; each entry pairs a field key with the
    // header spellings HeaderMap may bind to it. statementOk in elbaParse requires only date,
    // income and expense, so counterparty and description may be absent.
    static const std::vector<FieldSynonyms> f{
        {"date", {"date", "дата", "датаоперации", "датадокумента"}},
        {"counterparty",
         {"counterparty", "контрагент", "плательщик", "получатель", "плательщикполучатель",
          "плательщик/получатель"}},
        {"description",
         {"description", "назначение", "назначениеплатежа", "описание", "комментарий"}},
        {"income", {"income", "приход", "поступления", "поступление", "кредит"}},
        {"expense", {"expense", "расход", "списания", "списание", "дебет"}},
    };
    return f;
}

// Layout of the income book; bookOk requires date, incomeTaxable and expenseTaxable, while the two
// non-taxable columns are optional and read as zero when unbound.
const std::vector<FieldSynonyms>& elbaBookFields() {
    static const std::vector<FieldSynonyms> f{
        {"date",
         {"дата", "датадокумента", "датаиномерпервичногодокумента", "датаипервичныйдокумент"}},
        {"description", {"содержание", "содержаниеоперации"}},
        {"incomeTaxable",
         {"доходыучитываемыеприисчисленииналоговойбазы", "доходыучитываемыеприисчислении",
          "доходыучитываемые", "графа4"}},
        {"incomeNonTaxable",
         {"доходынеучитываемыеприисчисленииналоговойбазы", "доходынеучитываемыеприисчислении",
          "доходынеучитываемые", "графа5"}},
        {"expenseTaxable",
         {"расходыучитываемыеприисчисленииналоговойбазы", "расходыучитываемыеприисчислении",
          "расходыучитываемые", "графа6"}},
        {"expenseNonTaxable",
         {"расходынеучитываемыеприисчисленииналоговойбазы", "расходынеучитываемыеприисчислении",
          "расходынеучитываемые", "графа7"}},
    };
    return f;
}

// Scores by file name only: a name keyword gives 0.9 for XLSX and 0.7 otherwise; an XLSX whose
// lowercased name holds an operations or statement word plus one of the account abbreviations
// gives 0.4; anything else gives 0.
double elbaDetect(std::string_view fileName, std::string_view head) {
    const bool xlsx = parsing::isXlsxFile(fileName, head);
    if (parsing::nameMatches(fileName, {"elba", "эльба", "кудир", "kudir"})) {
        return xlsx ? 0.9 : 0.7;
    }
    const std::string lower = ledger::lowerCaseText(fileName);
    if (xlsx && (lower.find("операции") != std::string::npos ||
                 lower.find("выписка") != std::string::npos)) {
        // The first abbreviation found returns at once; a name with the operations word but none
        // of these spellings falls through to 0.
        for (auto rs : {"р/с", "р_с", "р-с", "рс"}) {
            if (lower.find(rs) != std::string::npos) {
                return 0.4;
            }
        }
    }
    return 0;
}

// Accepts XLSX only, decides between the bank-statement layout and the income-book layout, then
// emits one operation per statement row or up to four per book row.
ParserResult elbaParse(std::string_view bytes, std::string_view fileName,
                       const ParserHints& hints) {
    const std::string file(fileName);
    ImportTable table;
    try {
        table = parseXlsx(bytes);
    } catch (const Error& e) {
        // Any read error is rethrown as ParserFormatError carrying the file name, so callers see
        // one error type for format problems.
        throw ParserFormatError("Не удалось прочитать XLSX Эльбы «" + file + "»: " + e.what());
    }
    // The header may follow a title: take the first row that binds a layout.
    auto bind = [&](const std::vector<std::string>& headers) {
        return std::make_pair(HeaderMap(headers, elbaStatementFields(), true),
                              HeaderMap(headers, elbaBookFields(), true));
    };
    auto [st, book] = bind(table.headers);
    auto statementOk = [](const HeaderMap& m) {
        return m.missing({"date", "income", "expense"}).empty();
    };
    auto bookOk = [](const HeaderMap& m) {
        return m.missing({"date", "incomeTaxable", "expenseTaxable"}).empty();
    };
    // Runs only while neither layout is complete on the current header, and looks at no more than
    // the first 30 rows. Example: if rows[2] binds, rows 0 to 2 are erased and the data starts at
    // the old rows[3].
    for (std::size_t i = 0;
         !statementOk(st) && !bookOk(book) && i < std::min<std::size_t>(table.rows.size(), 30);
         ++i) {
        auto [s2, b2] = bind(table.rows[i]);
        if (statementOk(s2) || bookOk(b2)) {
            table.headers = table.rows[i];
            // Erasing i + 1 rows removes the new header row itself along with the title rows above
            // it.
            table.rows.erase(table.rows.begin(), table.rows.begin() + static_cast<long>(i) + 1);
            st = std::move(s2);
            book = std::move(b2);
            break;
        }
    }
    // When both layouts bind, the book wins only if it matched at least as many fields; if only
    // one binds, that one is used, and if neither binds the next check throws.
    const bool isBook = bookOk(book) && (!statementOk(st) || book.count() >= st.count());
    if (!isBook && !statementOk(st)) {
        throw ParserFormatError("Не похоже на выгрузку Эльбы: в файле «" + file +
                                "» нет ни колонок банковской выписки (дата + приход/расход), ни "
                                "граф КУДиР.");
    }
    Collector c("elba", "Эльба");
    c.sortCategoriesByKind = true;
    // Every operation goes to this single account name, and the currency comes from the hints
    // because the file carries none.
    const std::string account = "Расчётный счёт";
    const std::string currency = hints.currency;
    std::vector<std::string> counters;
    if (!isBook) {
        for (const auto& row : table.rows) {
            const std::string raw = rawOf(row, "\t");
            const std::string dateText = st.cell(row, "date");
            const auto at = parseDateText(dateText);
            if (!at) {
                c.skip(raw, "Не распознана дата «" + dateText + "»");
                continue;
            }
            const auto in = amountOrZero(st.cell(row, "income"));
            const auto out = amountOrZero(st.cell(row, "expense"));
            if (!in || !out) {
                c.skip(raw, "Не распознана сумма (приход/расход)");
                continue;
            }
            // Rows with both sides zero, or both sides positive, are logged as skipped rather than
            // guessed.
            if (*in == 0 && *out == 0) {
                c.skip(raw, "Нулевая операция (нет ни прихода, ни расхода)");
                continue;
            }
            if (*in > 0 && *out > 0) {
                c.skip(raw, "Одновременно заполнены приход и расход — внесите вручную");
                continue;
            }
            const std::string counterparty = st.cell(row, "counterparty");
            const std::string description =
                parsing::joinNonEmpty({counterparty, st.cell(row, "description")});
            // Income is kept positive; otherwise the absolute expense is negated, so an expense
            // written as 500 or as -500 both become -500.
            const std::int64_t amount = *in > 0 ? *in : -(*out < 0 ? -*out : *out);
            // The category path is empty here; the counterparty is passed separately as well as
            // being part of the description.
            c.operationWithPath(raw, account, currency, amount, *at, description, {}, counterparty,
                                std::string("bank"));
        }
    } else {
        // Counts operations drawn from columns 5 and 7, for the closing note.
        std::int64_t outside = 0;
        for (const auto& row : table.rows) {
            const std::string raw = rawOf(row, "\t");
            const std::string dateText = book.cell(row, "date");
            const std::string cols[4] = {
                book.cell(row, "incomeTaxable"), book.cell(row, "incomeNonTaxable"),
                book.cell(row, "expenseTaxable"), book.cell(row, "expenseNonTaxable")};
            // unreadable flags any column parserAmount rejects; allEmpty stays true only if every
            // column is zero or unreadable; anyPositive decides whether the row carries any
            // operation.
            std::optional<std::int64_t> values[4];
            bool unreadable = false;
            bool anyPositive = false;
            bool allEmpty = true;
            for (int k = 0; k < 4; ++k) {
                values[k] = amountOrZero(cols[k]);
                unreadable = unreadable || !values[k];
                anyPositive = anyPositive || (values[k] && *values[k] > 0);
                allEmpty = allEmpty && (!values[k] || *values[k] == 0);
            }
            // A row with no date and no nonzero amount is dropped silently, with no skip entry.
            if (dateText.empty() && allEmpty) {
                continue;
            }
            // The date cell of the book reads "12.03.2024 № 15": the date comes first.
            std::string datePart = dateText.substr(0, dateText.find_first_of(" №"));
            // find_first_of matches any single byte of the set, so the space or the first byte of
            // the number sign ends the date; with neither present, the whole cell is parsed.
            const auto at = parseDateText(datePart);
            if (!at) {
                // An undated row with amounts is taken as a totals row and reported; an undated
                // row without amounts is dropped silently.
                if (anyPositive) {
                    c.skip(raw, "Итоговая строка КУДиР — пропущено");
                }
                continue;
            }
            if (unreadable) {
                c.skip(raw, "Не распознана сумма в графах 4–7");
                continue;
            }
            // Reached when all readable columns are zero or negative; negative book values never
            // produce operations.
            if (!anyPositive) {
                c.skip(raw, "Нулевая строка КУДиР (графы 4–7 пусты)");
                continue;
            }
            static const char* kNames[4] = {"Доходы УСН", "Доходы вне налоговой базы",
                                            "Расходы УСН", "Расходы вне налоговой базы"};
            const std::string description = book.cell(row, "description");
            // One row can yield up to four operations, one per positive column, each filed under
            // that column's category; columns 4 and 5 are income, 6 and 7 are negated. Example:
            // 1000 in column 4 and 300 in column 6 give +1000 and -300 on the same date.
            for (int k = 0; k < 4; ++k) {
                if (*values[k] > 0) {
                    const std::int64_t amount = k < 2 ? *values[k] : -*values[k];
                    c.operationWithPath(raw, account, currency, amount, *at, description,
                                        {kNames[k]}, {}, std::string("bank"));
                    // Indexes 1 and 3 are the columns outside the tax base.
                    if (k == 1 || k == 3) {
                        ++outside;
                    }
                }
            }
        }
        if (outside > 0) {
            counters.push_back(fmt::format(
                "Найдены операции вне налоговой базы (графы 5/7 КУДиР): {}. Перенесены с "
                "категориями «вне налоговой базы» — проверьте, нужны ли они в книге zorvik.",
                outside));
        }
    }
    // Added for both layouts; the book layout also gets the next warning.
    c.warn(
        "Эльба не отдаёт остатки на начало периода — внесите вступительный баланс операцией "
        "«Корректировка».");
    if (isBook) {
        c.warn(
            "КУДиР в zorvik не воспроизводится: импортируются только сами операции, налоговый учёт "
            "нужно вести отдельно.");
    }
    // counters holds the outside-the-tax-base note only when such operations were found.
    return c.finish(counters);
}

// ---- Alzex Finance

const std::vector<FieldSynonyms>& alzexFields() {
    // Only date and amount are required by alzexParse; time, type, accountTo, currency, payee and
    // tags are optional refinements.
    static const std::vector<FieldSynonyms> f{
        {"date", {"date", "дата", "datetime", "датаоперации"}},
        {"time", {"time", "время"}},
        {"type", {"type", "тип", "операция", "kind"}},
        {"account",
         {"account", "accountname", "счет", "счёт", "счетсписания", "счёт списания", "fromaccount",
          "sourceaccount"}},
        {"accountTo",
         {"accountto", "accounttoname", "targetaccount", "счетзачисления", "счёт зачисления",
          "счётполучателя", "счёт получателя", "счётназначения", "счёт назначения", "переводна",
          "перевод на"}},
        {"category", {"category", "categoryname", "категория", "подкатегория"}},
        {"amount", {"amount", "sum", "value", "сумма", "сумма операции", "итого"}},
        {"currency", {"currency", "валюта", "currencycode"}},
        {"description",
         {"description", "note", "memo", "comment", "описание", "комментарий", "примечание"}},
        {"payee",
         {"payee", "counterparty", "получатель", "плательщик", "контрагент", "корреспондент"}},
        {"tags", {"tag", "tags", "тег", "теги", "метки", "labels"}},
    };
    return f;
}

// Matches by file name alone: 0.95 for XLSX, CSV or TXT, 0.8 for other extensions, and 0 without a
// name keyword.
double alzexDetect(std::string_view fileName, std::string_view head) {
    if (parsing::nameMatches(fileName, {"alzex", "алзекс", "альзекс"})) {
        return parsing::isXlsxFile(fileName, head) ||
                       parsing::hasExtension(fileName, {"csv", "txt"})
                   ? 0.95
                   : 0.8;
    }
    return 0;
}

// BySign covers empty or unrecognised type text; the sign of the amount then decides income or
// expense.
enum class AlzexType { Expense, Income, Transfer, Debt, Scheduled, BySign };

// Compares exact normalized strings, so each spelling maps to one type and the order of the checks
// does not matter.
AlzexType alzexType(const std::string& text) {
    const std::string t = parsing::normalizeHeader(text);
    if (t == "expense" || t == "расход" || t == "outcome" || t == "withdrawal") {
        return AlzexType::Expense;
    }
    if (t == "income" || t == "доход" || t == "deposit") {
        return AlzexType::Income;
    }
    if (t == "transfer" || t == "перевод" || t == "trf") {
        return AlzexType::Transfer;
    }
    if (t == "debt" || t == "долг" || t == "кредит") {
        return AlzexType::Debt;
    }
    if (t == "scheduled" || t == "planned" || t == "запланировано" || t == "план" ||
        t == "плановая") {
        return AlzexType::Scheduled;
    }
    return AlzexType::BySign;
}

// Splits a category into a path on the first separator in list order that occurs in the text; only
// that separator splits. Example: "Food / Cafe" gives {"Food", "Cafe"}, while "A/B>C" gives {"A",
// "B>C"}. Empty segments are dropped, and text with no separator becomes one trimmed element, or
// an empty path if blank.
std::vector<std::string> alzexPath(const std::string& text) {
    for (std::string_view sep : {"\\", "/", ">", "→", "➝"}) {
        if (text.find(sep) == std::string::npos) {
            continue;
        }
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            const auto at = text.find(sep, start);
            std::string part(ledger::trimText(std::string_view(text).substr(
                start, at == std::string::npos ? std::string::npos : at - start)));
            if (!part.empty()) {
                parts.push_back(std::move(part));
            }
            if (at == std::string::npos) {
                break;
            }
            // Advancing by sep.size() steps over multi-byte separators such as the arrows in one
            // move.
            start = at + sep.size();
        }
        return parts;
    }
    const std::string t(ledger::trimText(text));
    return t.empty() ? std::vector<std::string>{} : std::vector<std::string>{t};
}

// readParserTable handles CSV or XLSX and prefixes the given message on failure; only date and
// amount columns are required, and their absence throws with the missing keys listed.
ParserResult alzexParse(std::string_view bytes, std::string_view fileName,
                        const ParserHints& hints) {
    const std::string file(fileName);
    ImportTable table = parsing::readParserTable(
        bytes, fileName, "Не удалось прочитать CSV Alzex Finance «" + file + "»: ",
        "Не удалось прочитать XLSX Alzex Finance «" + file + "»: ");
    const HeaderMap h(table.headers, alzexFields());
    const auto missing = h.missing({"date", "amount"});
    if (!missing.empty()) {
        std::string fields;
        for (const auto& m : missing) {
            fields += (fields.empty() ? "" : ", ") + m;
        }
        throw ParserFormatError("Не похоже на выгрузку Alzex Finance: в файле «" + file +
                                "» нет колонок " + fields + ".");
    }
    Collector c("alzex", "Alzex Finance");
    bool anyTags = false;
    for (const auto& row : table.rows) {
        const std::string raw = rawOf(row, table.delimiter);
        const AlzexType type = alzexType(h.cell(row, "type"));
        // Debt and scheduled rows are counted under named keys, and those counts become the notes
        // assembled after the loop.
        if (type == AlzexType::Debt) {
            c.skip(raw, "Долги Alzex не переносятся, внесите вручную");
            c.count("debts");
            continue;
        }
        if (type == AlzexType::Scheduled) {
            c.skip(raw, "Запланированные операции Alzex не переносятся");
            c.count("scheduled");
            continue;
        }
        std::string dateText = h.cell(row, "date");
        const std::string time = h.cell(row, "time");
        // Time is appended only when the date cell has no colon, so a date cell that already holds
        // a time is not doubled. Example: "05.01.2024" with "14:30" gives "05.01.2024 14:30".
        if (!time.empty() && dateText.find(':') == std::string::npos) {
            dateText += " " + time;
        }
        const auto at = parseDateText(dateText);
        if (!at) {
            // The message quotes the original date cell, not the string with the time appended.
            c.skip(raw, "Не распознана дата «" + h.cell(row, "date") + "»");
            continue;
        }
        const std::string amountText = h.cell(row, "amount");
        const auto amount =
            amountText.empty() ? std::nullopt : parsing::parserAmount(amountText, true);
        std::string currency = h.cell(row, "currency");
        // ASCII-only uppercasing, so "usd" becomes "USD"; an empty cell falls back to the hinted
        // currency.
        for (char& ch : currency) {
            if (ch >= 'a' && ch <= 'z') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
        if (currency.empty()) {
            currency = hints.currency;
        }
        // anyTags goes into tagsText and, after the loop, decides whether finish receives the note
        // about tags in descriptions.
        const std::string tags = tagsText(h.cell(row, "tags"), anyTags);
        const std::string payee = h.cell(row, "payee");
        std::string description = parsing::joinNonEmpty({payee, h.cell(row, "description")});
        if (!tags.empty()) {
            description += (description.empty() ? "" : " ") + tags;
        }
        const std::string account = h.cell(row, "account");
        // A transfer needs both account names and a nonzero amount; the magnitude is booked on
        // both sides in the same currency, and the category column is ignored.
        if (type == AlzexType::Transfer) {
            const std::string target = h.cell(row, "accountTo");
            if (account.empty() || target.empty()) {
                c.skip(raw, "Перевод без одного из счетов — пропущено");
                continue;
            }
            if (!amount || *amount == 0) {
                c.skip(raw, "Перевод без суммы или даты — пропущено");
                continue;
            }
            const std::int64_t m = *amount < 0 ? -*amount : *amount;
            c.transfer(raw, account, currency, m, target, currency, m, *at, description, false,
                       payee);
            continue;
        }
        if (account.empty()) {
            c.skip(raw, "Не указан счёт операции — пропущено");
            continue;
        }
        if (!amount) {
            c.skip(raw, "Не распознана сумма «" + amountText + "»");
            continue;
        }
        if (*amount == 0) {
            c.skip(raw, "Не распознаны сумма или дата");
            continue;
        }
        const std::int64_t m = *amount < 0 ? -*amount : *amount;
        // Income is always positive and Expense always negative whatever the sign in the file;
        // other types follow the file's sign. Example: Expense "250" gives -250, Income "-250"
        // gives +250, BySign "-250" gives -250.
        const std::int64_t signedAmount = type == AlzexType::Income                     ? m
                                          : (type == AlzexType::Expense || *amount < 0) ? -m
                                                                                        : m;
        c.operationWithPath(raw, account, currency, signedAmount, *at, description,
                            alzexPath(h.cell(row, "category")), payee);
    }
    std::vector<std::string> counters;
    // Notes are added only for kinds that were actually skipped, using the counts recorded in the
    // loop.
    if (c.counter("debts") > 0) {
        counters.push_back(fmt::format(
            "Пропущено долговых операций: {}. Долги Alzex в zorvik пока не переносятся — внесите "
            "их вручную.",
            c.counter("debts")));
    }
    if (c.counter("scheduled") > 0) {
        counters.push_back(fmt::format(
            "Пропущено запланированных операций: {}. Запланированные операции Alzex в zorvik пока "
            "не переносятся — заведите их вручную.",
            c.counter("scheduled")));
    }
    return c.finish(
        counters,
        anyTags ? std::vector<
                      std::string>{"Теги Alzex экспортированы в текст описания (`#тег`). При "
                                   "необходимости заведите теги в zorvik вручную и проставьте на "
                                   "операциях."}
                : std::vector<std::string>{});
}

// ---- the spreadsheet template

const std::vector<FieldSynonyms>& templateFields() {
    // Template columns; only date and amount are required, and the template has no currency or
    // type column.
    static const std::vector<FieldSynonyms> f{
        {"date", {"дата", "date"}},
        {"amount", {"сумма", "amount", "sum"}},
        {"category", {"категория", "category"}},
        {"account", {"счет", "счёт", "account"}},
        {"counterparty", {"контрагент", "counterparty", "payee"}},
        {"description", {"описание", "комментарий", "description", "note", "memo", "comment"}},
    };
    return f;
}

// The program's own operations export ("Дата;Тип;Счёт;Счёт назначения;…;Валюта") is not
// the template: it goes through the universal path, which keeps its transfers.
bool looksLikeOwnExport(std::string_view fileName, std::string_view head) {
    // The export file prefix alone is enough; otherwise the header must hold the
    // destination-account column together with both type and currency cells.
    if (ledger::lowerCaseText(fileName).find("zorvik_export_") != std::string::npos) {
        return true;
    }
    const auto cells = parsing::headerCellsWith(parsing::headText(head), "Счёт назначения");
    return std::find(cells.begin(), cells.end(), "тип") != cells.end() &&
           std::find(cells.begin(), cells.end(), "валюта") != cells.end();
}

// Own exports score 0 so another parser takes them; a name keyword gives 0.85, and any other
// spreadsheet or CSV extension still gets a low 0.3.
double templateDetect(std::string_view fileName, std::string_view head) {
    if (looksLikeOwnExport(fileName, head)) {
        return 0;
    }
    const std::string lower = ledger::lowerCaseText(fileName);
    for (auto w : {"template", "шаблон", "spreadsheet", "zorvik", "зорвик"}) {
        if (lower.find(w) != std::string::npos) {
            return 0.85;
        }
    }
    return parsing::hasExtension(fileName, {"xls", "xlsx", "csv"}) ? 0.3 : 0;
}

ParserResult templateParse(std::string_view bytes, std::string_view fileName,
                           const ParserHints& hints) {
    const std::string file(fileName);
    ImportTable table = parsing::readParserTable(
        bytes, fileName, "Не удалось прочитать CSV-шаблон «" + file + "»: ",
        "Не удалось прочитать XLSX-шаблон «" + file + "»: ");
    // Missing required columns are listed by their display names so the error tells the user which
    // headers to add.
    const HeaderMap h(table.headers, templateFields(), true);
    std::vector<std::string> missing;
    if (!h.has("date")) {
        missing.emplace_back("Дата");
    }
    if (!h.has("amount")) {
        missing.emplace_back("Сумма");
    }
    if (!missing.empty()) {
        std::string names;
        for (const auto& m : missing) {
            names += (names.empty() ? "" : ", ") + m;
        }
        throw ParserFormatError("Не похоже на шаблон zorvik: в файле «" + file +
                                "» нет обязательных колонок (" + names +
                                "). Свежий шаблон можно скачать в разделе «Импорт и экспорт» "
                                "настроек zorvik.");
    }
    Collector c("spreadsheet-template", "Шаблон Excel / Google Таблицы");
    c.sortCategoriesByKind = true;
    for (const auto& row : table.rows) {
        const std::string raw = rawOf(row, table.delimiter);
        const std::string dateText = h.cell(row, "date");
        const std::string amountText = h.cell(row, "amount");
        // Only fully blank rows are dropped silently; a row with other cells filled but no date
        // reaches parseDateText and is reported as skipped.
        if (dateText.empty() && amountText.empty() &&
            std::all_of(row.begin(), row.end(),
                        [](const std::string& s) { return ledger::trimText(s).empty(); })) {
            continue;
        }
        const auto at = parseDateText(dateText);
        if (!at) {
            c.skip(raw, "Не распознана дата «" + dateText + "»");
            continue;
        }
        // The sign is taken straight from the file, so negative amounts are expenses and positive
        // ones income.
        const auto amount =
            amountText.empty() ? std::nullopt : parsing::parserAmount(amountText, true);
        if (!amount) {
            c.skip(raw, "Не распознана сумма «" + amountText + "»");
            continue;
        }
        if (*amount == 0) {
            c.skip(raw, "Нулевая сумма — пропущено");
            continue;
        }
        // Rows without an account share one default account name.
        std::string account = h.cell(row, "account");
        if (account.empty()) {
            account = "Основной";
        }
        const std::string counterparty = h.cell(row, "counterparty");
        // The category is passed as one plain string rather than a split path, and the currency
        // always comes from the hints.
        c.operation(raw, account, hints.currency, *amount, *at,
                    parsing::joinNonEmpty({counterparty, h.cell(row, "description")}),
                    h.cell(row, "category"), counterparty);
    }
    return c.finish({});
}

}  // namespace

// Each factory bundles the parser id, the display name, the detector scoring a file and the parse
// function for it.
SourceParser elbaParser() {
    return {"elba", "Эльба", elbaDetect, elbaParse};
}
SourceParser alzexParser() {
    return {"alzex", "Alzex Finance", alzexDetect, alzexParse};
}
SourceParser spreadsheetTemplateParser() {
    return {"spreadsheet-template", "Шаблон Excel / Google Таблицы", templateDetect, templateParse};
}

}  // namespace zorvik::io
