/*
 * Checks that normalizeSearchText, the C++ fold used for search, gives byte-for-byte the same text
 * as the database triggers that fill name_norm and description_norm on category, counterparty and
 * transaction rows, on insert and on update, for fixed edge cases and 300 random byte strings. The
 * other tests cover LIKE escaping and substring search on the normalised column, layout-tolerant
 * find and key-by-key retyping between the Latin and Russian layouts, general lower-casing,
 * Unicode trimming and Russian collation order. Values are compared as hex, so a mismatch
 * involving invalid UTF-8 or an embedded NUL prints as readable bytes.
 */
#include "ledger/search_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/currency.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// Inputs the triggers and the normaliser must agree on: every Russian capital, Latin,
// digits, punctuation, letters of neighbouring alphabets that must stay as they are,
// LIKE's special characters, and bytes that are not valid UTF-8.
std::vector<std::string> fixedInputs() {
    // The byte strings pass explicit lengths. For the embedded NUL this is required, because a
    // plain literal would stop at the NUL.
    return {
        "",
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
        "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
        "Ёлка и ЁЖ",
        "Ärger ЁЖ Q",
        "ÀÉÎÕÜ Ñ Ø Æ ß",
        "ЇЄІЎ Ґ ў",          // Ukrainian and Belarusian capitals are not Russian
        "ΑΒΓ Δ Ω",           // Greek stays
        "0123456789 +-*/=",  // digits and signs
        "!\"#$%&'()*,.:;<=>?@[\\]^_`{|}~",
        "100% на _всё_ \\ сразу",
        "Еда вне дома",
        "ООО «Ромашка» — ИП Иванов И.И., ИНН 7707083893",
        "Перевод: Card*1234 → СБП",
        "🙂 ЖКХ 2024 🙂",
        "\t  ТАБ  \n",
        std::string("\xD0", 1),                 // a lone lead byte
        std::string("\xD0\xD0\x90", 3),         // lead byte, then А
        std::string("\xD0\x90\xD0", 3),         // А, then a lone lead byte
        std::string("\xFF\xFE Я \x80\x81", 8),  // stray bytes around a capital
        std::string("\xD1\x90\xD0\x81", 4),     // ѐ (not Russian) and Ё
        std::string("a\0Б", 4),                 // an embedded NUL
    };
}

// Random byte strings weighted towards the bytes that matter: ASCII capitals and the
// lead and trail bytes of Cyrillic letters.
std::vector<std::string> randomInputs(int count) {
    // A fixed seed makes the random inputs identical on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    const std::vector<unsigned char> interesting{'A',  'Z',  'a',  'z',  '@',  '[',  '`',  '{',
                                                 '0',  ' ',  0xD0, 0xD1, 0x81, 0x90, 0x9F, 0xA0,
                                                 0xAF, 0xB0, 0x80, 0x91, 0xC3, 0x84};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string s;
        // Lengths run from 0 to 11 bytes, so empty strings occur as well.
        int len = static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) {
            // About half the bytes come from the weighted list and the rest are uniform over 0 to
            // 255.
            if (rng() % 2 == 0) {
                s += static_cast<char>(interesting[rng() % interesting.size()]);
            } else {
                s += static_cast<char>(rng() % 256);
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Each byte becomes two lowercase hex digits. For byte 0xD0, c >> 4 is 13, giving 'd', and c & 15
// is 0, giving '0', so the result is "d0". The empty string gives "".
std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct NormFixture : ::testing::Test {
    TestDb t;
    // This initialiser runs after `t` is constructed, because members are initialised in
    // declaration order. accountId can only be filled in SetUp.
    std::string bookId = t.addBook();
    std::string accountId;

    void SetUp() override {
        // Currencies are seeded before the account row that names 'RUB' is inserted.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = t.db.newId();
        t.db.run(
            "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 0, 0, 'h', 'd')",
            {accountId, bookId});
    }

    // Each call inserts a new category row and reads back the name_norm that the insert trigger
    // computed.
    std::string categoryNormOnInsert(const std::string& name) {
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO category (id, book_id, name, kind, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, ?, 'expense', 0, 0, 'h', 'd')",
            {id, bookId, name});
        return host::asText(
            t.db.get("SELECT name_norm FROM category WHERE book_id = ? AND id = ?", {bookId, id})
                ->at(0));
    }

    std::string counterpartyNormOnInsert(const std::string& name) {
        // Deleted rows are outside the unique index, so names that differ only in case
        // can all be inserted.
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO counterparty (id, book_id, name, created_at, updated_at, deleted_at, hlc, "
            "device_id) VALUES (?, ?, ?, 0, 0, 1, 'h', 'd')",
            {id, bookId, name});
        return host::asText(
            t.db.get("SELECT name_norm FROM counterparty WHERE id = ?", {id})->at(0));
    }

    // The parameter is a SqlValue so that a SQL NULL can be passed. A NULL description_norm comes
    // back as nullopt.
    std::optional<std::string> descriptionNormOnInsert(const host::SqlValue& description) {
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
            "occurred_at, description, created_at, updated_at, hlc, device_id) "
            "VALUES (?, ?, ?, 'expense', -100, 'RUB', 0, ?, 0, 0, 'h', 'd')",
            {id, bookId, accountId, description});
        return host::asOptText(
            t.db.get("SELECT description_norm FROM \"transaction\" WHERE id = ?", {id})->at(0));
    }
};

