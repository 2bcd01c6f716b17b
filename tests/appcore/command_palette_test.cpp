/*
 * Checks the command palette. buildPaletteCommands turns a PaletteInput of book kind, navigation
 * and create entries and other books into a flat list of commands. filterPalette turns that list
 * and a query into display rows. A blank query yields the groups with header rows, and a typed
 * query yields only matching commands, found by label or keyword, in any case and also when typed
 * on the other keyboard layout. Each row points back to its command by index, and the command
 * carries the kind and target to act on.
 */
#include "appcore/command_palette.h"

#include <gtest/gtest.h>

#include "i18n/translator.h"

namespace zorvik::appcore {
namespace {

struct Ru : ::testing::Test {
    void SetUp() override { i18n::setLanguage(i18n::Language::Ru); }
    void TearDown() override { i18n::setLanguage(i18n::Language::Ru); }
};

PaletteInput input(std::string kind, std::vector<PaletteBook> others = {}) {
    // Navigation and create entries both come from the same book kind, so a test only chooses the
    // kind and the other books.
    PaletteInput in;
    in.bookKind = kind;
    in.navigation = navigationFor(kind, {});
    in.create = createEntriesFor(kind);
    in.otherBooks = std::move(others);
    return in;
}

// Header rows get a '# ' prefix, so the ordering checks can tell a header from a command with the
// same text, as with Книги.
std::vector<std::string> texts(const std::vector<PaletteRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back((r.header ? "# " : "") + r.text);
    }
    return out;
}

TEST_F(Ru, EmptyQueryShowsTheGroupsWithHeaders) {
    auto commands = buildPaletteCommands(input("personal", {{"b2", "Дача"}}));
    // A query of two spaces counts as empty.
    auto rows = texts(filterPalette(commands, "  "));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "# Навигация");
    // Position of the first row with that text; a missing text gives rows.size(), which breaks the
    // ordering checks that follow.
    auto at = [&](const std::string& t) {
        return std::find(rows.begin(), rows.end(), t) - rows.begin();
    };
    // Navigation: the list of the kind, then books, family, sync, settings.
    EXPECT_LT(at("Аналитика"), at("Книги"));
    EXPECT_LT(at("Книги"), at("Семейный доступ"));
    EXPECT_LT(at("Семейный доступ"), at("Синхронизация"));
    EXPECT_LT(at("Синхронизация"), at("Настройки"));
    EXPECT_LT(at("Настройки"), at("# Создать"));
    EXPECT_LT(at("# Создать"), at("Новая операция"));
    EXPECT_LT(at("Новая операция"), at("# Книги"));
    EXPECT_EQ(rows.back(), "Книга: Дача");
    // Settings appears once, though it is also in the bottom list.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Настройки"), 1);
}

TEST_F(Ru, CreateEntriesDependOnTheKind) {
    auto has = [](const std::vector<CreateEntry>& entries, const std::string& drawer) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const CreateEntry& e) { return e.drawer == drawer; });
    };
    EXPECT_TRUE(has(createEntriesFor("personal"), "new-cashback"));
    EXPECT_FALSE(has(createEntriesFor("personal"), "new-planned-payment"));
    EXPECT_FALSE(has(createEntriesFor("business"), "new-cashback"));
    EXPECT_TRUE(has(createEntriesFor("business"), "new-planned-payment"));
}

TEST_F(Ru, BooksGroupIsLeftOutWithoutOtherBooks) {
    auto rows = texts(filterPalette(buildPaletteCommands(input("personal")), ""));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "# Книги"), 0);
}

TEST_F(Ru, QueryMatchesLabelsAndKeywordsWithoutHeaders) {
    auto commands = buildPaletteCommands(input("personal", {{"b2", "Дача"}}));
    struct Case {
        std::string query;
        std::string first;
    };
    // The Latin strings are the Russian words typed with the English layout active; 'выписка' and
    // 'выгрузка' reach Импорт and Экспорт through keywords, not labels.
    const Case cases[] = {
        {"счета", "Счета"},
        {"СЧЕТА", "Счета"},
        {"настр", "Настройки"},
        {"выписка", "Импорт"},
        {"выгрузка", "Экспорт"},
        {"трата", "Новая операция"},
        {"дача", "Книга: Дача"},
        // Typed on the other keyboard layout.
        {"Cxtnf", "Счета"},
        {"ctnnbyub", "Настройки"},
        {"yjdfz jgthfwbz", "Новая операция"},
        {"новая книга", "Новая книга"},
    };
    for (const auto& c : cases) {
        auto rows = filterPalette(commands, c.query);
        ASSERT_FALSE(rows.empty()) << c.query;
        EXPECT_EQ(rows.front().text, c.first) << c.query;
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](auto& r) { return r.header; }));
    }
    EXPECT_TRUE(filterPalette(commands, "zzzzqqq").empty());
}

TEST_F(Ru, ChosenCommandCarriesItsTarget) {
    auto commands = buildPaletteCommands(input("business", {{"b2", "ИП"}}));
    auto rows = filterPalette(commands, "счета");
    // PaletteRow::command is an index into commands, stored as a signed value and cast for
    // indexing.
    const auto& command = commands[static_cast<std::size_t>(rows.front().command)];
    EXPECT_EQ(command.kind, CommandKind::Navigate);
    EXPECT_EQ(command.target, "accounts");
    // The full label also matches, giving a SwitchBook command whose target is the book's id.
    rows = filterPalette(commands, "Книга: ИП");
    const auto& book = commands[static_cast<std::size_t>(rows.front().command)];
    EXPECT_EQ(book.kind, CommandKind::SwitchBook);
    EXPECT_EQ(book.target, "b2");
}

TEST(PaletteEnglish, LabelsFollowTheLanguage) {
    i18n::setLanguage(i18n::Language::En);
    auto commands = buildPaletteCommands(input("personal"));
    auto rows = filterPalette(commands, "accounts");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().text, "Accounts");
    // With an empty query, the first row is the Navigation header.
    EXPECT_EQ(filterPalette(commands, "").front().text, "Navigation");
    // Restores Russian by hand, since this test has no fixture to reset the global language.
    i18n::setLanguage(i18n::Language::Ru);
}

}  // namespace
}  // namespace zorvik::appcore
