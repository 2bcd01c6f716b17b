/*
 * Turns the columns of an imported table into roles and their cells into preview rows. autoMapping
 * picks a role per column from the header text through autoRoleOf, or a fixed layout when the
 * headers are the program's own export, and promoteHeaderRow uses the same mapping test to find
 * the real header among the first rows. previewRow reads each role's cell, parsing dates with
 * parseDateText and amounts with parseAmountText, and records the problems, the skipped bank
 * status and the transfer accounts. mappingWarnings lists the roles a mapping still lacks for an
 * import.
 */
#include "io/import_mapping.h"

#include <ctime>

#include "i18n/translator.h"
#include "ledger/search_text.h"

namespace zorvik::io {
namespace {

bool contains(std::string_view h, std::string_view what) {
    return h.find(what) != std::string_view::npos;
}
bool containsAny(std::string_view h, std::initializer_list<std::string_view> list) {
    for (auto w : list) {
        if (contains(h, w)) {
            return true;
        }
    }
    return false;
}
bool equalsAny(std::string_view h, std::initializer_list<std::string_view> list) {
    for (auto w : list) {
        if (h == w) {
            return true;
        }
    }
    return false;
}
// `first` occurs and one of `later` occurs after it.
bool followedBy(std::string_view h, std::string_view first,
                std::initializer_list<std::string_view> later) {
    const auto at = h.find(first);
    if (at == std::string_view::npos) {
        return false;
    }
    // Only the first occurrence of `first` counts: "счёт получателя" finds "счёт" at 0, and the
    // rest " получателя" contains "получател".
    const std::string_view rest = h.substr(at + first.size());
    return containsAny(rest, later);
}

// Walks the string two bytes at a time. An odd trailing byte or any pair outside the ranges below
// fails, and an empty string passes.
bool isCyrillicLowerTail(std::string_view s) {
    // Small Cyrillic letters: U+0430–U+044F (D0 B0–D0 BF, D1 80–D1 8F) and ё (D1 91).
    for (std::size_t i = 0; i < s.size(); i += 2) {
        if (i + 1 >= s.size()) {
            return false;
        }
        const auto a = static_cast<unsigned char>(s[i]);
        const auto b = static_cast<unsigned char>(s[i + 1]);
        const bool ok = (a == 0xD0 && b >= 0xB0 && b <= 0xBF) ||
                        (a == 0xD1 && ((b >= 0x80 && b <= 0x8F) || b == 0x91));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Tells an operation date from other dates of a row, so that autoMapping can prefer it.
bool isDateRoleOfOperation(std::string_view h) {
    return containsAny(h, {"операц", "operation", "транзакц", "transaction", "совершен"});
}

}  // namespace

// The roles in display order with their Russian labels, built once on first use.
const std::vector<RoleInfo>& columnRoles() {
    static const std::vector<RoleInfo> roles{
        {kRoleIgnore, "— игнорировать —"},
        {kRoleDate, "Дата"},
        {kRoleAmount, "Сумма"},
        {kRoleDebit, "Сумма расхода"},
        {kRoleCredit, "Сумма дохода"},
        {kRoleDescription, "Описание"},
        {kRoleCategory, "Категория"},
        {kRoleCounterparty, "Контрагент"},
        {kRoleAccount, "Счёт операции"},
        {kRoleAccountTarget, "Счёт назначения (перевод)"},
        {kRoleStatus, "Статус операции"},
        {kRoleCurrency, "Валюта"},
    };
    return roles;
}

bool isColumnRole(std::string_view key) {
    for (const auto& r : columnRoles()) {
        if (r.key == key) {
            return true;
        }
    }
    return false;
}

// The checks run in a fixed order and the first match wins. "Дата операции" is a date although it
// also holds "операц", and "Сумма расхода" becomes a debit before the generic amount rule is
// reached. The header is trimmed and lowercased first, and an empty header is ignored.
std::string autoRoleOf(std::string_view header) {
    const std::string lower = ledger::lowerCaseText(ledger::trimText(header));
    const std::string_view h = lower;
    if (h.empty()) {
        return std::string(kRoleIgnore);
    }
    if (containsAny(h, {"дата", "date", "datetime"})) {
        return std::string(kRoleDate);
    }
    if (containsAny(h, {"статус", "status"})) {
        return std::string(kRoleStatus);
    }
    // "расход" counts only as a prefix, so "сумма расхода" is listed separately.
    if (h.starts_with("расход") ||
        containsAny(h, {"debit", "debit_amount", "withdrawal", "списан", "сумма расхода"})) {
        return std::string(kRoleDebit);
    }
    if (h.starts_with("доход") || h.starts_with("приход") ||
        containsAny(h, {"credit", "credit_amount", "deposit", "поступил", "поступлен", "зачислен",
                        "сумма дохода"})) {
        return std::string(kRoleCredit);
    }
    // Exact names or fixed prefixes only. "сумма комиссии" matches none of the rules below and
    // ends up ignored.
    if (equalsAny(h, {"сумма", "amount", "total", "value"}) || h.starts_with("сумма операции") ||
        h.starts_with("сумма в валюте")) {
        return std::string(kRoleAmount);
    }
    if (equalsAny(h, {"валюта", "currency", "валюта операции", "currency code"})) {
        return std::string(kRoleCurrency);
    }
    if (containsAny(h, {"опис", "description", "details", "memo", "комментар", "назначен"})) {
        return std::string(kRoleDescription);
    }
    // Checked before the plain account and counterparty rules, so "счёт получателя" becomes the
    // transfer target rather than a counterparty.
    if (followedBy(h, "счёт", {"назнач", "получател", "перевод", "куда", "target", "to"}) ||
        containsAny(h, {"target_account", "to_account", "destination", "назначения"}) ||
        followedBy(h, "перевод", {"на"})) {
        return std::string(kRoleAccountTarget);
    }
    // A card's type or number names no account of the book.
    const bool cardDetail = containsAny(h, {"номер", "тип", "number", "type"});
    // A bare account name, or "со счёта", "from account" or "source account".
    if (equalsAny(h, {"счёт", "счет", "account"}) || followedBy(h, "со", {"счёта"}) ||
        followedBy(h, "from", {"account"}) || followedBy(h, "source", {"account"})) {
        return std::string(kRoleAccount);
    }
    if (!cardDetail) {
        // "карт" is eight bytes in UTF-8, so the rest must be lowercase Cyrillic letters only.
        // "карта" and "карты" pass, while a tail with a space or a Latin letter fails.
        const auto at = h.rfind("карт");
        if (at != std::string_view::npos && isCyrillicLowerTail(h.substr(at + 8))) {
            return std::string(kRoleAccount);
        }
    }
    if (containsAny(h,
                    {"получател", "плательщ", "counterparty", "payee", "контрагент", "sender"})) {
        return std::string(kRoleCounterparty);
    }
    if (containsAny(h, {"катег", "category"})) {
        return std::string(kRoleCategory);
    }
    return std::string(kRoleIgnore);
}

namespace {
// The program's own operations export names its columns exactly; its «Счёт назначения» is
// the transfer's target, which the generic rules would read as a description.
bool isOwnExportHeader(const std::vector<std::string>& headers) {
    // Compares the first nine headers after trimming and lowercasing; extra columns after them are
    // allowed. The "тип" column (index 1) gets no role in autoMapping's fixed layout.
    static const std::vector<std::string> own{
        "дата",       "тип",      "счёт",  "счёт назначения", "категория",
        "контрагент", "описание", "сумма", "валюта"};
    if (headers.size() < own.size()) {
        return false;
    }
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (ledger::lowerCaseText(ledger::trimText(headers[i])) != own[i]) {
            return false;
        }
    }
    return true;
}
}  // namespace

// Keeps one column each for date and amount, while every other role keeps all its columns. The
// first date column wins unless a later one names the operation and the current one does not: with
// "Дата платежа" then "Дата операции", column 1 is chosen. The first amount column always wins.
ColumnMapping autoMapping(const std::vector<std::string>& headers) {
    if (isOwnExportHeader(headers)) {
        return {{0, std::string(kRoleDate)},          {2, std::string(kRoleAccount)},
                {3, std::string(kRoleAccountTarget)}, {4, std::string(kRoleCategory)},
                {5, std::string(kRoleCounterparty)},  {6, std::string(kRoleDescription)},
                {7, std::string(kRoleAmount)},        {8, std::string(kRoleCurrency)}};
    }
    ColumnMapping m;
    std::optional<std::size_t> date;
    std::optional<std::size_t> amount;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string role = autoRoleOf(headers[i]);
        if (role == kRoleDate) {
            const std::string lower = ledger::lowerCaseText(headers[i]);
            if (!date || (isDateRoleOfOperation(lower) &&
                          !isDateRoleOfOperation(ledger::lowerCaseText(headers[*date])))) {
                date = i;
            }
            continue;
        }
        if (role == kRoleAmount) {
            if (!amount) {
                amount = i;
            }
            continue;
        }
        if (role != kRoleIgnore) {
            m[i] = std::move(role);
        }
    }
    // Date and amount are written only after the loop, once the choice among their candidate
    // columns is settled.
    if (date) {
        m[*date] = std::string(kRoleDate);
    }
    if (amount) {
        m[*amount] = std::string(kRoleAmount);
    }
    return m;
}

namespace {
bool mappingHasRole(const ColumnMapping& m, std::string_view role) {
    for (const auto& [i, r] : m) {
        if (r == role) {
            return true;
        }
    }
    return false;
}
// A row counts as a header when it maps a date and any one of amount, debit or credit.
bool looksLikeHeader(const std::vector<std::string>& cells) {
    const ColumnMapping m = autoMapping(cells);
    return mappingHasRole(m, kRoleDate) &&
           (mappingHasRole(m, kRoleAmount) || mappingHasRole(m, kRoleDebit) ||
            mappingHasRole(m, kRoleCredit));
}
}  // namespace

// Leaves the table alone when its headers already qualify. Otherwise the first of at most 30 rows
// that qualifies becomes the trimmed header, and that row and all rows before it are removed: a
// header at rows[2] erases rows 0 to 2. With no such row nothing changes.
void promoteHeaderRow(ImportTable& table) {
    if (looksLikeHeader(table.headers)) {
        return;
    }
    const std::size_t limit = std::min<std::size_t>(table.rows.size(), 30);
    for (std::size_t i = 0; i < limit; ++i) {
        if (looksLikeHeader(table.rows[i])) {
            table.headers.clear();
            for (const auto& c : table.rows[i]) {
                table.headers.emplace_back(ledger::trimText(c));
            }
            table.rows.erase(table.rows.begin(), table.rows.begin() + static_cast<long>(i) + 1);
            return;
        }
    }
}

// ---- amounts

std::optional<ParsedAmount> parseAmountText(std::string_view text) {
    // Removes whitespace, special spaces and currency symbols, and turns the minus sign and en
    // dash into '-'. Letters are then cut from both ends (currency codes), the decimal separator
    // is settled, and the result is read as minor units.
    std::string s;
    s.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        auto is = [&](std::string_view seq) { return text.substr(i).starts_with(seq); };
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
        } else if (is("\xC2\xA0")) {  // NBSP
            i += 2;
        } else if (is("\xE2\x80\xAF") || is("\xE2\x80\x89") || is("\xE2\x80\x87") ||
                   is("\xE2\x80\x88") || is("\xE2\x80\x8A")) {  // NNBSP and thin spaces
            i += 3;
        } else if (is("\xE2\x88\x92") || is("\xE2\x80\x93")) {  // minus sign, en dash
            s += '-';
            i += 3;
        } else if (is("\xE2\x82\xBD") || is("\xE2\x82\xAC") || is("\xE2\x82\xB8") ||
                   is("\xE2\x82\xB4")) {  // ₽ € ₸ ₴
            i += 3;
        } else if (is("\xC2\xA5") || is("\xC2\xA3")) {  // ¥ £
            i += 2;
        } else if (c == '$') {
            ++i;
        } else {
            s += static_cast<char>(c);
            ++i;
        }
    }
    // Forward, a two-byte letter is a lead byte with a following byte. Backward, it is a
    // continuation byte preceded by a lead byte.
    auto isLetterAt = [&](std::size_t i, bool backwards) -> std::size_t {
        // Length of the Latin or Cyrillic letter at (or ending at) i, 0 when none.
        if (!backwards) {
            const auto c = static_cast<unsigned char>(s[i]);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                return 1;
            }
            if ((c == 0xD0 || c == 0xD1) && i + 1 < s.size()) {
                return 2;
            }
            return 0;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return 1;
        }
        if (i >= 1 &&
            (static_cast<unsigned char>(s[i - 1]) == 0xD0 ||
             static_cast<unsigned char>(s[i - 1]) == 0xD1) &&
            c >= 0x80 && c <= 0xBF) {
            return 2;
        }
        return 0;
    };
    while (!s.empty()) {
        const std::size_t n = isLetterAt(s.size() - 1, true);
        if (n == 0) {
            break;
        }
        s.resize(s.size() - n);
    }
    std::size_t lead = 0;
    while (lead < s.size()) {
        const std::size_t n = isLetterAt(lead, false);
        if (n == 0) {
            break;
        }
        lead += n;
    }
    s.erase(0, lead);
    if (s.empty()) {
        return std::nullopt;
    }
    // With both separators the later one is decimal and the other is dropped as grouping.
    // "-1.234,56" becomes "-1234.56". A lone comma becomes the decimal point.
    const auto lastDot = s.rfind('.');
    const auto lastComma = s.rfind(',');
    if (lastDot != std::string::npos && lastComma != std::string::npos) {
        const char drop = lastDot > lastComma ? ',' : '.';
        std::string t;
        for (char c : s) {
            if (c != drop) {
                t += c == ',' ? '.' : c;
            }
        }
        s = std::move(t);
    } else if (lastComma != std::string::npos) {
        s[s.find(',')] = '.';
    }
    std::size_t i = 0;
    int sign = 1;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        sign = s[i] == '-' ? -1 : 1;
        ++i;
    }
    // Accumulated in __int128 and checked after every digit, so a too-long integer part fails
    // instead of wrapping.
    __int128 whole = 0;
    std::size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (s[i] - '0');
        if (whole > static_cast<__int128>(INT64_MAX)) {
            return std::nullopt;
        }
    }
    std::int64_t fraction = 0;
    std::size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++fracDigits) {
            // Digits past the second are read but dropped: "12.999" gives fraction 99, and one
            // digit is scaled, so "1234,5" gives 123450.
            if (fracDigits < 2) {
                fraction = fraction * 10 + (s[i] - '0');
            }
        }
        if (fracDigits == 1) {
            fraction *= 10;
        }
    }
    // Leftover characters fail, as does a string with no digit at all ("-" or "."), while ".5" is
    // accepted as 50.
    if (i != s.size() || digits + fracDigits == 0) {
        return std::nullopt;
    }
    const __int128 value = whole * 100 + fraction;
    if (value > static_cast<__int128>(INT64_MAX)) {
        return std::nullopt;
    }
    ParsedAmount out;
    // A zero value gets sign 0 even when written "-0".
    out.minor = static_cast<std::int64_t>(value) * sign;
    out.sign = value == 0 ? 0 : sign;
    return out;
}

