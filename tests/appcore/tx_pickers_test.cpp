/*
 * Checks the row lists that the transaction pickers build for categories and counterparties. A
 * helper assembles ledger categories, and each test passes a list, a query, an empty-choice label
 * and a create flag, then inspects each returned row's label, id, depth, detail and create mark.
 * Queries match on names, on a prefix of a counterparty's INN and, with Russian set, on text typed
 * in the Latin layout. sameNameCounterpartyId is checked as a trimmed, case-insensitive whole-name
 * lookup.
 */
#include "appcore/tx_pickers.h"

#include <gtest/gtest.h>

#include "i18n/translator.h"

namespace zorvik::appcore::tx {
namespace {

// Builds a Category; giving a parent id makes the category show up under that parent at depth 1.
ledger::Category category(const char* id, const char* name, ledger::CategoryKind kind,
                          std::optional<std::string> parent = std::nullopt) {
    ledger::Category c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.parentId = std::move(parent);
    return c;
}

TEST(PickerRows, TreeWithoutAQueryAndLayoutTolerantMatchesWithOne) {
    // The create row's label is expected in Russian, so the language is fixed before any rows are
    // built.
    i18n::setLanguage(i18n::Language::Ru);
    using K = ledger::CategoryKind;
    const std::vector<ledger::Category> list{
        category("c1", "Транспорт", K::Expense), category("c2", "Еда", K::Expense),
        category("c3", "Еда вне дома", K::Expense, "c2"), category("c4", "Зарплата", K::Income),
        category("s1", "Корректировка", K::System)};
    // With an empty query the rows form a tree. The empty choice comes first, then names sorted
    // alphabetically, with each child placed right after its parent. The income category is
    // dropped, which leaves 5 rows.
    const auto tree = categoryPickerRows(list, K::Expense, "", "Без категории", true);
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0].label, "Без категории");
    EXPECT_EQ(tree[1].label, "Еда");
    EXPECT_EQ(tree[2].label, "Еда вне дома");
    EXPECT_EQ(tree[2].depth, 1);
    EXPECT_EQ(tree[3].label, "Корректировка");  // system ones are offered with every kind
    EXPECT_EQ(tree[4].label, "Транспорт");

    // "tlf" is "еда" typed on the Latin layout.
    const auto found = categoryPickerRows(list, K::Expense, "tlf", "Без категории", true);
    // Only the matching parent and its child remain, and the child carries its parent's name in
    // detail. Because the create flag is true, a create row holding the raw query is appended.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].id, "c2");
    EXPECT_EQ(found[1].id, "c3");
    EXPECT_EQ(found[1].detail, "Еда");
    EXPECT_TRUE(found[2].create);
    EXPECT_EQ(found[2].label, "Создать «tlf»");
    // With the create flag false, the last row is an ordinary match and not a create row.
    EXPECT_FALSE(categoryPickerRows(list, K::Expense, "tlf", "-", false).back().create);
}

TEST(PickerRows, TheSystemNoCategoryIsNotListedBesideTheEmptyChoice) {
    using K = ledger::CategoryKind;
    const std::vector<ledger::Category> list{category("c1", "Еда", K::Expense),
                                             category("s1", "Без категории", K::System)};
    // The system category named like the empty-choice label is left out, so the list has 2 rows
    // rather than 3, and the surviving first row has an empty id.
    const auto tree = categoryPickerRows(list, K::Expense, "", "Без категории", true);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].label, "Без категории");
    EXPECT_EQ(tree[0].id, "");
    EXPECT_EQ(tree[1].label, "Еда");
}

TEST(PickerRows, CounterpartiesAndTheSameNameNote) {
    i18n::setLanguage(i18n::Language::Ru);
    ledger::Counterparty shop;
    shop.id = "p1";
    shop.name = "Пятёрочка";
    ledger::Counterparty bank;
    bank.id = "p2";
    bank.name = "Банк";
    bank.inn = "7707083893";
    const std::vector<ledger::Counterparty> list{shop, bank};
    // "770708" matches the bank only through the start of its INN. The shop has no INN and no
    // matching name, so it is dropped, and the create row follows.
    const auto byInn = counterpartyPickerRows(list, "770708", "Без контрагента", true);
    ASSERT_EQ(byInn.size(), 2u);
    EXPECT_EQ(byInn[0].id, "p2");
    EXPECT_TRUE(byInn[1].create);
    // Surrounding spaces and letter case are ignored, but the whole name must match, so "Банки"
    // finds nothing.
    EXPECT_EQ(sameNameCounterpartyId(list, "  банк "), "p2");
    EXPECT_FALSE(sameNameCounterpartyId(list, "Банки"));
}

}  // namespace
}  // namespace zorvik::appcore::tx