TEST_F(NormFixture, NormaliserEqualsEveryTriggerOnEveryInput) {
    auto inputs = fixedInputs();
    auto random = randomInputs(300);
    inputs.insert(inputs.end(), random.begin(), random.end());

    // One row per table whose source column is updated to each input in turn: the
    // update triggers.
    std::string categoryId = t.db.newId();
    // These three rows start as 'x' and are then overwritten once per input, so every input also
    // passes through the update triggers, not only the insert triggers.
    t.db.run(
        "INSERT INTO category (id, book_id, name, kind, created_at, updated_at, hlc, device_id) "
        "VALUES (?, ?, 'x', 'income', 0, 0, 'h', 'd')",
        {categoryId, bookId});
    std::string counterpartyId = t.db.newId();
    t.db.run(
        "INSERT INTO counterparty (id, book_id, name, created_at, updated_at, hlc, device_id) "
        "VALUES (?, ?, 'x', 0, 0, 'h', 'd')",
        {counterpartyId, bookId});
    std::string operationId = t.db.newId();
    t.db.run(
        "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
        "occurred_at, created_at, updated_at, hlc, device_id) "
        "VALUES (?, ?, ?, 'income', 100, 'RUB', 0, 0, 0, 'h', 'd')",
        {operationId, bookId, accountId});

    for (const auto& input : inputs) {
        SCOPED_TRACE("input bytes " + hex(input));
        const std::string expected = normalizeSearchText(input);
        EXPECT_EQ(hex(categoryNormOnInsert(input)), hex(expected));
        EXPECT_EQ(hex(counterpartyNormOnInsert(input)), hex(expected));
        // A NULL norm for a text input becomes "<null>" and so fails the comparison, instead of
        // being accepted as empty.
        EXPECT_EQ(hex(descriptionNormOnInsert(input).value_or("<null>")), hex(expected));

        // Each update replaces the previous input in the same row, so the read-back norm belongs
        // to the current input only.
        t.db.run("UPDATE category SET name = ? WHERE book_id = ? AND id = ?",
                 {input, bookId, categoryId});
        t.db.run("UPDATE counterparty SET name = ? WHERE id = ?", {input, counterpartyId});
        t.db.run("UPDATE \"transaction\" SET description = ? WHERE id = ?", {input, operationId});
        EXPECT_EQ(
            hex(host::asText(
                t.db.get("SELECT name_norm FROM category WHERE id = ?", {categoryId})->at(0))),
            hex(expected));
        EXPECT_EQ(hex(host::asText(
                      t.db.get("SELECT name_norm FROM counterparty WHERE id = ?", {counterpartyId})
                          ->at(0))),
                  hex(expected));
        EXPECT_EQ(
            hex(host::asText(
                t.db.get("SELECT description_norm FROM \"transaction\" WHERE id = ?", {operationId})
                    ->at(0))),
            hex(expected));
    }
}

