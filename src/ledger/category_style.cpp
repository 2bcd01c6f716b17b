/*
 * Decides which icon and colour a category shows. Fixed tables hold the registry's icon keys in
 * picker groups and the palette ids, and the membership checks and validators answer against them;
 * icon keys are looked up through a hash set built on first use. On read, resolveCategoryStyle
 * takes the icon from the category itself and the colour from its topmost reachable ancestor,
 * falling back to a default when the stored value is missing or outside the tables. The guess
 * functions lower-case and trim a name and return the value of the first stem, in table order,
 * that the name contains.
 */
#include "ledger/category_style.h"

#include <array>
#include <unordered_set>
#include <utility>

#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// The category icon registry: 200 keys in eight picker groups.
constexpr std::string_view kFinanceIcons[] = {
    "wallet",   "card",       "cash",          "piggy",    "bank",    "receipt", "invoice",
    "coin",     "trend_up",   "trend_dn",      "exchange", "goal",    "crypto",  "subscription",
    "tax",      "debt",       "credit",        "interest", "refund",  "atm",     "salary_extra",
    "cashback", "accounting", "chart_finance", "vault",    "pension", "payday",  "bill",
    "wire",     "forex",      "inflation",     "loan"};
constexpr std::string_view kHomeIcons[] = {
    "home",          "bed",          "sofa",     "bulb",       "wrench",   "trash",
    "rent",          "mortgage",     "internet", "water_drop", "gas",      "electricity",
    "security_home", "garden",       "kitchen",  "repair",     "cleaning", "washing_machine",
    "tv_home",       "cooking_home", "decor",    "plants",     "garage",   "door",
    "home_office",   "appliance"};
constexpr std::string_view kTransportIcons[] = {
    "car",        "taxi",     "fuel",         "bus",   "train",        "plane",
    "bike",       "parking",  "metro",        "boat",  "scooter",      "insurance_car",
    "repair_car", "wash",     "tolls",        "truck", "airport",      "ferry",
    "tram",       "roadtrip", "traffic_cone", "cargo", "transit_pass", "compass_travel",
    "motorcycle"};
constexpr std::string_view kFoodIcons[] = {
    "coffee",  "cup",       "bag",       "cart",      "resto",  "pizza",  "apple",
    "bottle",  "groceries", "bar",       "fastfood",  "bakery", "market", "delivery_food",
    "candy",   "beer",      "ice_cream", "breakfast", "salad",  "meat",   "fish_food",
    "cookies", "donut",     "cocktail",  "chicken",   "vegan",  "seafood"};
constexpr std::string_view kHealthIcons[] = {"heart",
                                             "pill",
                                             "cross",
                                             "stetho",
                                             "dumbbell",
                                             "spa",
                                             "dentist",
                                             "psy",
                                             "beauty",
                                             "hair",
                                             "gym",
                                             "supplements",
                                             "insurance_health",
                                             "clinic",
                                             "surgery",
                                             "optical",
                                             "lab",
                                             "first_aid",
                                             "wheelchair",
                                             "medication",
                                             "medical_records",
                                             "medical_kit",
                                             "bath_health"};
constexpr std::string_view kLeisureIcons[] = {
    "film",    "music",       "game",    "ticket", "gift",       "camera",    "cinema",  "concert",
    "theater", "sport_event", "hobby",   "travel", "photo_paid", "streaming", "podcast", "art",
    "dance",   "karaoke",     "bowling", "circus", "lottery",    "casino",    "park"};
constexpr std::string_view kEduIcons[] = {
    "book",           "graduate",        "briefcase",   "laptop",
    "course",         "language_course", "school_kids", "business",
    "certificate",    "online_course",   "workshop",    "library",
    "freelance_work", "print_office",    "meeting",     "salary_paystub",
    "tutor",          "coworking",       "homework"};
constexpr std::string_view kMiscIcons[] = {"pet",          "tag",
                                           "star",         "bolt",
                                           "cloud",        "shield",
                                           "phone",        "globe",
                                           "donate",       "question",
                                           "kid",          "pet_food",
                                           "vet",          "donation",
                                           "party",        "birthday",
                                           "wedding",      "clothing",
                                           "accessory",    "legal",
                                           "volunteering", "sport_equipment",
                                           "umbrella",     "chair_misc",
                                           "dollar"};

