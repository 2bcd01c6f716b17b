/*
 * Holds two fixed catalogues of Russian and English strings keyed by dotted ids and turns a key
 * plus arguments into the final screen text. `text` picks the catalogue by language, adds a plural
 * suffix to the key when a numeric "count" argument is given, looks the key up and passes the
 * pattern to `fill`, which replaces `{{name}}` placeholders with argument values. `pluralCategory`
 * supplies that suffix from the language's counting rules. Both catalogues are built once, on
 * first use, and a key found in neither comes back as the key itself.
 */
#include "insights/texts.h"

#include <unordered_map>

namespace zorvik::insights {
namespace {

using Catalogue = std::unordered_map<std::string_view, std::string_view>;

// The map is a function-local static, so it is built once on the first call and that
// initialisation is thread-safe under the language rules. Its views point at string literals, so
// they stay valid for the whole program. Plural keys carry the suffixes _one, _few and _many,
// which are exactly what `pluralCategory` returns for Russian. The _other entries are reached only
// through the fallback in `text`. Month keys run from 1 to 12 in four grammatical cases, and
// weekday 0 is Sunday.
const Catalogue& russian() {
    static const Catalogue c{
        {"operations.period.chip.all", "Всё время"},
        {"operations.period.chip.week", "{{n}} неделя"},
        {"operations.period.chip.quarter", "{{roman}} квартал"},
        {"operations.period.chip.30d", "Последние 30 дней"},
        {"operations.period.chip.7d", "Последние 7 дней"},
        {"operations.period.chip.today", "Сегодня"},
        {"operations.period.chip.custom.menu", "Произвольно…"},
        {"operations.period.chip.custom.trigger", "произвольно"},
        {"period.month.nominative.1", "январь"},
        {"period.month.genitive.1", "января"},
        {"period.month.short.1", "янв"},
        {"period.month.dative.1", "январю"},
        {"period.month.nominative.2", "февраль"},
        {"period.month.genitive.2", "февраля"},
        {"period.month.short.2", "фев"},
        {"period.month.dative.2", "февралю"},
        {"period.month.nominative.3", "март"},
        {"period.month.genitive.3", "марта"},
        {"period.month.short.3", "мар"},
        {"period.month.dative.3", "марту"},
        {"period.month.nominative.4", "апрель"},
        {"period.month.genitive.4", "апреля"},
        {"period.month.short.4", "апр"},
        {"period.month.dative.4", "апрелю"},
        {"period.month.nominative.5", "май"},
        {"period.month.genitive.5", "мая"},
        {"period.month.short.5", "май"},
        {"period.month.dative.5", "маю"},
        {"period.month.nominative.6", "июнь"},
        {"period.month.genitive.6", "июня"},
        {"period.month.short.6", "июн"},
        {"period.month.dative.6", "июню"},
        {"period.month.nominative.7", "июль"},
        {"period.month.genitive.7", "июля"},
        {"period.month.short.7", "июл"},
        {"period.month.dative.7", "июлю"},
        {"period.month.nominative.8", "август"},
        {"period.month.genitive.8", "августа"},
        {"period.month.short.8", "авг"},
        {"period.month.dative.8", "августу"},
        {"period.month.nominative.9", "сентябрь"},
        {"period.month.genitive.9", "сентября"},
        {"period.month.short.9", "сен"},
        {"period.month.dative.9", "сентябрю"},
        {"period.month.nominative.10", "октябрь"},
        {"period.month.genitive.10", "октября"},
        {"period.month.short.10", "окт"},
        {"period.month.dative.10", "октябрю"},
        {"period.month.nominative.11", "ноябрь"},
        {"period.month.genitive.11", "ноября"},
        {"period.month.short.11", "ноя"},
        {"period.month.dative.11", "ноябрю"},
        {"period.month.nominative.12", "декабрь"},
        {"period.month.genitive.12", "декабря"},
        {"period.month.short.12", "дек"},
        {"period.month.dative.12", "декабрю"},
        {"period.weekday.short.0", "вс"},
        {"period.weekday.short.1", "пн"},
        {"period.weekday.short.2", "вт"},
        {"period.weekday.short.3", "ср"},
        {"period.weekday.short.4", "чт"},
        {"period.weekday.short.5", "пт"},
        {"period.weekday.short.6", "сб"},
        {"period.date.dayMonth", "{{day}} {{month}}"},
        {"period.date.monthYear", "{{month}} {{year}}"},
        {"period.date.weekdayDayMonth", "{{weekday}}, {{date}}"},
        {"period.range.sameMonth", "{{from}}–{{to}} {{month}}"},
        {"period.range.span", "{{from}} – {{to}}"},
        {"period.days_one", "{{count}} день"},
        {"period.days_few", "{{count}} дня"},
        {"period.days_many", "{{count}} дней"},
        {"period.days_other", "{{count}} дня"},
        {"period.custom.title", "Произвольный период"},
        {"period.custom.quick.90d", "Последние 90 дней"},
        {"period.custom.quick.prev-month", "Прошлый месяц"},
        {"period.custom.quick.prev-quarter", "Прошлый квартал"},
        {"period.custom.quick.ytd", "С начала года"},
        {"period.custom.from", "С"},
        {"period.custom.to", "по"},
        {"period.custom.summary", "{{range}} · {{days}}"},
        {"period.custom.invalid", "Выберите корректный диапазон"},
        {"period.custom.cancel", "Отмена"},
        {"period.custom.apply", "Применить"},
        {"summary.donut.period.all", "Всё время"},
        {"summary.donut.period.week", "{{week}} неделя"},
        {"summary.donut.period.quarter", "{{quarter}} квартал"},
        {"summary.donut.period.30d", "30 дней"},
        {"summary.donut.period.7d", "7 дней"},
        {"summary.donut.period.today", "Сегодня"},
        {"summary.greeting.night", "Доброй ночи"},
        {"summary.greeting.morning", "Доброе утро"},
        {"summary.greeting.day", "Добрый день"},
        {"summary.greeting.evening", "Добрый вечер"},
        {"summary.subtitle", "{{monthYear}} · подведём итоги"},
        {"summary.newOperation", "Новая операция"},
        {"summary.hero.title", "Остаток"},
        {"summary.otherCurrency", "+ {{amount}}"},
        {"summary.kpi.balance", "Остаток"},
        {"summary.kpi.accounts_one", "{{count}} счёт"},
        {"summary.kpi.accounts_few", "{{count}} счёта"},
        {"summary.kpi.accounts_many", "{{count}} счетов"},
        {"summary.kpi.accounts_other", "{{count}} счёта"},
        {"summary.kpi.income", "Доход за {{month}}"},
        {"summary.kpi.expense", "Расход за {{month}}"},
        {"summary.kpi.free", "Свободно"},
        {"summary.kpi.freeHint", "{{pct}}% дохода"},
        {"summary.kpi.freeHintNone", "—% дохода"},
        {"summary.kpi.change", "{{sign}}{{value}}%{{prev}}"},
        {"summary.kpi.changeNone", "—%{{prev}}"},
        {"summary.kpi.prev", " к {{label}}"},
        {"summary.flow.title", "Денежный поток"},
        {"summary.flow.mode.month", "Месяц"},
        {"summary.flow.mode.6m", "6 месяцев"},
        {"summary.flow.mode.year", "Год"},
        {"summary.flow.mode.all", "За всё время"},
        {"summary.flow.income", "Доход"},
        {"summary.flow.expense", "Расход"},
        {"summary.flow.net", "Чистый поток"},
        {"summary.flow.transfers", "Переводы между своими"},
        {"summary.flow.transferIn", "Поступления"},
        {"summary.flow.transferOut", "Списания"},
        {"summary.flow.transferNet", "Нетто"},
        {"summary.donut.title", "Расходы по категориям"},
        {"summary.donut.other", "Прочее"},
        {"summary.donut.uncategorized", "Без категории"},
        {"summary.donut.empty", "За выбранный период расходов нет."},
        {"summary.recent.title", "Последние операции"},
        {"summary.recent.empty", "Транзакций пока нет."},
        {"summary.recent.all", "Все операции"},
        {"summary.budgets.title", "Бюджеты"},
        {"summary.budgets.over", "перерасход {{amount}}"},
        {"summary.budgets.edge", "на грани"},
        {"summary.budgets.calm", "спокойно"},
        {"summary.budgets.empty", "Бюджеты не настроены"},
        {"summary.budgets.create", "Создать бюджет"},
    };
    return c;
}

// The keys mirror the Russian map, with two kinds of difference. Plural keys have only _one and
// _other, because English counting yields only those two forms. Some placeholders also differ: the
// quarter chips use {{number}} here but {{roman}} or {{quarter}} in Russian. A caller that wants
// both languages filled must therefore pass every name that either pattern uses, or the unmatched
// placeholder stays visible as written.
const Catalogue& english() {
    static const Catalogue c{
        {"operations.period.chip.all", "All time"},
        {"operations.period.chip.week", "Week {{n}}"},
        {"operations.period.chip.quarter", "Q{{number}}"},
        {"operations.period.chip.30d", "Last 30 days"},
        {"operations.period.chip.7d", "Last 7 days"},
        {"operations.period.chip.today", "Today"},
        {"operations.period.chip.custom.menu", "Custom…"},
        {"operations.period.chip.custom.trigger", "custom"},
        {"period.month.nominative.1", "January"},
        {"period.month.genitive.1", "January"},
        {"period.month.short.1", "Jan"},
        {"period.month.dative.1", "January"},
        {"period.month.nominative.2", "February"},
        {"period.month.genitive.2", "February"},
        {"period.month.short.2", "Feb"},
        {"period.month.dative.2", "February"},
        {"period.month.nominative.3", "March"},
        {"period.month.genitive.3", "March"},
        {"period.month.short.3", "Mar"},
        {"period.month.dative.3", "March"},
        {"period.month.nominative.4", "April"},
        {"period.month.genitive.4", "April"},
        {"period.month.short.4", "Apr"},
        {"period.month.dative.4", "April"},
        {"period.month.nominative.5", "May"},
        {"period.month.genitive.5", "May"},
        {"period.month.short.5", "May"},
        {"period.month.dative.5", "May"},
        {"period.month.nominative.6", "June"},
        {"period.month.genitive.6", "June"},
        {"period.month.short.6", "Jun"},
        {"period.month.dative.6", "June"},
        {"period.month.nominative.7", "July"},
        {"period.month.genitive.7", "July"},
        {"period.month.short.7", "Jul"},
        {"period.month.dative.7", "July"},
        {"period.month.nominative.8", "August"},
        {"period.month.genitive.8", "August"},
        {"period.month.short.8", "Aug"},
        {"period.month.dative.8", "August"},
        {"period.month.nominative.9", "September"},
        {"period.month.genitive.9", "September"},
        {"period.month.short.9", "Sep"},
        {"period.month.dative.9", "September"},
        {"period.month.nominative.10", "October"},
        {"period.month.genitive.10", "October"},
        {"period.month.short.10", "Oct"},
        {"period.month.dative.10", "October"},
        {"period.month.nominative.11", "November"},
        {"period.month.genitive.11", "November"},
        {"period.month.short.11", "Nov"},
        {"period.month.dative.11", "November"},
        {"period.month.nominative.12", "December"},
        {"period.month.genitive.12", "December"},
        {"period.month.short.12", "Dec"},
        {"period.month.dative.12", "December"},
        {"period.weekday.short.0", "Sun"},
        {"period.weekday.short.1", "Mon"},
        {"period.weekday.short.2", "Tue"},
        {"period.weekday.short.3", "Wed"},
        {"period.weekday.short.4", "Thu"},
        {"period.weekday.short.5", "Fri"},
        {"period.weekday.short.6", "Sat"},
        {"period.date.dayMonth", "{{month}} {{day}}"},
        {"period.date.monthYear", "{{month}} {{year}}"},
        {"period.date.weekdayDayMonth", "{{weekday}}, {{date}}"},
        {"period.range.sameMonth", "{{month}} {{from}}–{{to}}"},
        {"period.range.span", "{{from}} – {{to}}"},
        {"period.days_one", "{{count}} day"},
        {"period.days_other", "{{count}} days"},
        {"period.custom.title", "Custom period"},
        {"period.custom.quick.90d", "Last 90 days"},
        {"period.custom.quick.prev-month", "Last month"},
        {"period.custom.quick.prev-quarter", "Last quarter"},
        {"period.custom.quick.ytd", "Year to date"},
        {"period.custom.from", "From"},
        {"period.custom.to", "to"},
        {"period.custom.summary", "{{range}} · {{days}}"},
        {"period.custom.invalid", "Choose a valid range"},
        {"period.custom.cancel", "Cancel"},
        {"period.custom.apply", "Apply"},
        {"summary.donut.period.all", "All time"},
        {"summary.donut.period.week", "Week {{week}}"},
        {"summary.donut.period.quarter", "Q{{number}}"},
        {"summary.donut.period.30d", "30 days"},
        {"summary.donut.period.7d", "7 days"},
        {"summary.donut.period.today", "Today"},
        {"summary.greeting.night", "Good night"},
        {"summary.greeting.morning", "Good morning"},
        {"summary.greeting.day", "Good afternoon"},
        {"summary.greeting.evening", "Good evening"},
        {"summary.subtitle", "{{monthYear}} · let's sum up"},
        {"summary.newOperation", "New operation"},
        {"summary.hero.title", "Balance"},
        {"summary.otherCurrency", "+ {{amount}}"},
        {"summary.kpi.balance", "Balance"},
        {"summary.kpi.accounts_one", "{{count}} account"},
        {"summary.kpi.accounts_other", "{{count}} accounts"},
        {"summary.kpi.income", "Income in {{month}}"},
        {"summary.kpi.expense", "Spending in {{month}}"},
        {"summary.kpi.free", "Left over"},
        {"summary.kpi.freeHint", "{{pct}}% of income"},
        {"summary.kpi.freeHintNone", "—% of income"},
        {"summary.kpi.change", "{{sign}}{{value}}%{{prev}}"},
        {"summary.kpi.changeNone", "—%{{prev}}"},
        {"summary.kpi.prev", " vs {{label}}"},
        {"summary.flow.title", "Cash flow"},
        {"summary.flow.mode.month", "Month"},
        {"summary.flow.mode.6m", "6 months"},
        {"summary.flow.mode.year", "Year"},
        {"summary.flow.mode.all", "All time"},
        {"summary.flow.income", "Income"},
        {"summary.flow.expense", "Spending"},
        {"summary.flow.net", "Net flow"},
        {"summary.flow.transfers", "Transfers between own accounts"},
        {"summary.flow.transferIn", "In"},
        {"summary.flow.transferOut", "Out"},
        {"summary.flow.transferNet", "Net"},
        {"summary.donut.title", "Spending by category"},
        {"summary.donut.other", "Other"},
        {"summary.donut.uncategorized", "Uncategorised"},
        {"summary.donut.empty", "No spending in this period."},
        {"summary.recent.title", "Recent operations"},
        {"summary.recent.empty", "No transactions yet."},
        {"summary.recent.all", "All operations"},
        {"summary.budgets.title", "Budgets"},
        {"summary.budgets.over", "over by {{amount}}"},
        {"summary.budgets.edge", "near the limit"},
        {"summary.budgets.calm", "on track"},
        {"summary.budgets.empty", "No budgets set up"},
        {"summary.budgets.create", "Create a budget"},
    };
    return c;
}

// Scans the pattern left to right and copies it into the output. At each "{{" it looks for the
// next "}}" and searches `args` linearly for that name; the first argument with that name wins.
// Its value is appended: a string as is, anything else as an integer. For example, "{{day}}
// {{month}}" with day=5 and month="марта" gives "5 марта".
std::string fill(std::string_view pattern, const TextArgs& args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        // `compare` clamps its length to the end of the view, so a lone "{" as the last character
        // simply fails to match instead of reading past the end.
        if (pattern.compare(i, 2, "{{") == 0) {
            std::size_t end = pattern.find("}}", i + 2);
            if (end != std::string_view::npos) {
                // The name is whatever lies between the braces, with no trimming, so "{{ day }}"
                // only matches an argument literally called " day ". "{{}}" only matches an
                // argument with an empty name.
                std::string_view name = pattern.substr(i + 2, end - i - 2);
                bool found = false;
                for (const auto& [argName, value] : args) {
                    if (argName == name) {
                        if (const auto* s = std::get_if<std::string>(&value)) {
                            out += *s;
                        } else {
                            // Any value that is not a string is read as int64. `std::get` throws
                            // `std::bad_variant_access` if the value holds some other alternative.
                            out += std::to_string(std::get<std::int64_t>(value));
                        }
                        found = true;
                        break;
                    }
                }
                // An unknown name leaves its placeholder in the output, braces included. For
                // example, "{{prev}}" stays visible when no `prev` argument is passed.
                if (!found) {
                    out.append(pattern.substr(i, end + 2 - i));
                }
                // Scanning resumes after the closing braces, so an inserted value is never scanned
                // again. A value that itself contains "{{x}}" stays literal.
                i = end + 2;
                continue;
            }
        }
        // Copies ordinary characters. It also copies a "{{" that has no closing "}}", one
        // character at a time.
        out += pattern[i++];
    }
    return out;
}

}  // namespace