// A NULL description must give a NULL norm, not an empty string.
TEST_F(NormFixture, NullDescriptionHasNullNorm) {
    EXPECT_EQ(descriptionNormOnInsert(host::SqlNull{}), std::nullopt);
}

// Only A–Z and the Russian capitals, Ё included, are folded. Ä, Greek and Ukrainian letters stay
// as they are, ё is not merged into е, and spaces are not trimmed.
TEST(NormalizeSearchText, FoldsLatinAndRussianCapitalsOnly) {
    EXPECT_EQ(normalizeSearchText("Ärger ЁЖ Q"), "Ärger ёж q");
    EXPECT_EQ(normalizeSearchText("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"),
              "абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    EXPECT_EQ(normalizeSearchText("  Ёж — ЕЖ  "), "  ёж — еж  ");  // no ё/е merging, no trim
    EXPECT_EQ(normalizeSearchText("ЇЄІЎ ΔΩ"), "ЇЄІЎ ΔΩ");
    EXPECT_EQ(normalizeSearchText("Card*1234"), "card*1234");
}

// Patterns come from containsLikePattern and are used with kLikeEscapeClause, so "%", "_" and "\\"
// match literally: "_" finds only "a_b", not "axb". The empty needle becomes "%%", which matches
// all six names.
TEST_F(NormFixture, LikePatternFindsSubstringsWhateverTheCase) {
    const std::vector<std::string> names{"Еда вне дома", "100% кешбэк", "a_b",
                                         "axb",          "back\\slash", "ЁЛКА"};
    for (const auto& name : names) {
        categoryNormOnInsert(name);
    }
    auto search = [&](const std::string& needle) {
        std::vector<std::string> found;
        auto rs = t.db.all("SELECT name FROM category WHERE book_id = ? AND name_norm LIKE ? " +
                               std::string(kLikeEscapeClause) + " ORDER BY name",
                           {bookId, containsLikePattern(needle)});
        for (const auto& row : rs.rows) {
            found.push_back(host::asText(row.at(0)));
        }
        return found;
    };
    EXPECT_EQ(search("ЕДА"), (std::vector<std::string>{"Еда вне дома"}));
    EXPECT_EQ(search("вне ДОМА"), (std::vector<std::string>{"Еда вне дома"}));
    EXPECT_EQ(search("%"), (std::vector<std::string>{"100% кешбэк"}));
    EXPECT_EQ(search("_"), (std::vector<std::string>{"a_b"}));
    EXPECT_EQ(search("\\"), (std::vector<std::string>{"back\\slash"}));
    // The normalised column is lower-case, so "ёлка" finds "ЁЛКА". "елка" finds nothing because ё
    // is kept apart from е.
    EXPECT_EQ(search("ёлка"), (std::vector<std::string>{"ЁЛКА"}));
    EXPECT_TRUE(search("елка").empty());  // ё and е stay apart
    EXPECT_EQ(search("").size(), names.size());
}

TEST(EscapeLikePattern, PrefixesTheThreeSpecialCharacters) {
    EXPECT_EQ(escapeLikePattern("a%b_c\\d"), "a\\%b\\_c\\\\d");
    EXPECT_EQ(escapeLikePattern("plain"), "plain");
    // The needle is normalised ("ЕДА" becomes "еда"), then escaped, then wrapped in % on both
    // sides.
    EXPECT_EQ(containsLikePattern("ЕДА_1"), "%еда\\_1%");
}

// The result is a character index, -1 when nothing matches, and 0 for an empty needle. In "Кафе и
// рестораны", four letters, a space, "и" and another space come before "р", so "рест" is found at
// 7.
TEST(FindLayoutTolerant, MatchesAsTypedOrOnTheOtherLayout) {
    struct Case {
        std::string haystack;
        std::string needle;
        std::ptrdiff_t expected;
    };
    const std::vector<Case> cases{
        {"Еда", "tlf", 0},                // Russian word typed on the Latin layout
        {"Еда", "ЕДА", 0},                // case
        {"Кафе и рестораны", "рест", 7},  // position in characters, not bytes
        {"Кафе и рестораны", "htcn", 7},  // "рест" on the Latin layout
        {"Food & drinks", "ащщв", 0},     // Latin word typed on the Russian layout
        {"Netflix", "туеадшч", 0},        // likewise
        {"Продукты", "", 0},
        {"Продукты", "xyz", -1},
        {"Ёлка", ";", -1},  // ";" re-typed is "ж", absent
        {"Ёлка", "`", 0},   // "`" is the key of "ё"
        {"Ёлка", "ЁЛ", 0},
        {"ÄRGER", "ärg", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findLayoutTolerant(c.haystack, c.needle), c.expected)
            << c.haystack << " / " << c.needle;
    }
}

// Retyping maps key positions between the two layouts. Characters that are not on the map pass
// through unchanged.
TEST(Retype, KeyByKeyWithTheFirstPairingWinning) {
    EXPECT_EQ(retypeLatinToRussian("tlf"), "еда");
    EXPECT_EQ(retypeRussianToLatin("еда"), "tlf");
    EXPECT_EQ(retypeLatinToRussian("qwertyuiop[]asdfghjkl;'zxcvbnm,./`"),
              "йцукенгшщзхъфывапролджэячсмитьбю.ё");
    // retypeLatinToRussian maps "/" to ".", as the long string above shows. Going the other way,
    // "." therefore becomes "/", even though the Latin "." key gives "ю".
    EXPECT_EQ(retypeRussianToLatin("."), "/");  // the Russian "." sits on the Latin "/" key
    EXPECT_EQ(retypeLatinToRussian("."), "ю");
    EXPECT_EQ(retypeLatinToRussian("1 Q!"), "1 Q!");  // off the map (capitals included)
}

TEST(LowerCaseText, CoversTheScriptsNamesAreWrittenIn) {
    // lowerCaseText lowers more scripts than normalizeSearchText does. The invalid byte 0xFF is
    // kept as it is, and the "A" after it is still lowered.
    EXPECT_EQ(lowerCaseText("ЁЖ Ärger ΔΩ ЇЄ ŁÓDŹ"), "ёж ärger δω їє łódź");
    EXPECT_EQ(lowerCaseText(std::string("\xFF"
                                        "A",
                                        2)),
              std::string("\xFF"
                          "a",
                          2));
}

// Non-breaking, em and ideographic spaces are trimmed along with ASCII spaces and tabs. A lone
// lead byte 0xD0 survives while the space after it is removed.
TEST(TrimText, RemovesUnicodeSpacesAtBothEnds) {
    EXPECT_EQ(trimText("  Еда\u00A0\t"), "Еда");
    EXPECT_EQ(trimText("\u2003 а б \u3000"), "а б");
    EXPECT_EQ(trimText("   "), "");
    EXPECT_EQ(trimText(""), "");
    EXPECT_EQ(trimText(std::string("\xD0 ", 2)), std::string("\xD0", 1));
}

// Digits come first, then Cyrillic, then Latin. Lower case sorts before upper case of the same
// letter. ё sits beside е: "Ёлка" precedes "Ель" because, after "л", "к" sorts before "ь". A
// prefix sorts before the longer string.
TEST(RussianCollation, CyrillicBeforeLatinAndYoBesideYe) {
    std::vector<std::string> names{"Яблоко", "Banana", "апельсин", "Ель", "Ёлка",
                                   "Жук",    "123",    "еж",       "ёж",  "Apple"};
    std::sort(names.begin(), names.end(), russianCollationLess);
    EXPECT_EQ(names, (std::vector<std::string>{"123", "апельсин", "еж", "ёж", "Ёлка", "Ель", "Жук",
                                               "Яблоко", "Apple", "Banana"}));
    EXPECT_LT(compareRussianCollation("а", "А"), 0);
    EXPECT_EQ(compareRussianCollation("Еда", "Еда"), 0);
    EXPECT_LT(compareRussianCollation("Еда", "Еда вне дома"), 0);
}

}  // namespace
}  // namespace zorvik::ledger