// Each group's `keys` is a span over one of the arrays above, so the arrays' static storage keeps
// it valid for the whole program. The order of this array is the order of the groups
// categoryIconGroups returns, and it is also the only source iconKeySet reads, so a key counts as
// valid only if it sits in one of these groups.
constexpr CategoryIconGroup kIconGroups[] = {
    {"finance", "category.icon-group.finance", "Финансы", "Finance", kFinanceIcons},
    {"home", "category.icon-group.home-living", "Дом и быт", "Home & living", kHomeIcons},
    {"transport", "category.icon-group.transport", "Транспорт", "Transport", kTransportIcons},
    {"food", "category.icon-group.food", "Еда", "Food", kFoodIcons},
    {"health", "category.icon-group.health", "Здоровье", "Health", kHealthIcons},
    {"leisure", "category.icon-group.entertainment", "Развлечения", "Entertainment", kLeisureIcons},
    {"edu", "category.icon-group.education-work", "Образование и работа", "Education & work",
     kEduIcons},
    {"misc", "category.icon-group.other", "Прочее", "Other", kMiscIcons},
};

// isPaletteColorId scans this array linearly and paletteColorIds returns it as a span. Adding an
// id here makes it both valid on write and usable on read. The kinds' defaults in
// defaultCategoryColor and the stem colours in kColorStems are plain literals, so they are not
// tied to this array by the compiler.
constexpr std::string_view kPaletteIds[] = {"olive", "moss",    "sage",  "terracotta",
                                            "amber", "mustard", "wine",  "plum",
                                            "sky",   "denim",   "taupe", "neutral"};

