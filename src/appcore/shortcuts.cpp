#include "appcore/shortcuts.h"

#include <algorithm>
#include <cctype>

namespace zorvik::appcore {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

ShortcutAction ShortcutMachine::press(const KeyPress& press, const ShortcutContext& context) {
    const std::string key = lower(press.key);
    // Modifier keys on their own neither act nor break a chord.
    if (key == "control" || key == "shift" || key == "alt" || key == "meta") {
        return ShortcutAction::None;
    }
    if (press.ctrl || press.meta || press.alt) {
        pendingSince_.reset();
        // "mod" is Ctrl or Cmd; Alt and Shift must match exactly (both off here).
        if ((press.ctrl || press.meta) && !press.alt && !press.shift && key == "k") {
            return ShortcutAction::OpenPalette;
        }
        // Quits from anywhere, a text field or an open drawer included, as every desktop
        // program does.
        if ((press.ctrl || press.meta) && !press.alt && !press.shift && key == "q") {
            return ShortcutAction::Quit;
        }
        return ShortcutAction::None;
    }
    if (key == "escape" || press.inTextField) {
        pendingSince_.reset();
        return ShortcutAction::None;
    }
    if (pendingSince_) {
        const bool inTime = press.atMs - *pendingSince_ <= kChordWindowMs;
        pendingSince_.reset();
        if (inTime && !context.drawerOpen) {
            if (key == "s") {
                return ShortcutAction::GoSummary;
            }
            if (key == "o") {
                return ShortcutAction::GoDiary;
            }
        }
        if (!inTime && key == "g" && !context.drawerOpen) {
            pendingSince_ = press.atMs;
        }
        return ShortcutAction::None;
    }
    if (context.drawerOpen) {
        return ShortcutAction::None;
    }
    if (key == "g") {
        pendingSince_ = press.atMs;
        return ShortcutAction::None;
    }
    if (key == "n") {
        return ShortcutAction::NewOperation;
    }
    if (key == "/") {
        return ShortcutAction::FocusSearch;
    }
    return ShortcutAction::None;
}

}  // namespace zorvik::appcore
