/*
 * Tests the built-in category sets for new books: their sizes, how a set is chosen from book kind
 * and language, that each English set matches its Russian twin in everything but names, and that
 * every icon and colour is a registry key. It also tests writing a set into a book. The WrittenSet
 * fixture creates one book in a TestDb and reads its category rows back in insertion order, each
 * joined to its parent's name. writeDefaultCategories writes the set straight away.
 * defaultCategoryStatements only builds the statements and fills the created list, so the caller
 * can run them inside its own batch.
 */
#include "ledger/default_categories.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/category_style.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// Counts of top-level entries and of their direct children in one set.
struct SetSize {
    std::size_t top = 0;
    std::size_t sub = 0;
};

// Counts children one level deep only, from each top entry's children list.
SetSize sizeOf(DefaultCategorySet set) {
    SetSize s;
    for (const auto& entry : set) {
        ++s.top;
        s.sub += entry.children.size();
    }
    return s;
}

// The two languages of each kind have equal counts, and both kinds total 57 categories: 22 + 35
// personal, 19 + 38 business.
TEST(DefaultCategorySets, SizesOfTheFourSets) {
    struct Case {
        DefaultCategorySet set;
        std::size_t top;
        std::size_t sub;
    };
    const std::vector<Case> cases{
        {personalCategoriesRu(), 22, 35},
        {personalCategoriesEn(), 22, 35},
        {businessCategoriesRu(), 19, 38},
        {businessCategoriesEn(), 19, 38},
    };
    for (const auto& c : cases) {
        auto size = sizeOf(c.set);
        EXPECT_EQ(size.top, c.top);
        EXPECT_EQ(size.sub, c.sub);
    }
}

// Only lowercase "business" selects the business set, and only lowercase "en" selects English. Any
// other kind, including "family" or empty, gives the personal set; any other language, including
// "EN", "de" or empty, gives Russian.
TEST(DefaultCategorySets, ChosenByBookKindAndLanguage) {
    struct Case {
        std::string kind;
        std::string language;
        DefaultCategorySet expected;
    };
    const std::vector<Case> cases{
        {"personal", "ru", personalCategoriesRu()}, {"business", "ru", businessCategoriesRu()},
        {"personal", "en", personalCategoriesEn()}, {"business", "en", businessCategoriesEn()},
        {"family", "ru", personalCategoriesRu()},   {"", "en", personalCategoriesEn()},
        {"business", "de", businessCategoriesRu()}, {"business", "", businessCategoriesRu()},
        {"business", "EN", businessCategoriesRu()},
    };
    for (const auto& c : cases) {
        // Compares data() pointers, so defaultCategorySet must hand back the same storage the
        // named set functions return, not an equal copy.
        EXPECT_EQ(defaultCategorySet(c.kind, c.language).data(), c.expected.data())
            << c.kind << "/" << c.language;
    }
    EXPECT_EQ(defaultBookTexts("ru").personalBookName, "Личная книга");
    EXPECT_EQ(defaultBookTexts("ru").businessBookName, "Бизнес-книга");
    EXPECT_EQ(defaultBookTexts("ru").defaultAccountName, "Карта");
    EXPECT_EQ(defaultBookTexts("en").personalBookName, "Personal book");
    EXPECT_EQ(defaultBookTexts("en").businessBookName, "Business book");
    // Book texts fall back to Russian for an unrecognised language.
    EXPECT_EQ(defaultBookTexts("fr").defaultAccountName, "Карта");
}