// Name stems and their icons. Order matters: the first stem found wins, so a stem that
// contains an earlier one («домашн животн» after «дом») never fires on its own.
constexpr std::pair<std::string_view, std::string_view> kIconStems[] = {
    {"продукт", "groceries"},
    {"кафе", "coffee"},
    {"ресторан", "resto"},
    {"кофе", "coffee"},
    {"доставк", "delivery_food"},
    {"напит", "bottle"},
    {"пиво", "beer"},
    {"алкогол", "bar"},
    {"бар", "bar"},
    {"пекарн", "bakery"},
    {"булочн", "bakery"},
    {"рынок", "market"},
    {"фастфуд", "fastfood"},
    {"конфет", "candy"},
    {"сладк", "candy"},
    {"мороженое", "ice_cream"},
    {"еда", "resto"},
    {"такси", "taxi"},
    {"метро", "metro"},
    {"топлив", "fuel"},
    {"бензин", "fuel"},
    {"автобус", "bus"},
    {"поезд", "train"},
    {"самолёт", "plane"},
    {"авиа", "plane"},
    {"велосип", "bike"},
    {"самокат", "scooter"},
    {"паркинг", "parking"},
    {"парков", "parking"},
    {"автомойк", "wash"},
    {"мойка", "wash"},
    {"осаго", "insurance_car"},
    {"каско", "insurance_car"},
    {"лодк", "boat"},
    {"яхт", "boat"},
    {"автосервис", "repair_car"},
    {"автомоб", "car"},
    {"авто", "car"},
    {"транспорт", "car"},
    {"аренд", "rent"},
    {"ипотек", "mortgage"},
    {"жкх", "electricity"},
    {"электр", "electricity"},
    {"газ", "gas"},
    {"вода", "water_drop"},
    {"интернет", "internet"},
    {"wi-fi", "internet"},
    {"охран", "security_home"},
    {"сигнал", "security_home"},
    {"дача", "garden"},
    {"сад", "garden"},
    {"кухн", "kitchen"},
    {"ремонт", "repair"},
    {"мебель", "sofa"},
    {"освещ", "bulb"},
    {"коммунал", "electricity"},
    {"жил", "home"},
    {"дом", "home"},
    {"аптек", "pill"},
    {"витамин", "supplements"},
    {"бад", "supplements"},
    {"клиник", "cross"},
    {"стомат", "dentist"},
    {"зубн", "dentist"},
    {"психолог", "psy"},
    {"психотер", "psy"},
    {"парикмахер", "hair"},
    {"барбер", "hair"},
    {"маникюр", "beauty"},
    {"педикюр", "beauty"},
    {"косметик", "beauty"},
    {"салон", "beauty"},
    {"фитнес", "gym"},
    {"спортзал", "gym"},
    {"тренир", "gym"},
    {"дмс", "insurance_health"},
    {"анализ", "stetho"},
    {"спорт", "dumbbell"},
    {"уход", "spa"},
    {"здоров", "heart"},
    {"кино", "cinema"},
    {"театр", "theater"},
    {"концерт", "concert"},
    {"музык", "music"},
    {"игр", "game"},
    {"событ", "ticket"},
    {"турнир", "sport_event"},
    {"путешеств", "travel"},
    {"отел", "bed"},
    {"отдых", "travel"},
    {"билет", "ticket"},
    {"экскурс", "camera"},
    {"фото", "photo_paid"},
    {"хобби", "hobby"},
    {"рукодел", "hobby"},
    {"подар", "gift"},
    {"день рожд", "birthday"},
    {"праздник", "party"},
    {"развлеч", "star"},
    {"ребенок", "kid"},
    {"ребёнок", "kid"},
    {"детск", "kid"},
    {"дочк", "kid"},
    {"сын", "kid"},
    {"садик", "school_kids"},
    {"школ", "school_kids"},
    {"ветеринар", "vet"},
    {"питомец", "pet"},
    {"домашн животн", "pet"},
    {"кошк", "pet"},
    {"собак", "pet"},
    {"питом", "pet"},
    {"корм", "pet_food"},
    {"зарплат", "wallet"},
    {"аванс", "wallet"},
    {"премия", "salary_extra"},
    {"бонус", "salary_extra"},
    {"фриланс", "laptop"},
    {"процент", "interest"},
    {"накоплен", "goal"},
    {"инвестиц", "trend_up"},
    {"дивиденд", "coin"},
    {"биткоин", "crypto"},
    {"крипт", "crypto"},
    {"банкомат", "atm"},
    {"налог", "tax"},
    {"ндфл", "tax"},
    {"кешбэк", "cashback"},
    {"кэшбэк", "cashback"},
    {"возврат", "refund"},
    {"кредит", "credit"},
    {"рассрочк", "credit"},
    {"долг", "debt"},
    {"заём", "debt"},
    {"займ", "debt"},
    {"комисси", "coin"},
    {"перевод", "exchange"},
    {"банк", "bank"},
    {"страхов", "shield"},
    {"благотв", "donation"},
    {"пожертв", "donation"},
    {"курс", "course"},
    {"онлайн-курс", "course"},
    {"обучен", "course"},
    {"язык", "language_course"},
    {"english", "language_course"},
    {"книг", "book"},
    {"серти", "certificate"},
    {"подписк", "subscription"},
    {"абонем", "subscription"},
    {"работ", "briefcase"},
    {"ип", "business"},
    {"офис", "business"},
    {"команд", "plane"},
    {"одежд", "tag"},
    {"обув", "tag"},
    {"телефон", "phone"},
    {"связь", "phone"},
    {"бухгалт", "accounting"},
    {"калькул", "accounting"},
    {"депозит", "vault"},
    {"сейф", "vault"},
    {"пенси", "pension"},
    {"счёт за", "bill"},
    {"квитанц", "bill"},
    {"платёж", "bill"},
    {"банковск перевод", "wire"},
    {"swift", "wire"},
    {"форекс", "forex"},
    {"валют", "forex"},
    {"инфляц", "inflation"},
    {"моющ", "cleaning"},
    {"уборк", "cleaning"},
    {"стирк", "washing_machine"},
    {"телевиз", "tv_home"},
    {"готовк", "cooking_home"},
    {"декор", "decor"},
    {"обои", "decor"},
    {"растен", "plants"},
    {"цвет", "plants"},
    {"гараж", "garage"},
    {"дверь", "door"},
    {"домашн офис", "home_office"},
    {"рабоч место", "home_office"},
    {"быт техник", "appliance"},
    {"розетк", "appliance"},
    {"грузов", "truck"},
    {"аэропорт", "airport"},
    {"паром", "ferry"},
    {"кораб", "ferry"},
    {"трамвай", "tram"},
    {"путеводит", "roadtrip"},
    {"карта", "roadtrip"},
    {"груз", "cargo"},
    {"пропуск", "transit_pass"},
    {"проездн", "transit_pass"},
    {"компас", "compass_travel"},
    {"ориентир", "compass_travel"},
    {"мотоцик", "motorcycle"},
    {"завтрак", "breakfast"},
    {"яйц", "breakfast"},
    {"салат", "salad"},
    {"мяс", "meat"},
    {"говядин", "meat"},
    {"рыб", "fish_food"},
    {"печен", "cookies"},
    {"пончик", "donut"},
    {"коктейл", "cocktail"},
    {"курин", "chicken"},
    {"вегетар", "vegan"},
    {"морепрод", "seafood"},
    {"креветк", "seafood"},
    {"больниц", "clinic"},
    {"госпитал", "clinic"},
    {"операц", "surgery"},
    {"хирург", "surgery"},
    {"очк", "optical"},
    {"лаборат", "lab"},
    {"пластырь", "first_aid"},
    {"аптечк", "first_aid"},
    {"инвалидн", "wheelchair"},
    {"таблетк", "medication"},
    {"медкарт", "medical_records"},
    {"медкомис", "medical_kit"},
    {"ванн", "bath_health"},
    {"стрим", "streaming"},
    {"netflix", "streaming"},
    {"ivi", "streaming"},
    {"кинопоиск", "streaming"},
    {"подкаст", "podcast"},
    {"искусств", "art"},
    {"рисован", "art"},
    {"танц", "dance"},
    {"караоке", "karaoke"},
    {"боулинг", "bowling"},
    {"цирк", "circus"},
    {"лотер", "lottery"},
    {"казино", "casino"},
    {"парк", "park"},
    {"воркшоп", "workshop"},
    {"мастер-класс", "workshop"},
    {"библиотек", "library"},
    {"самозанят", "freelance_work"},
    {"принт", "print_office"},
    {"печать", "print_office"},
    {"встреч", "meeting"},
    {"совещан", "meeting"},
    {"расчётк", "salary_paystub"},
    {"зарплатн лист", "salary_paystub"},
    {"репетит", "tutor"},
    {"коворк", "coworking"},
    {"домашн задан", "homework"},
    {"день рожден", "birthday"},
    {"торт", "birthday"},
    {"свадьб", "wedding"},
    {"рубашк", "clothing"},
    {"украшен", "accessory"},
    {"ювел", "accessory"},
    {"юрист", "legal"},
    {"адвокат", "legal"},
    {"штраф", "legal"},
    {"суд", "legal"},
    {"волонт", "volunteering"},
    {"помощ", "volunteering"},
    {"инвентар", "sport_equipment"},
    {"зонт", "umbrella"},
    {"кресло", "chair_misc"},
    {"доллар", "dollar"},
    {"без категори", "question"},
    {"прочее", "tag"}};

