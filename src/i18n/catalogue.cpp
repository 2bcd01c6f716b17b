/*
 * Turns the JSON catalogue files compiled into the program into flat key-to-text maps and answers
 * translation lookups over them. loadLanguage merges a language's core files with each registered
 * area's files, and throws CatalogueFormatError when a key is defined twice, whether within one
 * file, across files of one area, or across areas. The registry holds one loader per area and
 * language, and each call to a loader parses its files again. Translator picks a plural form from
 * the "count" argument, falls back to Russian, and fills {{name}} placeholders. processTranslator
 * builds the single shared instance on first use.
 */
#include "i18n/catalogue.h"
#include "i18n/count_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

namespace zorvik::i18n {

namespace {

// The ten registered areas, in the order loadLanguage merges them; core is loaded separately and
// is not among them.
constexpr std::array<std::string_view, 10> kAreas = {
    "summary",  "operations", "transaction", "counterparty", "budgets",
    "cashback", "analytics",  "sync",        "settings",     "onboarding"};

// Lets the registry store an empty loader when an area has no file in a language, which loadArea
// then reports as an empty catalogue.
bool hasEmbeddedFile(std::string_view language, std::string_view area) {
    for (const auto& file : embeddedCatalogueFiles()) {
        if (file.language == language && file.area == area) {
            return true;
        }
    }
    return false;
}

// Every embedded file of (language, area), merged; a key defined twice is a mistake in
// the files that must not be resolved by whichever happens to be read last.
Catalogue loadEmbedded(std::string_view language, std::string_view area) {
    Catalogue merged;
    // Several files can share one language and area (the core topics, for instance), so every
    // match is read; the error names the file where the second definition appeared.
    for (const auto& file : embeddedCatalogueFiles()) {
        if (file.language != language || file.area != area) {
            continue;
        }
        for (auto& [key, text] : parseCatalogue(file.text, file.path)) {
            if (merged.contains(key)) {
                throw CatalogueFormatError("Catalogue key " + key + " is defined twice (" +
                                           std::string(file.path) + ")");
            }
            merged.emplace(key, std::move(text));
        }
    }
    return merged;
}

AreaLoader embeddedLoader(std::string_view language, std::string_view area) {
    if (!hasEmbeddedFile(language, area)) {
        return {};
    }
    // Both views point at string literals (the "ru"/"en" arguments and kAreas entries), so the
    // captured views outlive the registry; each call parses the files again.
    return [language, area] { return loadEmbedded(language, area); };
}

// The error names the area being merged, not a file. Target is left partly filled when a clash
// throws.
void mergeInto(Catalogue& target, Catalogue&& source, std::string_view origin) {
    for (auto& [key, text] : source) {
        if (target.contains(key)) {
            throw CatalogueFormatError("Catalogue key " + key + " is defined twice (" +
                                       std::string(origin) + ")");
        }
        target.emplace(key, std::move(text));
    }
}

}  // namespace

// The checks run in a fixed order: invalid JSON, then a non-object top level, then a duplicate
// key, then a non-text value. Example: {"a":"x","a":"y"} is reported as "defines a twice", even
// though the parser would otherwise keep only one value.
Catalogue parseCatalogue(std::string_view json, std::string_view origin) {
    const std::string where(origin);
    // The callback sees every key as written, before the parser folds duplicates.
    std::set<std::string> seen;
    std::string duplicate;
    // Depth 1 is the top-level object, so only its keys are tracked; nested objects are refused
    // later anyway because their value is not a text. Only the first repeated key is kept, and
    // returning true keeps every value.
    auto noteKeys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
            !seen.insert(value.get<std::string>()).second && duplicate.empty()) {
            duplicate = value.get<std::string>();
        }
        return true;
    };
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(json.begin(), json.end(), noteKeys);
    } catch (const nlohmann::json::exception& e) {
        throw CatalogueFormatError("Catalogue " + where + " is not valid JSON: " + e.what());
    }
    if (!parsed.is_object()) {
        throw CatalogueFormatError("Catalogue " + where + " must be a JSON object");
    }
    if (!duplicate.empty()) {
        throw CatalogueFormatError("Catalogue " + where + " defines " + duplicate + " twice");
    }
    Catalogue catalogue;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (!it.value().is_string()) {
            throw CatalogueFormatError("Catalogue " + where + ": the value of " + it.key() +
                                       " must be a text");
        }
        catalogue.emplace(it.key(), it.value().get<std::string>());
    }
    return catalogue;
}

const std::vector<AreaRegistration>& namespacesRegistry() {
    // Built once, on first call, under the language's guarantee for static initialisation; every
    // area gets both a Russian and an English loader, either of which may be empty.
    static const std::vector<AreaRegistration> registry = [] {
        std::vector<AreaRegistration> areas;
        for (std::string_view area : kAreas) {
            areas.push_back({area, embeddedLoader("ru", area), embeddedLoader("en", area)});
        }
        return areas;
    }();
    return registry;
}

Catalogue loadArea(Language language, std::string_view area) {
    // Linear search by name. An empty loader yields an empty catalogue, so the Russian fallback in
    // translate covers the gap.
    for (const auto& registration : namespacesRegistry()) {
        if (registration.area == area) {
            const AreaLoader& loader = language == Language::Ru ? registration.ru : registration.en;
            return loader ? loader() : Catalogue{};
        }
    }
    throw UnknownNamespaceError("Unknown i18n namespace: " + std::string(area) +
                                ". Register it in NAMESPACES_REGISTRY.");
}