// The sign is dropped first, so -3 and 3 fall into the same category. English: only 1 is "one";
// everything else, 0 included, is "other". Russian: a last digit of 1, except when the number ends
// in 11, gives "one" (1, 21, 101). A last digit of 2–4, except 12–14, gives "few" (2, 23, 104).
// Everything else is "many" (0, 5–20, 111, 112). For example, 21 gives "21 счёт" and 12 gives "12
// счетов". The Russian branch never returns "other".
std::string_view pluralCategory(Lang lang, std::int64_t count) {
    std::int64_t n = count < 0 ? -count : count;
    if (lang == Lang::En) {
        return n == 1 ? "one" : "other";
    }
    if (n % 10 == 1 && n % 100 != 11) {
        return "one";
    }
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) {
        return "few";
    }
    return "many";
}

// Lang::En selects the English catalogue; any other language value falls to Russian. Example: key
// "summary.kpi.accounts" with count=3 becomes "summary.kpi.accounts_few" in Russian, giving "3
// счёта", and "summary.kpi.accounts_other" in English, giving "3 accounts".
std::string text(Lang lang, std::string_view key, const TextArgs& args) {
    const Catalogue& catalogue = lang == Lang::En ? english() : russian();
    std::string lookup(key);
    for (const auto& [name, value] : args) {
        // Only a "count" argument that holds an integer changes the key. A count passed as a
        // string is left to `fill` and picks no plural form.
        if (name == "count" && std::holds_alternative<std::int64_t>(value)) {
            std::string form =
                lookup + "_" + std::string(pluralCategory(lang, std::get<std::int64_t>(value)));
            if (catalogue.count(form)) {
                lookup = form;
            } else {
                lookup += "_other";
            }
        }
    }
    auto it = catalogue.find(lookup);
    // On a miss the caller gets back the original key, without the suffix and unfilled, so a
    // missing text shows up on screen as its id.
    if (it == catalogue.end()) {
        return std::string(key);
    }
    // The "count" argument is passed along with the rest, so the {{count}} placeholder in the
    // chosen plural form is replaced by the number.
    return fill(it->second, args);
}

}  // namespace zorvik::insights
