/*
 * Builds the palette's command list in a fixed order and filters it against a query. Navigation
 * comes first: the book's main screens, then books, family, cloud and settings, each at most once.
 * Creation entries follow, then the other books. filterPalette either groups the whole list under
 * headers or scores each command fuzzily. A lower score is a better match, which is why results
 * sort ascending. A query typed in the wrong layout is retyped into the other alphabet and scored
 * with a small penalty.
 */
#include "appcore/command_palette.h"

#include <algorithm>
#include <optional>

#include "base/fuzzy_match.h"
#include "i18n/translator.h"
#include "ledger/search_text.h"

namespace zorvik::appcore {
namespace {

// Only space, tab and newline count as blank. An empty query is blank, since all_of over nothing
// is true.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

// The command's score is the best, meaning lowest, of the label's score and each keyword's score.
// A label or word that fuzzyScore returns nothing for is ignored.
std::optional<double> typedScore(const PaletteCommand& command, std::string_view query) {
    std::optional<double> best = fuzzyScore(query, command.label, kPaletteMatchThreshold);
    if (!command.keywords.empty()) {
        // Keywords match one word at a time: a query rarely resembles the whole list.
        std::string_view words = command.keywords;
        std::size_t start = 0;
        while (start < words.size()) {
            std::size_t end = words.find(' ', start);
            if (end == std::string_view::npos) {
                end = words.size();
            }
            // Runs of spaces yield empty words, which are skipped.
            if (end > start) {
                auto score =
                    fuzzyScore(query, words.substr(start, end - start), kPaletteMatchThreshold);
                if (score && (!best || *score < *best)) {
                    best = score;
                }
            }
            // Past the last word, start goes beyond size() and the loop ends.
            start = end + 1;
        }
    }
    return best;
}

// A query typed on the wrong keyboard layout ("Cxtnf" for "Счета") matches too, a
// shade behind what matches as typed so that a real match keeps the first place.
std::optional<double> bestScore(const PaletteCommand& command, std::string_view query) {
    // Example: typed 0.15 against retyped 0.15 gives 0.15 and 0.16, so the typed match wins; a
    // retyped 0.12 gives 0.13 and beats a typed 0.15.
    constexpr double kRetypedPenalty = 0.01;
    std::optional<double> best = typedScore(command, query);
    for (const std::string& retyped :
         {ledger::retypeLatinToRussian(query), ledger::retypeRussianToLatin(query)}) {
        // A query that retyping leaves unchanged, such as digits only, would only score again with
        // the penalty, so it is skipped.
        if (retyped == query) {
            continue;
        }
        if (auto score = typedScore(command, retyped)) {
            const double penalised = *score + kRetypedPenalty;
            if (!best || penalised < *best) {
                best = penalised;
            }
        }
    }
    return best;
}

}  // namespace

std::vector<CreateEntry> createEntriesFor(std::string_view bookKind) {
    // Only the exact kind "business" counts as business; any other value gets the personal
    // entries.
    const bool business = bookKind == "business";
    std::vector<CreateEntry> out{
        {"new-tx", "shell.palette.create.operation", "shell.palette.keywords.operation"},
        {"new-account", "shell.palette.create.account", ""},
        {"new-category", "shell.palette.create.category", ""},
        {"new-counterparty", "shell.palette.create.counterparty", ""},
        {"new-budget", "shell.palette.create.budget", ""},
    };
    if (!business) {
        out.push_back({"new-cashback", "shell.palette.create.cashback", ""});
    } else {
        out.push_back({"new-planned-payment", "shell.palette.create.planned", ""});
    }
    out.push_back({"new-book", "shell.palette.create.book", ""});
    // Import and export are marked as screen commands, not drawers.
    out.push_back(
        {"import-file", "shell.palette.create.import", "shell.palette.keywords.import", true});
    out.push_back({"export-operations", "shell.palette.create.export",
                   "shell.palette.keywords.export", true});
    return out;
}

std::vector<PaletteCommand> buildPaletteCommands(const PaletteInput& input) {
    std::vector<PaletteCommand> out;
    // A screen already present as a navigation command is skipped, so one listed in the main
    // navigation and in the fixed list appears once.
    auto navigate = [&](const NavEntry& entry) {
        for (const auto& c : out) {
            if (c.kind == CommandKind::Navigate && c.target == entry.screen) {
                return;
            }
        }
        // Some screens are also sought by other words ("сеттинги" for the settings).
        const std::string keywordsKey = "shell.palette.keywords." + entry.screen;
        out.push_back(
            {"nav:" + entry.screen, CommandGroup::Navigation, CommandKind::Navigate, entry.screen,
             i18n::t(entry.labelKey),
             i18n::hasKey(i18n::Language::Ru, keywordsKey) ? i18n::t(keywordsKey) : std::string()});
    };
    for (const auto& entry : input.navigation.main) {
        navigate(entry);
    }
    // Then the books screen, the family entry, synchronisation and settings.
    for (std::string_view id :
         {screen::kBooks, screen::kFamily, screen::kCloud, screen::kSettings}) {
        // An empty screenExists function lets every screen through.
        if (input.screenExists && !input.screenExists(id)) {
            continue;
        }
        // A screen with no entry for the book's kind is left out.
        if (auto entry = screenEntry(id, input.bookKind)) {
            navigate(*entry);
        }
    }
    for (const auto& entry : input.create) {
        out.push_back({"create:" + entry.drawer, CommandGroup::Create, CommandKind::OpenDrawer,
                       entry.drawer, i18n::t(entry.labelKey),
                       entry.keywordsKey.empty() ? std::string() : i18n::t(entry.keywordsKey)});
    }
    for (const auto& book : input.otherBooks) {
        out.push_back({"book:" + book.id, CommandGroup::Books, CommandKind::SwitchBook, book.id,
                       i18n::t("shell.palette.book", {{"name", book.name}}), ""});
    }
    return out;
}

std::string groupTitle(CommandGroup group) {
    switch (group) {
        case CommandGroup::Navigation:
            return i18n::t("shell.palette.group.navigation");
        case CommandGroup::Create:
            return i18n::t("shell.palette.group.create");
        case CommandGroup::Books:
            return i18n::t("shell.palette.group.books");
    }
    // Reached only for a value outside the enum; it gives an empty title.
    return {};
}

std::vector<PaletteRow> filterPalette(const std::vector<PaletteCommand>& commands,
                                      std::string_view query) {
    std::vector<PaletteRow> rows;
    // Groups appear in a fixed order. Within a group, commands keep their list order. A header row
    // carries the index -1 and is added only for a group that has commands.
    if (blank(query)) {
        for (CommandGroup group :
             {CommandGroup::Navigation, CommandGroup::Create, CommandGroup::Books}) {
            bool headed = false;
            for (std::size_t i = 0; i < commands.size(); ++i) {
                if (commands[i].group != group) {
                    continue;
                }
                if (!headed) {
                    rows.push_back({true, groupTitle(group), -1});
                    headed = true;
                }
                rows.push_back({false, commands[i].label, static_cast<int>(i)});
            }
        }
        return rows;
    }
    std::vector<std::pair<double, int>> matches;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (auto score = bestScore(commands[i], query)) {
            matches.emplace_back(*score, static_cast<int>(i));
        }
    }
    // The sort is stable, so commands with equal scores keep their list order.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [score, index] : matches) {
        rows.push_back({false, commands[index].label, index});
    }
    return rows;
}

}  // namespace zorvik::appcore
