// The command palette's list: the commands of the open book in their groups and the
// fuzzy filter over labels and keywords. Texts come from the catalogue of the current
// language; the widget only draws the rows and runs the chosen command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "appcore/navigation.h"

namespace zorvik::appcore {

enum class CommandGroup { Navigation, Create, Books };

enum class CommandKind { Navigate, OpenDrawer, SwitchBook };

struct PaletteCommand {
    std::string id;  // "nav:accounts", "create:new-tx", "book:{id}"
    CommandGroup group = CommandGroup::Navigation;
    CommandKind kind = CommandKind::Navigate;
    std::string target;  // screen id, drawer kind or book id
    std::string label;
    std::string keywords;
};

// A creation command the palette can offer; only drawers that exist are passed in.
struct CreateEntry {
    std::string drawer;  // "new-tx", "new-account", …
    std::string labelKey;
    std::string keywordsKey;  // empty when the command has no keywords
    // Carried out by a screen over what it shows (the import, the export), not a drawer.
    bool screenCommand = false;
};

// The "Создать" entries in the palette's order for the kind: cashback only in personal
// books, planned payments only in business ones.
std::vector<CreateEntry> createEntriesFor(std::string_view bookKind);

struct PaletteBook {
    std::string id;
    std::string name;
};

struct PaletteInput {
    std::string bookKind;
    Navigation navigation;  // of the book's kind, screens that exist only
    ScreenExists screenExists;
    std::vector<CreateEntry> create;  // what exists, in order
    std::vector<PaletteBook> otherBooks;
};

std::vector<PaletteCommand> buildPaletteCommands(const PaletteInput& input);

// One line of the list: a group header (empty query only) or a command.
struct PaletteRow {
    bool header = false;
    std::string text;  // header title or command label
    int command = -1;  // index into the command list
};

inline constexpr double kPaletteMatchThreshold = 0.4;

// Empty (or blank) query: every command under its group's header, empty groups left
// out. Otherwise the commands whose label or keywords match, best first, no headers.
std::vector<PaletteRow> filterPalette(const std::vector<PaletteCommand>& commands,
                                      std::string_view query);

std::string groupTitle(CommandGroup group);

}  // namespace zorvik::appcore