// Name stems of expense categories and their colours, in the order they are tried.
constexpr std::pair<std::string_view, std::string_view> kColorStems[] = {
    {"еда", "amber"},        {"продукт", "amber"},    {"кафе", "amber"},      {"ресторан", "amber"},
    {"доставк", "amber"},    {"напит", "amber"},      {"транспорт", "denim"}, {"авто", "denim"},
    {"такси", "denim"},      {"топлив", "denim"},     {"автобус", "denim"},   {"метро", "denim"},
    {"поезд", "denim"},      {"авиа", "denim"},       {"самолёт", "denim"},   {"велосип", "denim"},
    {"паркинг", "denim"},    {"парков", "denim"},     {"жил", "moss"},        {"дом", "moss"},
    {"аренд", "moss"},       {"ипотек", "moss"},      {"коммунал", "moss"},   {"ремонт", "moss"},
    {"мебель", "moss"},      {"здоров", "wine"},      {"аптек", "wine"},      {"клиник", "wine"},
    {"анализ", "wine"},      {"спорт", "wine"},       {"уход", "wine"},       {"развлеч", "plum"},
    {"кино", "plum"},        {"музык", "plum"},       {"игр", "plum"},        {"событ", "plum"},
    {"подар", "plum"},       {"хобби", "plum"},       {"накоплен", "olive"},  {"инвестиц", "olive"},
    {"кредит", "olive"},     {"финанс", "olive"},     {"комисси", "olive"},   {"курс", "sky"},
    {"книг", "sky"},         {"подписк", "sky"},      {"образован", "sky"},   {"обучен", "sky"},
    {"работ", "taupe"},      {"офис", "taupe"},       {"налог", "taupe"},     {"команд", "taupe"},
    {"одежд", "mustard"},    {"косметик", "mustard"}, {"питом", "mustard"},   {"связь", "mustard"},
    {"интернет", "mustard"}, {"стиль", "mustard"},    {"отел", "sage"},       {"билет", "sage"},
    {"экскурс", "sage"},     {"путешеств", "sage"}};