// The English sets differ from the Russian ones in names only.
TEST(DefaultCategorySets, EnglishMirrorsRussianButForNames) {
    // Each pair is Russian first and English second, for the same kind.
    const std::pair<DefaultCategorySet, DefaultCategorySet> pairs[] = {
        {personalCategoriesRu(), personalCategoriesEn()},
        {businessCategoriesRu(), businessCategoriesEn()},
    };
    for (const auto& [ru, en] : pairs) {
        ASSERT_EQ(ru.size(), en.size());
        for (std::size_t i = 0; i < ru.size(); ++i) {
            EXPECT_EQ(ru[i].kind, en[i].kind) << ru[i].name;
            EXPECT_EQ(ru[i].icon, en[i].icon) << ru[i].name;
            EXPECT_EQ(ru[i].color, en[i].color) << ru[i].name;
            EXPECT_EQ(ru[i].sortOrder, en[i].sortOrder) << ru[i].name;
            // A top-level sortOrder equals the entry's index, so list position is display
            // position.
            EXPECT_EQ(static_cast<std::size_t>(ru[i].sortOrder), i);
            // Every top-level name is translated; none is left identical.
            EXPECT_NE(ru[i].name, en[i].name);
            ASSERT_EQ(ru[i].children.size(), en[i].children.size()) << ru[i].name;
            for (std::size_t k = 0; k < ru[i].children.size(); ++k) {
                // For children only icon and sort order are compared; their names and colours are
                // not.
                EXPECT_EQ(ru[i].children[k].icon, en[i].children[k].icon);
                EXPECT_EQ(ru[i].children[k].sortOrder, en[i].children[k].sortOrder);
            }
        }
    }
}

// Icons are checked at both levels, colours only on top-level entries.
TEST(DefaultCategorySets, EveryIconAndColourIsARegistryKey) {
    for (auto set : {personalCategoriesRu(), businessCategoriesRu(), personalCategoriesEn(),
                     businessCategoriesEn()}) {
        for (const auto& entry : set) {
            EXPECT_TRUE(isCategoryIconKey(entry.icon)) << entry.name;
            EXPECT_TRUE(isPaletteColorId(entry.color)) << entry.name;
            for (const auto& child : entry.children) {
                EXPECT_TRUE(isCategoryIconKey(child.icon)) << child.name;
            }
        }
    }
}

// One book per test, with a write context at the shared test time.
struct WrittenSet : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook();
    db::WriteContext ctx{"device-a", std::nullopt, db::test::kT0, "0000018bcfe56800:0000:devicea1"};

    struct Row {
        std::string name;
        std::string kind;
        std::optional<std::string> icon;
        std::optional<std::string> color;
        std::optional<std::string> parentName;
        std::int64_t sortOrder;
    };

    // The self-join on book_id and parent_id gives each row its parent's name, or null for a
    // top-level row. ORDER BY rowid returns insertion order, which the parent-before-children
    // checks rely on.
    std::vector<Row> rows() {
        std::vector<Row> out;
        auto rs = t.db.all(
            "SELECT c.name, c.kind, c.icon, c.color, p.name AS parent_name, c.sort_order "
            "FROM category c "
            "LEFT JOIN category p ON p.book_id = c.book_id AND p.id = c.parent_id "
            "WHERE c.book_id = ? ORDER BY c.rowid",
            {bookId});
        for (const auto& r : rs.rows) {
            out.push_back({host::asText(r[0]), host::asText(r[1]), host::asOptText(r[2]),
                           host::asOptText(r[3]), host::asOptText(r[4]), host::asInt(r[5])});
        }
        return out;
    }
};

// Writes the Russian personal set: 57 rows made of 22 top-level entries and 35 children.
TEST_F(WrittenSet, RussianPersonalBookGets57CategoriesWithTheirEvents) {
    auto created = writeDefaultCategories(t.db, ctx, bookId, defaultCategorySet("personal", "ru"));
    ASSERT_EQ(created.size(), 57u);
    auto all = rows();
    ASSERT_EQ(all.size(), 57u);
    std::size_t top = 0;
    for (const auto& r : all) {
        top += r.parentName ? 0 : 1;
    }
    EXPECT_EQ(top, 22u);

    // Parents precede their children, which follow them directly.
    EXPECT_EQ(all[0].name, "Еда");
    EXPECT_EQ(all[1].name, "Продукты");
    EXPECT_EQ(all[1].parentName, "Еда");
    EXPECT_EQ(all[1].kind, "expense");
    EXPECT_EQ(all[1].icon, "groceries");
    // Children store no colour of their own. The amber checked below for Продукты is resolved from
    // its parent, which resolveCategoryStyle finds in the created list passed to it.
    EXPECT_EQ(all[1].color, std::nullopt);
    EXPECT_EQ(all[5].name, "Транспорт");
    EXPECT_EQ(all[5].color, "denim");
    // Продукты shows the amber of Еда.
    EXPECT_EQ(resolveCategoryStyle(created[1], created).color, "amber");

    // Every written category has exactly one insert event.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event WHERE book_id = ? AND table_name = "
                          "'category' AND op = 'insert'",
                          {bookId}),
              57);
    // Among 57 events, a spread of 56 between the smallest and largest seq means the sequence
    // numbers are consecutive, provided they are distinct.
    EXPECT_EQ(t.scalarInt("SELECT max(seq) - min(seq) FROM sync_event WHERE book_id = ?", {bookId}),
              56);
    // The system categories the transfer-between-books rules look for.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM category WHERE book_id = ? AND kind = 'system' "
                          "AND icon = 'exchange' AND parent_id IS NULL AND name = 'Перевод между "
                          "книгами' AND color = 'neutral'",
                          {bookId}),
              1);
    // Both system categories are top-level rows in every set checked here, looked up by kind, icon
    // and name.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM category WHERE book_id = ? AND kind = 'system' "
                          "AND icon = 'question' AND name = 'Без категории'",
                          {bookId}),
              1);
}

