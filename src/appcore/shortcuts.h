// The window's keyboard shortcuts as a state machine without a toolkit: one key press
// in, at most one action out. The chord window and the text-field rule live here so
// that they are tested with a pinned clock instead of a real wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvik::appcore {

enum class ShortcutAction {
    None,
    NewOperation,
    FocusSearch,
    GoSummary,
    GoDiary,
    OpenPalette,
    Quit
};

struct KeyPress {
    std::string key;  // the typed character or key name, any case ("N", "g", "Escape")
    bool ctrl = false;
    bool meta = false;  // Cmd
    bool alt = false;
    bool shift = false;
    bool inTextField = false;  // focus in an input, text area, selector or editable
    std::int64_t atMs = 0;     // monotonic milliseconds
};

struct ShortcutContext {
    // A drawer holds what the person typed: single keys and chords that would open
    // another drawer or leave the screen are not taken while it is open.
    bool drawerOpen = false;
};

class ShortcutMachine {
  public:
    static constexpr std::int64_t kChordWindowMs = 2000;

    ShortcutAction press(const KeyPress& key, const ShortcutContext& context = {});
    // Forgets a started chord (focus moved into a text field, the window lost focus).
    void cancel() { pendingSince_.reset(); }
    bool chordPending() const { return pendingSince_.has_value(); }

  private:
    std::optional<std::int64_t> pendingSince_;  // when "g" was pressed
};

}  // namespace zorvik::appcore