// Built once, on the first call; a function-local static is initialised exactly once even when
// several threads call concurrently. The set stores views into the constexpr key arrays, which
// never go away, so no key is copied. A key listed in two groups is stored once.
const std::unordered_set<std::string_view>& iconKeySet() {
    static const std::unordered_set<std::string_view> keys = [] {
        std::unordered_set<std::string_view> out;
        for (const auto& group : kIconGroups) {
            out.insert(group.keys.begin(), group.keys.end());
        }
        return out;
    }();
    return keys;
}

// Transfer and system always get "neutral", whatever is stored. Otherwise a stored palette id
// wins, and anything else falls back to the kind's default. For example, an expense with colour
// "sky" gives "sky", an expense with "purple" gives "terracotta", and a transfer with "sky" gives
// "neutral". The returned view may point into `category.color`, so callers copy it into a
// std::string before the category can change or go away.
std::string_view resolvedColor(const Category& category) {
    if (category.kind == CategoryKind::System || category.kind == CategoryKind::Transfer) {
        return "neutral";
    }
    if (category.color && isPaletteColorId(*category.color)) {
        return *category.color;
    }
    return defaultCategoryColor(category.kind);
}

// A missing icon and an icon key outside the registry both give "tag". Unlike the colour, the icon
// never depends on the kind or on a parent.
std::string resolvedIcon(const Category& category) {
    if (category.icon && isCategoryIconKey(*category.icon)) {
        return *category.icon;
    }
    return std::string(kDefaultCategoryIcon);
}

// Trims first, then lowers the case. Both stem tables are written in lower case, so they are
// compared against this lowered form.
std::string loweredTrimmed(std::string_view name) {
    return lowerCaseText(trimText(name));
}

}  // namespace

// The span views the static array, so it never dangles and needs no copy.
std::span<const CategoryIconGroup> categoryIconGroups() {
    return kIconGroups;
}

std::span<const std::string_view> paletteColorIds() {
    return kPaletteIds;
}

// An average constant-time hash lookup, not a scan of every group.
bool isCategoryIconKey(std::string_view key) {
    return iconKeySet().contains(key);
}

bool isPaletteColorId(std::string_view id) {
    for (auto known : kPaletteIds) {
        if (known == id) {
            return true;
        }
    }
    return false;
}

// Only throws; a valid key passes silently. The message quotes the rejected key back to the user.
void validateIconKey(std::string_view key) {
    if (!isCategoryIconKey(key)) {
        throw InvalidIconKeyError("Неизвестная иконка \"" + std::string(key) +
                                  "\". Используйте ключи из ICON_PATHS (см. icons-registry).");
    }
}

