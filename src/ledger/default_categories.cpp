/*
 * Supplies the starting category trees for new books, personal and business, each in Russian and
 * English, and turns a chosen tree into category inserts. defaultCategorySet picks one of the four
 * tables by book kind and language. defaultCategoryStatements walks it parent by parent, creating
 * each top-level category and then its children with the parent's new id. writeDefaultCategories
 * runs that list in one batch call and hands back the created rows.
 */
#include "ledger/default_categories.h"

#include "db/write_context.h"

namespace zorvik::ledger {
namespace {

// The English sets keep the Russian ones' order, kinds, icons and colours; only the
// names differ. The transfer-between-books rules find "Перевод между книгами" by kind
// "system", icon "exchange" and no parent, and the tax register finds "Страховые взносы
// ИП" / "Self-employment insurance" under "Налоги и сборы" / "Taxes & fees" by name.

constexpr DefaultSubcategory kPersonalRu0[] = {
    {"Продукты", "groceries", 0},
    {"Кафе и рестораны", "resto", 1},
    {"Доставка", "delivery_food", 2},
    {"Кофе и снэки", "coffee", 3},
};
// Every English child table mirrors the Russian one above it entry for entry, with the same icon
// and sort order at each position, so either language yields the same tree shape.
constexpr DefaultSubcategory kPersonalEn0[] = {
    {"Groceries", "groceries", 0},
    {"Cafes & restaurants", "resto", 1},
    {"Delivery", "delivery_food", 2},
    {"Coffee & snacks", "coffee", 3},
};
// Table suffixes follow the parent's sortOrder: this one holds the children of Транспорт (1), and
// kPersonalRu8 those of Питомцы (8). Parents without a table, such as 7, 9 and 11, pass {} and get
// no children.
constexpr DefaultSubcategory kPersonalRu1[] = {
    {"Общественный транспорт", "bus", 0},
    {"Такси", "taxi", 1},
    {"Бензин", "fuel", 2},
    {"Парковка", "parking", 3},
    {"ОСАГО / Каско", "insurance_car", 4},
    {"Ремонт авто", "repair_car", 5},
};
// Children of Transport: six entries, sort orders 0 to 5, matching kPersonalRu1 position by
// position.
constexpr DefaultSubcategory kPersonalEn1[] = {
    {"Public transport", "bus", 0},
    {"Taxi", "taxi", 1},
    {"Fuel", "fuel", 2},
    {"Parking", "parking", 3},
    {"Insurance", "insurance_car", 4},
    {"Car repair", "repair_car", 5},
};
// Children of Жильё (2). Icons are keys set per entry, not derived from names: utilities use
// "electricity" and repair "sofa".
constexpr DefaultSubcategory kPersonalRu2[] = {
    {"Аренда / Ипотека", "rent", 0},
    {"ЖКХ", "electricity", 1},
    {"Интернет и связь", "internet", 2},
    {"Ремонт и мебель", "sofa", 3},
};
// Children of Housing, the same four icons in the same order as kPersonalRu2.
constexpr DefaultSubcategory kPersonalEn2[] = {
    {"Rent / Mortgage", "rent", 0},
    {"Utilities", "electricity", 1},
    {"Internet & phone", "internet", 2},
    {"Repair & furniture", "sofa", 3},
};
// Children of Здоровье (3). Sort orders are local to a parent, so each child table starts again at
// 0.
constexpr DefaultSubcategory kPersonalRu3[] = {
    {"Аптека", "pill", 0},
    {"Врачи", "cross", 1},
    {"Стоматология", "dentist", 2},
    {"Спорт и фитнес", "gym", 3},
};
// Children of Health; same icons and order as kPersonalRu3.
constexpr DefaultSubcategory kPersonalEn3[] = {
    {"Pharmacy", "pill", 0},
    {"Doctors", "cross", 1},
    {"Dentistry", "dentist", 2},
    {"Sports & fitness", "gym", 3},
};
// Children of Покупки (4), four entries ordered 0 to 3.
constexpr DefaultSubcategory kPersonalRu4[] = {
    {"Одежда и обувь", "clothing", 0},
    {"Техника и гаджеты", "phone", 1},
    {"Хозтовары", "appliance", 2},
    {"Аксессуары", "accessory", 3},
};
// Children of Shopping, parallel to kPersonalRu4.
constexpr DefaultSubcategory kPersonalEn4[] = {
    {"Clothing & shoes", "clothing", 0},
    {"Tech & gadgets", "phone", 1},
    {"Household", "appliance", 2},
    {"Accessories", "accessory", 3},
};
// Children of Развлечения (5): five entries packed several per line; the layout has no effect on
// order, which comes from the sort values 0 to 4.
constexpr DefaultSubcategory kPersonalRu5[] = {
    {"Кино и театр", "cinema", 0}, {"Подписки", "streaming", 1}, {"Игры", "game", 2},
    {"Хобби", "hobby", 3},         {"Путешествия", "travel", 4},
};
// Children of Entertainment, parallel to kPersonalRu5.
constexpr DefaultSubcategory kPersonalEn5[] = {
    {"Cinema & theatre", "cinema", 0},
    {"Subscriptions", "streaming", 1},
    {"Games", "game", 2},
    {"Hobby", "hobby", 3},
    {"Travel", "travel", 4},
};
// Children of Образование (6). The "book" icon is both the parent's and the Книги child's, so
// icons need not be unique within a tree.
constexpr DefaultSubcategory kPersonalRu6[] = {
    {"Курсы", "course", 0},
    {"Книги", "book", 1},
    {"Языки", "language_course", 2},
};
// Children of Education, parallel to kPersonalRu6.
constexpr DefaultSubcategory kPersonalEn6[] = {
    {"Courses", "course", 0},
    {"Books", "book", 1},
    {"Languages", "language_course", 2},
};
// Children of Питомцы (8), the only two-entry table in the personal set.
constexpr DefaultSubcategory kPersonalRu8[] = {
    {"Корм", "pet_food", 0},
    {"Ветеринар", "vet", 1},
};
// Children of Pets, parallel to kPersonalRu8.
constexpr DefaultSubcategory kPersonalEn8[] = {
    {"Pet food", "pet_food", 0},
    {"Vet", "vet", 1},
};
// Children of Финансы (10), the last personal parent with children; no personal income parent has
// any.
constexpr DefaultSubcategory kPersonalRu10[] = {
    {"Налоги", "tax", 0},
    {"Кредиты", "credit", 1},
    {"Комиссии", "bill", 2},
};
// Children of Finances, parallel to kPersonalRu10.
constexpr DefaultSubcategory kPersonalEn10[] = {
    {"Taxes", "tax", 0},
    {"Loans", "credit", 1},
    {"Fees", "bill", 2},
};
// Twenty-two top-level entries, sort orders 0 to 21 in array order: expense first, then income,
// then one transfer row and two system rows. Подарки and Прочее each appear twice, once as expense
// and once as income, so within a book a name alone does not single out a category; kind and name
// together do.
constexpr DefaultCategory kPersonalRu[] = {
    {"Еда", CategoryKind::Expense, "cup", "amber", 0, kPersonalRu0},
    {"Транспорт", CategoryKind::Expense, "car", "denim", 1, kPersonalRu1},
    {"Жильё", CategoryKind::Expense, "home", "moss", 2, kPersonalRu2},
    {"Здоровье", CategoryKind::Expense, "heart", "wine", 3, kPersonalRu3},
    {"Покупки", CategoryKind::Expense, "bag", "terracotta", 4, kPersonalRu4},
    {"Развлечения", CategoryKind::Expense, "star", "plum", 5, kPersonalRu5},
    {"Образование", CategoryKind::Expense, "book", "sky", 6, kPersonalRu6},
    {"Дети", CategoryKind::Expense, "kid", "sage", 7, {}},
    {"Питомцы", CategoryKind::Expense, "pet", "sage", 8, kPersonalRu8},
    {"Подарки", CategoryKind::Expense, "gift", "mustard", 9, {}},
    {"Финансы", CategoryKind::Expense, "bank", "taupe", 10, kPersonalRu10},
    {"Прочее", CategoryKind::Expense, "tag", "taupe", 11, {}},
    {"Зарплата", CategoryKind::Income, "wallet", "olive", 12, {}},
    {"Премия и бонусы", CategoryKind::Income, "salary_extra", "olive", 13, {}},
    {"Подработка", CategoryKind::Income, "briefcase", "olive", 14, {}},
    {"Инвестиции", CategoryKind::Income, "trend_up", "olive", 15, {}},
    {"Возврат и кешбэк", CategoryKind::Income, "cashback", "olive", 16, {}},
    {"Подарки", CategoryKind::Income, "gift", "olive", 17, {}},
    {"Прочее", CategoryKind::Income, "tag", "olive", 18, {}},
    {"Перевод между счетами", CategoryKind::Transfer, "exchange", "neutral", 19, {}},
    {"Перевод между книгами", CategoryKind::System, "exchange", "neutral", 20, {}},
    {"Без категории", CategoryKind::System, "question", "neutral", 21, {}},
};

// The same 22 rows as kPersonalRu in the same order, with "Gifts" and "Other" likewise repeated
// under expense and income.
constexpr DefaultCategory kPersonalEn[] = {
    {"Food", CategoryKind::Expense, "cup", "amber", 0, kPersonalEn0},
    {"Transport", CategoryKind::Expense, "car", "denim", 1, kPersonalEn1},
    {"Housing", CategoryKind::Expense, "home", "moss", 2, kPersonalEn2},
    {"Health", CategoryKind::Expense, "heart", "wine", 3, kPersonalEn3},
    {"Shopping", CategoryKind::Expense, "bag", "terracotta", 4, kPersonalEn4},
    {"Entertainment", CategoryKind::Expense, "star", "plum", 5, kPersonalEn5},
    {"Education", CategoryKind::Expense, "book", "sky", 6, kPersonalEn6},
    {"Kids", CategoryKind::Expense, "kid", "sage", 7, {}},
    {"Pets", CategoryKind::Expense, "pet", "sage", 8, kPersonalEn8},
    {"Gifts", CategoryKind::Expense, "gift", "mustard", 9, {}},
    {"Finances", CategoryKind::Expense, "bank", "taupe", 10, kPersonalEn10},
    {"Other", CategoryKind::Expense, "tag", "taupe", 11, {}},
    {"Salary", CategoryKind::Income, "wallet", "olive", 12, {}},
    {"Bonus", CategoryKind::Income, "salary_extra", "olive", 13, {}},
    {"Side job", CategoryKind::Income, "briefcase", "olive", 14, {}},
    {"Investments", CategoryKind::Income, "trend_up", "olive", 15, {}},
    {"Refund & cashback", CategoryKind::Income, "cashback", "olive", 16, {}},
    {"Gifts", CategoryKind::Income, "gift", "olive", 17, {}},
    {"Other", CategoryKind::Income, "tag", "olive", 18, {}},
    {"Transfer between accounts", CategoryKind::Transfer, "exchange", "neutral", 19, {}},
    {"Transfer between books", CategoryKind::System, "exchange", "neutral", 20, {}},
    {"Uncategorized", CategoryKind::System, "question", "neutral", 21, {}},
};

// Business child tables use the same suffix rule and reuse personal icon keys such as "groceries"
// and "bag" alongside keys of their own.
constexpr DefaultSubcategory kBusinessRu0[] = {
    {"Товары для перепродажи", "groceries", 0},
    {"Сырьё и материалы", "workshop", 1},
    {"Упаковка", "bag", 2},
};
// Children of Cost of goods, parallel to kBusinessRu0.
constexpr DefaultSubcategory kBusinessEn0[] = {
    {"Goods for resale", "groceries", 0},
    {"Raw materials", "workshop", 1},
    {"Packaging", "bag", 2},
};
// Children of Зарплата и подряд (1); "briefcase" is also the parent's icon and reappears in
// kBusinessRu5 and kBusinessRu12.
constexpr DefaultSubcategory kBusinessRu1[] = {
    {"Зарплата сотрудникам", "salary_paystub", 0},
    {"Подрядчики и фриланс", "briefcase", 1},
    {"Премии и бонусы", "salary_extra", 2},
    {"Соц. взносы", "shield", 3},
};
// Children of Payroll & contractors, parallel to kBusinessRu1.
constexpr DefaultSubcategory kBusinessEn1[] = {
    {"Employee salaries", "salary_paystub", 0},
    {"Contractors & freelancers", "briefcase", 1},
    {"Bonuses", "salary_extra", 2},
    {"Social contributions", "shield", 3},
};
// Children of Аренда и офис (2): five entries laid out two per line, still ordered by their sort
// values 0 to 4.
constexpr DefaultSubcategory kBusinessRu2[] = {
    {"Аренда помещения", "rent", 0},           {"Коммунальные услуги", "electricity", 1},
    {"Связь и интернет", "internet", 2},       {"Хоз. товары и канцелярия", "print_office", 3},
    {"Оборудование и мебель", "appliance", 4},
};
// Children of Rent & office, parallel to kBusinessRu2.
constexpr DefaultSubcategory kBusinessEn2[] = {
    {"Office rent", "rent", 0},
    {"Utilities", "electricity", 1},
    {"Phone & internet", "internet", 2},
    {"Supplies & stationery", "print_office", 3},
    {"Equipment & furniture", "appliance", 4},
};
// Children of Налоги и сборы (3). Like every child, the insurance entry takes the parent's expense
// kind, since child entries carry no kind of their own.
constexpr DefaultSubcategory kBusinessRu3[] = {
    {"Налог по режиму", "tax", 0},
    {"Страховые взносы ИП", "shield", 1},
    {"Пошлины и сборы", "bill", 2},
};
// Children of Taxes & fees, parallel to kBusinessRu3 entry for entry.
constexpr DefaultSubcategory kBusinessEn3[] = {
    {"Income tax", "tax", 0},
    {"Self-employment insurance", "shield", 1},
    {"Government fees", "bill", 2},
};
// Children of Банк и эквайринг (4); "bank" is also the parent's icon.
constexpr DefaultSubcategory kBusinessRu4[] = {
    {"РКО", "bank", 0},
    {"Эквайринг", "card", 1},
    {"Комиссии за переводы", "wire", 2},
    {"Проценты по кредитам", "interest", 3},
};
// Children of Banking & acquiring, parallel to kBusinessRu4.
constexpr DefaultSubcategory kBusinessEn4[] = {
    {"Account fees", "bank", 0},
    {"Acquiring", "card", 1},
    {"Wire fees", "wire", 2},
    {"Loan interest", "interest", 3},
};
// Children of Маркетинг и реклама (5); "streaming" is shared with the personal subscriptions
// entry.
constexpr DefaultSubcategory kBusinessRu5[] = {
    {"Онлайн-реклама", "streaming", 0},
    {"SMM и контент", "photo_paid", 1},
    {"Подрядчики и агентства", "briefcase", 2},
};
// Children of Marketing & ads, parallel to kBusinessRu5.
constexpr DefaultSubcategory kBusinessEn5[] = {
    {"Online ads", "streaming", 0},
    {"SMM & content", "photo_paid", 1},
    {"Agencies", "briefcase", 2},
};
// Children of Логистика и доставка (6); "workshop" is also used by the raw-materials entry of
// kBusinessRu0.
constexpr DefaultSubcategory kBusinessRu6[] = {
    {"Курьеры и доставка", "delivery_food", 0},
    {"Транспортные компании", "cargo", 1},
    {"Склад и хранение", "workshop", 2},
};
// Children of Logistics & shipping, parallel to kBusinessRu6.
constexpr DefaultSubcategory kBusinessEn6[] = {
    {"Couriers & delivery", "delivery_food", 0},
    {"Freight", "cargo", 1},
    {"Warehousing", "workshop", 2},
};
// Children of Командировки (7); the first child repeats the parent's "plane" icon.
constexpr DefaultSubcategory kBusinessRu7[] = {
    {"Перелёты и поезда", "plane", 0},
    {"Такси и трансфер", "taxi", 1},
    {"Проживание", "travel", 2},
    {"Питание в поездках", "resto", 3},
};
// Children of Business travel, parallel to kBusinessRu7.
constexpr DefaultSubcategory kBusinessEn7[] = {
    {"Flights & trains", "plane", 0},
    {"Taxi & transfers", "taxi", 1},
    {"Lodging", "travel", 2},
    {"Meals on trips", "resto", 3},
};
// Children of Подписки и софт (8), two entries; the first repeats the parent's "subscription"
// icon.
constexpr DefaultSubcategory kBusinessRu8[] = {
    {"SaaS-сервисы", "subscription", 0},
    {"Хостинг и домены", "globe", 1},
};
// Children of Subscriptions & software, parallel to kBusinessRu8.
constexpr DefaultSubcategory kBusinessEn8[] = {
    {"SaaS services", "subscription", 0},
    {"Hosting & domains", "globe", 1},
};
// Children of Профессиональные услуги (9); parents 10 and 11 have no table.
constexpr DefaultSubcategory kBusinessRu9[] = {
    {"Бухгалтерия", "accounting", 0},
    {"Юристы", "legal", 1},
    {"Консалтинг", "meeting", 2},
};
// Children of Professional services, parallel to kBusinessRu9.
constexpr DefaultSubcategory kBusinessEn9[] = {
    {"Accounting", "accounting", 0},
    {"Legal", "legal", 1},
    {"Consulting", "meeting", 2},
};
// Children of Выручка (12), the only income parent with children in any of the four sets.
constexpr DefaultSubcategory kBusinessRu12[] = {
    {"Продажа товаров", "cart", 0},
    {"Услуги", "briefcase", 1},
    {"Маркетплейсы", "market", 2},
    {"Подписки", "subscription", 3},
};
// Children of Revenue, parallel to kBusinessRu12.
constexpr DefaultSubcategory kBusinessEn12[] = {
    {"Goods sales", "cart", 0},
    {"Services", "briefcase", 1},
    {"Marketplaces", "market", 2},
    {"Subscriptions", "subscription", 3},
};
// Nineteen top-level entries, sort orders 0 to 18. The transfer row and the two system rows come
// last here too, but at 16 to 18 instead of the personal set's 19 to 21. Their sort order
// therefore differs by book kind, while kind, icon and name stay the same.
constexpr DefaultCategory kBusinessRu[] = {
    {"Закупка и себестоимость", CategoryKind::Expense, "cart", "terracotta", 0, kBusinessRu0},
    {"Зарплата и подряд", CategoryKind::Expense, "briefcase", "denim", 1, kBusinessRu1},
    {"Аренда и офис", CategoryKind::Expense, "home_office", "moss", 2, kBusinessRu2},
    {"Налоги и сборы", CategoryKind::Expense, "tax", "wine", 3, kBusinessRu3},
    {"Банк и эквайринг", CategoryKind::Expense, "bank", "taupe", 4, kBusinessRu4},
    {"Маркетинг и реклама", CategoryKind::Expense, "star", "plum", 5, kBusinessRu5},
    {"Логистика и доставка", CategoryKind::Expense, "truck", "amber", 6, kBusinessRu6},
    {"Командировки", CategoryKind::Expense, "plane", "sky", 7, kBusinessRu7},
    {"Подписки и софт", CategoryKind::Expense, "subscription", "sage", 8, kBusinessRu8},
    {"Профессиональные услуги", CategoryKind::Expense, "legal", "mustard", 9, kBusinessRu9},
    {"Возвраты клиентам", CategoryKind::Expense, "refund", "neutral", 10, {}},
    {"Прочие расходы", CategoryKind::Expense, "tag", "taupe", 11, {}},
    {"Выручка", CategoryKind::Income, "invoice", "olive", 12, kBusinessRu12},
    {"Возврат от поставщика", CategoryKind::Income, "refund", "olive", 13, {}},
    {"Проценты и кешбэк", CategoryKind::Income, "cashback", "olive", 14, {}},
    {"Прочие поступления", CategoryKind::Income, "tag", "olive", 15, {}},
    {"Перевод между счетами", CategoryKind::Transfer, "exchange", "neutral", 16, {}},
    {"Перевод между книгами", CategoryKind::System, "exchange", "neutral", 17, {}},
    {"Без категории", CategoryKind::System, "question", "neutral", 18, {}},
};

// The same 19 rows as kBusinessRu in the same order.
constexpr DefaultCategory kBusinessEn[] = {
    {"Cost of goods", CategoryKind::Expense, "cart", "terracotta", 0, kBusinessEn0},
    {"Payroll & contractors", CategoryKind::Expense, "briefcase", "denim", 1, kBusinessEn1},
    {"Rent & office", CategoryKind::Expense, "home_office", "moss", 2, kBusinessEn2},
    {"Taxes & fees", CategoryKind::Expense, "tax", "wine", 3, kBusinessEn3},
    {"Banking & acquiring", CategoryKind::Expense, "bank", "taupe", 4, kBusinessEn4},
    {"Marketing & ads", CategoryKind::Expense, "star", "plum", 5, kBusinessEn5},
    {"Logistics & shipping", CategoryKind::Expense, "truck", "amber", 6, kBusinessEn6},
    {"Business travel", CategoryKind::Expense, "plane", "sky", 7, kBusinessEn7},
    {"Subscriptions & software", CategoryKind::Expense, "subscription", "sage", 8, kBusinessEn8},
    {"Professional services", CategoryKind::Expense, "legal", "mustard", 9, kBusinessEn9},
    {"Customer refunds", CategoryKind::Expense, "refund", "neutral", 10, {}},
    {"Other expenses", CategoryKind::Expense, "tag", "taupe", 11, {}},
    {"Revenue", CategoryKind::Income, "invoice", "olive", 12, kBusinessEn12},
    {"Supplier refunds", CategoryKind::Income, "refund", "olive", 13, {}},
    {"Interest & cashback", CategoryKind::Income, "cashback", "olive", 14, {}},
    {"Other income", CategoryKind::Income, "tag", "olive", 15, {}},
    {"Transfer between accounts", CategoryKind::Transfer, "exchange", "neutral", 16, {}},
    {"Transfer between books", CategoryKind::System, "exchange", "neutral", 17, {}},
    {"Uncategorized", CategoryKind::System, "question", "neutral", 18, {}},
};
}  // namespace

// Each accessor returns one of the four tables above, unchanged.
DefaultCategorySet personalCategoriesRu() {
    return kPersonalRu;
}
DefaultCategorySet businessCategoriesRu() {
    return kBusinessRu;
}
DefaultCategorySet personalCategoriesEn() {
    return kPersonalEn;
}
DefaultCategorySet businessCategoriesEn() {
    return kBusinessEn;
}

// Any book kind other than "business" gets a personal set, and any language other than "en" gets
// Russian: ("business", "de") yields kBusinessRu and ("family", "en") yields kPersonalEn.
DefaultCategorySet defaultCategorySet(std::string_view bookKind, std::string_view language) {
    const bool business = bookKind == "business";
    if (language == "en") {
        return business ? businessCategoriesEn() : personalCategoriesEn();
    }
    return business ? businessCategoriesRu() : personalCategoriesRu();
}

// Follows the same language rule as defaultCategorySet: only "en" selects the English texts.
DefaultBookTexts defaultBookTexts(std::string_view language) {
    if (language == "en") {
        return {"Personal book", "Business book", "Card"};
    }
    return {"Личная книга", "Бизнес-книга", "Карта"};
}

// Only builds statements; nothing is written here. createCategoryStatements fills `row`, id
// included, while producing its statements, which is how a child gets its parent's id before
// anything is stored. The list keeps each parent directly before its children, and `created`, when
// not null, receives rows in that same order.
db::StatementList defaultCategoryStatements(const db::Db& db, const db::WriteContext& ctx,
                                            const std::string& bookId, DefaultCategorySet set,
                                            std::vector<Category>* created) {
    db::StatementList out;
    // Appends one category's statements to `out`, records the row if asked, and returns the new id
    // so it can serve as a parent.
    auto add = [&](const NewCategory& input) -> std::string {
        Category row;
        for (auto& s : createCategoryStatements(db, ctx, input, &row)) {
            out.push_back(std::move(s));
        }
        std::string id = row.id;
        if (created != nullptr) {
            created->push_back(std::move(row));
        }
        return id;
    };
    for (const DefaultCategory& entry : set) {
        // Top-level rows take the table's colour and have no parent.
        const std::string parentId =
            add({bookId, std::string(entry.name), entry.kind, std::nullopt, std::string(entry.icon),
                 std::string(entry.color), entry.sortOrder});
        for (const DefaultSubcategory& child : entry.children) {
            // A child always takes its parent's kind and gets no colour.
            add({bookId, std::string(child.name), entry.kind, parentId, std::string(child.icon),
                 std::nullopt, child.sortOrder});
        }
    }
    return out;
}

// Passes the whole default set to one db.batch call, then returns the rows collected while the
// statements were built.
std::vector<Category> writeDefaultCategories(const db::Db& db, const db::WriteContext& ctx,
                                             const std::string& bookId, DefaultCategorySet set) {
    std::vector<Category> created;
    db.batch(defaultCategoryStatements(db, ctx, bookId, set, &created));
    return created;
}

}  // namespace zorvik::ledger