// The English business set keeps the icons, colours and kinds of the Russian one; only names
// change.
TEST_F(WrittenSet, BusinessBookInEnglishKeepsTheRussianLook) {
    writeDefaultCategories(t.db, ctx, bookId, defaultCategorySet("business", "en"));
    auto all = rows();
    ASSERT_EQ(all.size(), 57u);
    std::map<std::string, Row> byName;
    std::size_t top = 0;
    for (const auto& r : all) {
        top += r.parentName ? 0 : 1;
        byName.emplace(r.name, r);
    }
    // 19 top-level rows, so the other 38 are children.
    EXPECT_EQ(top, 19u);
    EXPECT_EQ(all[0].name, "Cost of goods");
    EXPECT_EQ(all[0].icon, "cart");
    EXPECT_EQ(all[0].color, "terracotta");
    EXPECT_EQ(byName.at("Payroll & contractors").icon, "briefcase");
    EXPECT_EQ(byName.at("Payroll & contractors").color, "denim");
    EXPECT_EQ(byName.at("Self-employment insurance").parentName, "Taxes & fees");
    EXPECT_EQ(byName.at("Self-employment insurance").icon, "shield");
    EXPECT_EQ(byName.at("Revenue").kind, "income");
    EXPECT_EQ(byName.at("Marketplaces").kind, "income");
    EXPECT_EQ(byName.at("Transfer between books").kind, "system");
    // Refunds are a top-level entry in neutral colour.
    EXPECT_EQ(byName.at("Customer refunds").color, "neutral");
}

// Child-to-parent placement is checked by the name of each.
TEST_F(WrittenSet, RussianBusinessSetHasTheTaxRegisterCategory) {
    writeDefaultCategories(t.db, ctx, bookId, defaultCategorySet("business", "ru"));
    EXPECT_EQ(
        t.scalarInt("SELECT count(*) FROM category c JOIN category p ON p.book_id = c.book_id AND "
                    "p.id = c.parent_id WHERE c.book_id = ? AND c.name = 'Страховые взносы ИП' AND "
                    "p.name = 'Налоги и сборы'",
                    {bookId}),
        1);
    // No child row in the Russian business set carries a colour.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM category WHERE book_id = ? AND parent_id IS NOT "
                          "NULL AND color IS NOT NULL",
                          {bookId}),
              0);
}

// Builds the statements without running them, then runs them in one batch, first with a failing
// statement appended and then without it.
TEST_F(WrittenSet, StatementsJoinTheCallersBatch) {
    std::vector<Category> created;
    auto statements = defaultCategoryStatements(t.db, ctx, bookId,
                                                defaultCategorySet("personal", "en"), &created);
    EXPECT_EQ(created.size(), 57u);
    // defaultCategoryStatements fills created but executes nothing.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM category"), 0);  // nothing written yet
    // A failing statement at the end of the caller's batch takes the set with it.
    statements.push_back({"INSERT INTO category (id) VALUES (NULL)", {}});
    // The batch is all-or-nothing: the NULL id insert fails, and neither categories nor sync
    // events survive.
    EXPECT_ANY_THROW(t.db.batch(statements));
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM category"), 0);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), 0);
    // With the bad statement removed, the same list succeeds, so the built statements can be run
    // again after a failed batch.
    statements.pop_back();
    t.db.batch(statements);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM category WHERE book_id = ?", {bookId}), 57);
}

}  // namespace
}  // namespace zorvik::ledger
