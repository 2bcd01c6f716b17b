/*
 * Pins down fuzzyScore: the fewest character edits that turn the pattern into some substring of
 * the text, divided by the pattern's length in characters. When that share is over the threshold,
 * the result is nullopt. The default threshold lets 0.4 through but not 0.6. Matching ignores
 * letter case, treats ё as е, counts UTF-8 characters rather than bytes, and handles long patterns
 * and malformed bytes. A randomized test compares it with a plain dynamic-programming reference on
 * a three-letter alphabet.
 */
#include "base/fuzzy_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace zorvik {
namespace {

TEST(FuzzyScore, ExactMatchesAnywhereInTheLabelArePerfect) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
    };
    // An empty pattern scores 0 against any text, including an empty one.
    const Case cases[] = {
        {"счета", "Счета"},
        {"СЧЕТА", "счета"},
        {"операц", "Новая операция"},
        {"import", "Import / export"},
        {"EXPORT", "Import / export"},
        {"счет", "Счёт"},  // "ё" typed as "е"
        {"ЁЛКА", "ёлка"},
        {"", "anything"},
        {"", ""},
        {"ÉTÉ", "été"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fuzzyScore(c.pattern, c.text), 0.0) << c.pattern << " / " << c.text;
    }
}

TEST(FuzzyScore, TyposCostByTheShareOfEditedCharacters) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        double score;
    };
    // Each expected score is edits divided by the pattern length. "сччета" has 6 characters with
    // one extra, so it scores 1/6, and the swap in "budegts" costs two substitutions, so 2/7.
    // "аналитка" needs one inserted и to match "Аналитика" (1/8), but two edits against the
    // "аналитику" inside the longer label (2/8).
    const Case cases[] = {
        {"счта", "Счета", 0.25},             // one character missing
        {"сччета", "Счета", 1.0 / 6},        // one character too many
        {"сщета", "Счета", 0.2},             // one wrong character
        {"budegts", "Budgets", 2.0 / 7},     // swapped letters are two edits
        {"categry", "Category", 1.0 / 7},    // latin, one missing
        {"categry", "Categories", 2.0 / 7},  // the label has no "y": one more edit
        {"cashbak", "Cashback", 1.0 / 7},
        {"кэшбэк", "Кешбэк", 1.0 / 6},
        {"аналитка", "Перейти в аналитику", 0.25},
        {"аналитка", "Аналитика", 0.125},
    };
    for (const auto& c : cases) {
        const auto score = fuzzyScore(c.pattern, c.text);
        ASSERT_TRUE(score) << c.pattern;
        EXPECT_NEAR(*score, c.score, 1e-9) << c.pattern;
    }
}

TEST(FuzzyScore, NothingWhenWorseThanTheThreshold) {
    EXPECT_EQ(fuzzyScore("бюджет", "Контрагенты"), std::nullopt);
    EXPECT_EQ(fuzzyScore("settings", "Счета"), std::nullopt);
    // An empty text cannot hold a non-empty pattern within the default threshold.
    EXPECT_EQ(fuzzyScore("abc", ""), std::nullopt);
    // Two of five characters wrong is exactly 0.4: still in; a third is not.
    EXPECT_NEAR(fuzzyScore("сxxта", "Счета").value(), 0.4, 1e-9);
    EXPECT_EQ(fuzzyScore("xxxта", "Счета"), std::nullopt);
    // The threshold is the caller's.
    EXPECT_EQ(fuzzyScore("счта", "Счета", 0.2), std::nullopt);
    // A zero threshold keeps only exact matches.
    EXPECT_EQ(fuzzyScore("счта", "Счета", 0.0), std::nullopt);
    EXPECT_EQ(fuzzyScore("счета", "Счета", 0.0), 0.0);
    // Against an empty text, all 3 pattern characters must be deleted, which scores 3/3 = 1.0.
    // That score is still accepted at threshold 1.0, so the bound is inclusive.
    EXPECT_NEAR(fuzzyScore("xyz", "", 1.0).value(), 1.0, 1e-9);
}

// The fewest edits turning `p` into some substring of `t`, the textbook way.
std::size_t referenceErrors(const std::string& p, const std::string& t) {
    // d[i][j] is the fewest edits turning the first i pattern characters into a substring of the
    // text that ends just before position j.
    std::vector<std::vector<std::size_t>> d(p.size() + 1, std::vector<std::size_t>(t.size() + 1));
    // Column 0 costs i deletions. Row 0 keeps the zeros from the vector's initialization, which
    // lets a match start at any text position for free.
    for (std::size_t i = 0; i <= p.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t i = 1; i <= p.size(); ++i) {
        for (std::size_t j = 1; j <= t.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (p[i - 1] == t[j - 1] ? 0 : 1)});
        }
    }
    // Taking the minimum over the last row lets the match end anywhere in the text.
    return *std::min_element(d[p.size()].begin(), d[p.size()].end());
}

TEST(FuzzyScore, AgreesWithTheTextbookEditDistanceOnManyStrings) {
    // A fixed seed gives the same 3000 cases on every run.
    std::mt19937 random(20261214);
    auto word = [&](std::size_t maxLength) {
        // Lengths run from 0 up to maxLength inclusive, and only the letters a–c are used, so
        // exact and near matches are frequent.
        std::string w(random() % (maxLength + 1), ' ');
        for (char& c : w) {
            c = static_cast<char>('a' + random() % 3);
        }
        return w;
    };
    for (int n = 0; n < 3000; ++n) {
        const std::string p = word(9);
        const std::string t = word(14);
        if (p.empty()) {
            continue;
        }
        // Deleting the whole pattern never costs more than its length, so at threshold 1.0 a score
        // must always come back.
        const auto score = fuzzyScore(p, t, 1.0);
        ASSERT_TRUE(score) << p << " / " << t;
        // Multiplying the share by the pattern length turns it back into an edit count that can be
        // compared with the reference.
        EXPECT_NEAR(*score * p.size(), referenceErrors(p, t), 1e-9) << p << " / " << t;
    }
}

TEST(FuzzyScore, PatternsLongerThanAMachineWordStillMatch) {
    const std::string label(100, 'a');
    std::string typed(80, 'a');
    typed[40] = 'b';
    // One wrong character out of 80 scores 1/80, and the match is found past the "xx" prefix.
    EXPECT_NEAR(fuzzyScore(typed, "xx" + label).value(), 1.0 / 80, 1e-9);
    std::string cyrillic;
    for (int i = 0; i < 70; ++i) {
        cyrillic += "ж";
    }
    // Each ж is two UTF-8 bytes, so 70 of them are 70 characters. The exact substring scores 0,
    // while a five-letter label can never come within the threshold.
    EXPECT_EQ(fuzzyScore(cyrillic, "ЖЖ" + cyrillic), 0.0);
    EXPECT_EQ(fuzzyScore(cyrillic, "short"), std::nullopt);
}

TEST(FuzzyScore, MalformedUtf8IsMatchedNotRefused) {
    const std::string broken =
        "сч\xff"
        "ета";
    // The stray byte counts as one extra character in a 6-character pattern, giving 1/6.
    EXPECT_NEAR(fuzzyScore(broken, "Счета").value(), 1.0 / 6, 1e-9);
    // A lone lead byte still matches itself exactly.
    EXPECT_EQ(fuzzyScore("\xd0", "\xd0"), 0.0);
}

}  // namespace
}  // namespace zorvik