// ---- dates

bool validCalendarDate(int year, int month, int day) {
    // Gregorian leap rule: a year divisible by 400 is a leap year, one divisible by 100 but not
    // 400 is not. The year itself is not range-checked.
    if (month < 1 || month > 12 || day < 1) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int limit = kDays[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
        limit = 29;
    }
    return day <= limit;
}

// Interprets the fields in the local zone through mktime and returns milliseconds. tm_isdst -1
// lets the library decide whether daylight time applies.
std::int64_t localInstant(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

namespace {

// Counts days from the civil date with March as the first month, which puts the leap day at the
// end of the shifted year. The Unix epoch's own day yields 0.
std::int64_t utcInstant(int year, int month, int day, int hour, int minute, int second) {
    // Days from civil (Howard Hinnant's algorithm).
    const int y = year - (month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        static_cast<unsigned>((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    // Minutes are scaled to milliseconds by 60'000 and seconds by 1000.
    return ((days * 24 + hour) * 60 + minute) * 60'000 + static_cast<std::int64_t>(second) * 1000;
}

// A cursor over the text; the parsers advance `i` as they consume characters.
struct Reader {
    std::string_view s;
    std::size_t i = 0;
    bool done() const { return i >= s.size(); }
    char peek() const { return i < s.size() ? s[i] : '\0'; }
    // 1..max digits; -1 when none.
    int number(std::size_t minDigits, std::size_t maxDigits, std::size_t* count = nullptr) {
        // Reads up to maxDigits digits and returns -1 when fewer than minDigits were found. The
        // cursor stays past any digits it did read.
        int v = 0;
        std::size_t n = 0;
        while (n < maxDigits && i < s.size() && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        if (count) {
            *count = n;
        }
        return n >= minDigits ? v : -1;
    }
    bool eat(char c) {
        if (peek() == c) {
            ++i;
            return true;
        }
        return false;
    }
};

// `given` tells a date without a time from an explicit midnight.
struct TimeOfDay {
    int h = 0, m = 0, s = 0;
    bool given = false;
    std::optional<int> offsetMinutes;  // a zone: minutes east of UTC
};

// "[T| ]HH:MM[:SS[.fff]][Z|±HH:MM|±HHMM]" at the reader's place, up to the end.
std::optional<TimeOfDay> readTime(Reader& r, bool allowZone) {
    // An empty remainder yields a time that is not given. Fraction digits are consumed and
    // discarded. A zone is read only when allowZone is set, and anything left over fails.
    TimeOfDay t;
    if (r.done()) {
        return t;
    }
    if (!(r.eat('T') || r.eat(' '))) {
        return std::nullopt;
    }
    while (r.eat(' ')) {
    }
    t.given = true;
    t.h = r.number(1, 2);
    if (t.h < 0 || !r.eat(':')) {
        return std::nullopt;
    }
    t.m = r.number(2, 2);
    if (t.m < 0) {
        return std::nullopt;
    }
    if (r.eat(':')) {
        t.s = r.number(2, 2);
        if (t.s < 0) {
            return std::nullopt;
        }
        if (r.eat('.') || r.eat(',')) {
            if (r.number(1, 9) < 0) {
                return std::nullopt;
            }
        }
    }
    if (t.h > 23 || t.m > 59 || t.s > 59) {
        return std::nullopt;
    }
    if (allowZone && !r.done()) {
        if (r.eat('Z') || r.eat('z')) {
            t.offsetMinutes = 0;
        } else if (r.peek() == '+' || r.peek() == '-') {
            // "+03", "+0300" and "+03:00" are all accepted, because the colon is optional and
            // missing minutes mean 0.
            const int sign = r.peek() == '-' ? -1 : 1;
            ++r.i;
            const int oh = r.number(2, 2);
            r.eat(':');
            const int om = r.done() ? 0 : r.number(2, 2);
            if (oh < 0 || om < 0 || oh > 14 || om > 59) {
                return std::nullopt;
            }
            t.offsetMinutes = sign * (oh * 60 + om);
        }
    }
    if (!r.done()) {
        return std::nullopt;
    }
    return t;
}

// With a zone, the offset is subtracted from the UTC reading: 10:00+03:00 becomes 07:00 UTC.
// Without one, the local zone is used.
std::optional<std::int64_t> instantOf(int y, int mo, int d, const TimeOfDay& t) {
    if (!validCalendarDate(y, mo, d)) {
        return std::nullopt;
    }
    if (t.offsetMinutes) {
        return utcInstant(y, mo, d, t.h, t.m, t.s) -
               static_cast<std::int64_t>(*t.offsetMinutes) * 60'000;
    }
    // A date without a time is taken at local noon.
    if (!t.given) {
        return localInstant(y, mo, d, 12, 0, 0);
    }
    return localInstant(y, mo, d, t.h, t.m, t.s);
}

}  // namespace

std::optional<std::int64_t> parseDateText(std::string_view text) {
    // Tries a four-digit-year form with '-' first; once the year and dash have matched, any
    // failure is final. Then it tries day-first forms with '.' or '/'. Day-first forms take no
    // zone.
    const std::string_view s = ledger::trimText(text);
    if (s.empty()) {
        return std::nullopt;
    }
    {
        Reader r{s};
        std::size_t n = 0;
        const int y = r.number(4, 4, &n);
        if (y >= 0 && r.eat('-')) {
            const int mo = r.number(1, 2);
            if (mo >= 0 && r.eat('-')) {
                const int d = r.number(1, 2);
                if (d >= 0) {
                    if (auto t = readTime(r, true)) {
                        return instantOf(y, mo, d, *t);
                    }
                }
            }
            return std::nullopt;
        }
    }
    // A day not followed by this separator moves on to the next one. Once the day and separator
    // have matched, any later failure returns nullopt.
    for (char sep : {'.', '/'}) {
        Reader r{s};
        const int d = r.number(1, 2);
        if (d < 0 || !r.eat(sep)) {
            continue;
        }
        const int mo = r.number(1, 2);
        if (mo < 0 || !r.eat(sep)) {
            return std::nullopt;
        }
        std::size_t yDigits = 0;
        int y = r.number(2, 4, &yDigits);
        if (y < 0 || yDigits == 3) {
            return std::nullopt;
        }
        // Two-digit years below 70 fall in the 2000s and the rest in the 1900s: 05 gives 2005 and
        // 85 gives 1985. Three-digit years are rejected.
        if (y < 100) {
            y += y < 70 ? 2000 : 1900;
        }
        if (auto t = readTime(r, false)) {
            return instantOf(y, mo, d, *t);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- preview

bool isNotCarriedOutStatus(std::string_view status) {
    // Substring match on the trimmed, lowercased status, so "Отклонена" and "Cancelled" both count
    // as not carried out.
    const std::string s = ledger::lowerCaseText(ledger::trimText(status));
    return containsAny(s, {"failed", "declined", "rejected", "cancel", "отклон", "отмен",
                           "в обработке", "не исполн", "не проведен", "pending", "processing"});
}

PreviewRow previewRow(const std::vector<std::string>& cells, const ColumnMapping& mapping,
                      std::string_view delimiter) {
    // `raw` rejoins the cells with the table's delimiter. Each role maps to one cell text, and a
    // mapped column beyond the row's end reads as empty.
    PreviewRow p;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            p.raw += delimiter;
        }
        p.raw += cells[i];
    }
    std::map<std::string, std::string, std::less<>> text;
    for (const auto& [column, role] : mapping) {
        // The map walks columns left to right, so the rightmost column of a role wins.
        text[role] = column < cells.size() ? cells[column] : std::string();
    }
    auto role = [&](std::string_view key) -> std::string {
        auto it = text.find(key);
        return it == text.end() ? std::string() : it->second;
    };
    auto trimmed = [&](std::string_view key) -> std::optional<std::string> {
        std::string t(ledger::trimText(role(key)));
        return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
    };

    p.date = parseDateText(role(kRoleDate));
    // A mapped amount column takes precedence over debit and credit, even when its cell does not
    // parse.
    if (text.count(kRoleAmount)) {
        if (auto a = parseAmountText(role(kRoleAmount))) {
            p.amountMinor = a->minor;
            p.sign = a->sign;
        }
    } else if (text.count(kRoleDebit) || text.count(kRoleCredit)) {
        const auto debit = parseAmountText(role(kRoleDebit));
        const auto credit = parseAmountText(role(kRoleCredit));
        // A nonzero debit always ends negative and a nonzero credit positive, whatever sign is
        // written. If both are zero, or only one parses and it is zero, the amount is 0. If
        // neither parses, it stays unset.
        if (debit && debit->minor != 0) {
            p.amountMinor = debit->minor < 0 ? debit->minor : -debit->minor;
            p.sign = -1;
        } else if (credit && credit->minor != 0) {
            p.amountMinor = credit->minor < 0 ? -credit->minor : credit->minor;
            p.sign = 1;
        } else if (debit || credit) {
            p.amountMinor = 0;
        }
    }
    p.dateBad = !p.date;
    p.amountBad = !p.amountMinor || *p.amountMinor == 0;
    std::vector<std::string> words;
    if (p.dateBad) {
        words.emplace_back("дата");
    }
    if (p.amountBad) {
        words.emplace_back("сумма");
    }
    // Builds e.g. "Не распознано: дата, сумма".
    if (!words.empty()) {
        std::string e = "Не распознано: ";
        for (std::size_t i = 0; i < words.size(); ++i) {
            e += (i ? ", " : "") + words[i];
        }
        p.error = std::move(e);
    }
    // A not-carried-out status replaces any parse error text.
    if (auto status = trimmed(kRoleStatus); status && isNotCarriedOutStatus(*status)) {
        p.skippedStatus = *status;
        p.error = "Операция не проведена банком (статус «" + *status + "»)";
    }
    p.accountName = trimmed(kRoleAccount);
    p.accountTargetName = trimmed(kRoleAccountTarget);
    // With only a target named, that account becomes the row's account, and the row is an
    // operation rather than a transfer.
    if (!p.accountName && p.accountTargetName) {
        p.accountName = std::move(p.accountTargetName);
        p.accountTargetName.reset();
    }
    // A transfer needs two named accounts that differ when compared in lower case.
    p.isTransfer =
        p.accountName && p.accountTargetName &&
        ledger::lowerCaseText(*p.accountName) != ledger::lowerCaseText(*p.accountTargetName);
    p.description = trimmed(kRoleDescription);
    p.categoryName = trimmed(kRoleCategory);
    p.counterpartyName = trimmed(kRoleCounterparty);
    // Only ASCII letters are uppercased, and the listed ruble spellings become "RUB".
    if (auto c = trimmed(kRoleCurrency)) {
        std::string up;
        for (char ch : *c) {
            up += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        }
        if (up == "RUR" || up == "РУБ" || up == "РУБ." || up == "₽") {
            up = "RUB";
        }
        p.currency = std::move(up);
    }
    return p;
}

// One preview per data row, in order, all with the table's delimiter.
std::vector<PreviewRow> previewRows(const ImportTable& table, const ColumnMapping& mapping) {
    std::vector<PreviewRow> out;
    out.reserve(table.rows.size());
    for (const auto& row : table.rows) {
        out.push_back(previewRow(row, mapping, table.delimiter));
    }
    return out;
}

// The account warning is raised only when there is neither a default account nor an account
// column. An amount needs either its own column or both debit and credit; one of them alone is not
// enough here, unlike in looksLikeHeader.
std::vector<std::string> mappingWarnings(const ColumnMapping& mapping, bool hasDefaultAccount,
                                         i18n::Language lang) {
    std::vector<std::string> out;
    if (!hasDefaultAccount && !mappingHasRole(mapping, kRoleAccount)) {
        out.push_back(i18n::t(lang, "import.check.account"));
    }
    if (!mappingHasRole(mapping, kRoleDate)) {
        out.push_back(i18n::t(lang, "import.check.date"));
    }
    if (!mappingHasRole(mapping, kRoleAmount) &&
        !(mappingHasRole(mapping, kRoleDebit) && mappingHasRole(mapping, kRoleCredit))) {
        out.push_back(i18n::t(lang, "import.check.amount"));
    }
    return out;
}

}  // namespace zorvik::io