Language ensureLanguage(std::string_view code) {
    if (auto language = parseLanguage(code)) {
        return *language;
    }
    throw UnknownLocaleError("Unknown locale: " + std::string(code) +
                             ". Register it in LOCALES_REGISTRY.");
}

Catalogue loadLanguage(Language language) {
    const std::string_view code = languageCode(language);
    // Core goes through loadEmbedded, so duplicates within the core files are caught there;
    // duplicates between core and an area, or between two areas, are caught by mergeInto.
    Catalogue merged = loadEmbedded(code, "core");
    for (const auto& registration : namespacesRegistry()) {
        mergeInto(merged, loadArea(language, registration.area), registration.area);
    }
    return merged;
}

Translator::Translator(Catalogue ru, Catalogue en) : ru_(std::move(ru)), en_(std::move(en)) {}

const Catalogue& Translator::catalogue(Language lang) const {
    return lang == Language::Ru ? ru_ : en_;
}

bool Translator::has(Language lang, std::string_view key) const {
    return catalogue(lang).contains(key);
}

const std::string* Translator::find(Language lang, std::string_view key) const {
    const Catalogue& map = catalogue(lang);
    auto it = map.find(key);
    // The pointer aims into the Translator's own map and stays valid as long as the Translator
    // does.
    return it == map.end() ? nullptr : &it->second;
}

namespace {

// Only the first argument named "count" is looked at. Integers and doubles are used directly; a
// text must parse completely, so "12" gives 12 but "12 шт" gives nothing and no plural key is
// tried.
std::optional<double> countOf(const Args& args) {
    for (const auto& arg : args) {
        if (arg.name != "count") {
            continue;
        }
        if (const auto* i = std::get_if<std::int64_t>(&arg.value)) {
            return static_cast<double>(*i);
        }
        if (const auto* d = std::get_if<double>(&arg.value)) {
            return *d;
        }
        const auto& text = std::get<std::string>(arg.value);
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size()) {
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Example: lang En, key "ops", count 21. The lookup tries "ops_other", then "ops", then Russian
// "ops_one" (21 ends in 1 but not 11), then Russian "ops". Interpolation always uses the requested
// language, so a Russian text that serves as fallback still gets English decimal points.
std::string Translator::translate(Language lang, std::string_view key, const Args& args) const {
    const std::optional<double> count = countOf(args);
    // English first when asked for, Russian always last: the chain of the Part's fallback.
    std::vector<Language> chain{lang};
    if (lang != Language::Ru) {
        chain.push_back(Language::Ru);
    }
    for (Language language : chain) {
        if (count) {
            std::string plural(key);
            plural += '_';
            plural += pluralCategory(language, *count);
            if (const std::string* text = find(language, plural)) {
                return interpolate(*text, args, lang);
            }
        }
        if (const std::string* text = find(language, key)) {
            return interpolate(*text, args, lang);
        }
    }
    return std::string(key);
}

const Translator& processTranslator() {
    // If loading throws, the static stays uninitialised and the next call tries to load again; t
    // and hasKey catch that exception.
    static const Translator translator(loadLanguage(Language::Ru), loadLanguage(Language::En));
    return translator;
}

namespace {

// Arguments that count things a person reads ("120 000 операций", "Показано 20 из
// 6 306"); other integers (years, week numbers, per cents) are never grouped.
bool isCountName(std::string_view name) {
    return name == "count" || name == "shown" || name == "total" || name == "n" || name == "m" ||
           name == "operations" || name == "more";
}

// Integers are grouped only under a count name. Doubles are never grouped and take to_chars's
// shortest form; Russian turns 2.5 into "2,5". A failed conversion yields an empty string.
std::string formatValue(std::string_view name, const ArgValue& value, Language lang) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return isCountName(name) ? formatCount(*i) : std::to_string(*i);
    }
    const double d = std::get<double>(value);
    if (!std::isfinite(d)) {
        return std::isnan(d) ? "NaN" : (d > 0 ? "∞" : "-∞");
    }
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // Russian writes the decimal comma.
    if (lang == Language::Ru) {
        for (char& c : out) {
            if (c == '.') {
                c = ',';
            }
        }
    }
    return out;
}

// Only plain spaces are trimmed, so "{{ count }}" matches "count" but a tab inside the braces does
// not.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

std::string formatCount(std::int64_t n) {
    std::string digits = std::to_string(n);
    const std::size_t first = n < 0 ? 1 : 0;
    // Spaces are inserted from the right, so earlier inserts never shift the positions still to
    // come. Example: "-1234567" (size 8, first 1) becomes "-1234 567" at position 5, then "-1 234
    // 567" at position 2.
    for (std::size_t at = digits.size(); at > first + 3; at -= 3) {
        digits.insert(at - 3, " ");
    }
    return digits;
}

// Example: "Показано {{ shown }} из {{total}}" with shown=20 and total=6306 gives "Показано 20 из
// 6 306". An unclosed "{{" ends the scan and the rest is copied as written. Inserted values are
// never scanned again, and with repeated names the first matching argument wins.
std::string interpolate(std::string_view text, const Args& args, Language lang) {
    if (args.empty() || text.find("{{") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("{{", pos);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find("}}", open + 2);
        if (close == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, open - pos));
        const std::string_view name = trimSpaces(text.substr(open + 2, close - open - 2));
        const Arg* match = nullptr;
        for (const auto& arg : args) {
            if (arg.name == name) {
                match = &arg;
                break;
            }
        }
        if (match) {
            out += formatValue(name, match->value, lang);
        } else {
            out.append(text.substr(open, close + 2 - open));
        }
        pos = close + 2;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace zorvik::i18n