void validateColorId(std::string_view id) {
    if (!isPaletteColorId(id)) {
        throw InvalidColorIdError("Неизвестный цвет \"" + std::string(id) +
                                  "\". Используйте id из COLOR_PAIRS (см. palette-registry).");
    }
}

// The switch covers all four kinds. The return after it is reached only by a value outside the
// enumerators, such as one produced by a cast.
std::string_view defaultCategoryColor(CategoryKind kind) {
    switch (kind) {
        case CategoryKind::Income:
            return "olive";
        case CategoryKind::Expense:
            return "terracotta";
        case CategoryKind::Transfer:
        case CategoryKind::System:
            return "neutral";
    }
    return "neutral";
}

// With a parent, the colour is resolvedColor of that parent alone: its own colour and kind count,
// its ancestors do not. An expense child of an income parent stored as "sky" shows "sky", whatever
// the child's own colour. The icon always stays the child's own.
CategoryStyle resolveCategoryStyle(const Category& category, const Category* parent) {
    return {resolvedIcon(category),
            std::string(parent != nullptr ? resolvedColor(*parent) : resolvedColor(category))};
}

CategoryStyle resolveCategoryStyle(const Category& category,
                                   const std::vector<Category>& categories) {
    // Walk up to the topmost ancestor present in the list; a cycle (which only damaged
    // data could hold) stops the walk where it would repeat.
    const Category* top = &category;
    // Holds views of ids that belong to `category` and to elements of `categories`. Both outlive
    // the call, so the views stay valid while the walk runs.
    std::unordered_set<std::string_view> seen{category.id};
    while (top->parentId) {
        const Category* parent = nullptr;
        for (const auto& c : categories) {
            // A parent counts only when it belongs to the same book as the current node. An id
            // match in another book ends the walk, just as a missing parent does.
            if (c.id == *top->parentId && c.bookId == top->bookId) {
                parent = &c;
                break;
            }
        }
        // insert reports `second == false` for an id already met, which is how a cycle stops the
        // walk. Example: A has parent B and B has parent A. The set starts as {A}; B is inserted
        // and becomes top; B's parent A is already in the set, so the walk breaks with top = B and
        // the colour comes from B.
        if (parent == nullptr || !seen.insert(parent->id).second) {
            break;
        }
        // Each level scans the whole list, so a chain of depth d over n categories costs about d ×
        // n comparisons.
        top = parent;
    }
    // The icon is always the category's own, while the colour is the topmost ancestor's. When no
    // parent is found, top is the category itself, so its own colour rules.
    return {resolvedIcon(category), std::string(resolvedColor(*top))};
}

// A plain substring search over kIconStems, stopping at the first hit, so the table order decides
// ties. "Кафе и рестораны" becomes "кафе и рестораны"; "продукт" is absent, "кафе" is found, and
// the result is "coffee" even though "ресторан" also occurs. A stem also matches inside a longer
// word, not only as a whole word.
std::string guessIconKeyByName(std::string_view name) {
    const std::string lowered = loweredTrimmed(name);
    for (const auto& [stem, icon] : kIconStems) {
        if (lowered.find(stem) != std::string::npos) {
            return std::string(icon);
        }
    }
    // An empty or whitespace-only name matches no stem and gets "tag", the same key resolvedIcon
    // falls back to.
    return std::string(kDefaultCategoryIcon);
}

// Income returns "olive" without looking at the name, and only expense reaches the stem table. So
// guessColorIdByCategory(Income, "Такси") is "olive", while the same name as an expense finds
// "такси" and gives "denim".
std::string guessColorIdByCategory(CategoryKind kind, std::string_view name) {
    if (kind == CategoryKind::System || kind == CategoryKind::Transfer) {
        return "neutral";
    }
    if (kind == CategoryKind::Income) {
        return "olive";
    }
    const std::string lowered = loweredTrimmed(name);
    for (const auto& [stem, color] : kColorStems) {
        if (lowered.find(stem) != std::string::npos) {
            return std::string(color);
        }
    }
    // The expense default, equal to defaultCategoryColor(Expense), is used when no colour stem
    // occurs in the name.
    return "terracotta";
}

}  // namespace zorvik::ledger
