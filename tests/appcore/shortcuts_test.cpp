/*
 * Tests the keyboard shortcut machine, which turns timed key presses into actions. It covers
 * single keys, the two-key "g" chords with their time window, exact modifier matching, and
 * suppression while typing in a text field or while a drawer is open. Each scenario is a list of
 * steps fed in order to one fresh machine. Chord state therefore carries from step to step but
 * never from one scenario to the next.
 */
#include "appcore/shortcuts.h"

#include <gtest/gtest.h>

namespace zorvik::appcore {
namespace {

using A = ShortcutAction;

// Builds an unmodified press at time `at` in milliseconds. `text` marks that focus is in a text
// field.
KeyPress key(std::string k, std::int64_t at, bool text = false) {
    KeyPress p;
    p.key = std::move(k);
    p.atMs = at;
    p.inTextField = text;
    return p;
}

// The same as key, with only Ctrl added on top.
KeyPress ctrl(std::string k, std::int64_t at, bool text = false) {
    KeyPress p = key(std::move(k), at, text);
    p.ctrl = true;
    return p;
}

// One scripted press, the action it must yield, and whether a drawer is open at that moment.
struct Step {
    KeyPress press;
    A expected;
    bool drawerOpen = false;
};

// A new machine per call keeps scenarios independent. The step index and scenario name are printed
// on failure to show which press went wrong.
void play(const std::vector<Step>& steps, const char* name) {
    ShortcutMachine machine;
    int i = 0;
    for (const auto& step : steps) {
        EXPECT_EQ(machine.press(step.press, {step.drawerOpen}), step.expected)
            << name << ", step " << i;
        ++i;
    }
}

// Letters match in either case, and an unbound key yields None.
TEST(Shortcuts, SingleKeysAndTheirCase) {
    play({{key("n", 0), A::NewOperation},
          {key("N", 10), A::NewOperation},
          {key("/", 20), A::FocusSearch},
          {key("x", 30), A::None}},
         "single keys");
}

// Inside a text field every plain shortcut is ignored, including the chord starter "g". Ctrl+K
// still opens the palette.
TEST(Shortcuts, NothingWhileTypingExceptThePalette) {
    play({{key("n", 0, true), A::None},
          {key("/", 10, true), A::None},
          {key("g", 20, true), A::None},
          {key("s", 30, true), A::None},
          {ctrl("k", 40, true), A::OpenPalette}},
         "typing");
}

// A second key exactly 2000 ms after "g" still completes the chord, so the window includes its
// limit.
TEST(Shortcuts, ChordsWithinTheWindow) {
    play({{key("g", 0), A::None}, {key("s", 2000), A::GoSummary}}, "g s at the limit");
    play({{key("g", 0), A::None}, {key("o", 100), A::GoDiary}}, "g o");
    play({{key("G", 0), A::None}, {key("S", 100), A::GoSummary}}, "upper case");
}

// At 2500 ms the chord has lapsed. Any other key, a press inside a text field, or Escape drops the
// pending "g", so the following "s" or "o" does nothing.
TEST(Shortcuts, ChordsThatLapseOrAreBroken) {
    play({{key("g", 0), A::None}, {key("s", 2500), A::None}}, "g then s after 2.5 s");
    play({{key("g", 0), A::None}, {key("x", 100), A::None}, {key("s", 200), A::None}},
         "another key cancels");
    play({{key("g", 0), A::None}, {key("s", 100, true), A::None}, {key("s", 200), A::None}},
         "focus in a text field cancels");
    play({{key("g", 0), A::None}, {key("Escape", 100), A::None}, {key("o", 200), A::None}},
         "escape cancels and is no shortcut");
    // A late "g" starts a new chord instead of being lost.
    play({{key("g", 0), A::None}, {key("g", 3000), A::None}, {key("o", 3100), A::GoDiary}},
         "late g restarts");
    // Modifier keys alone neither act nor break a chord.
    play({{key("g", 0), A::None}, {key("Shift", 50), A::None}, {key("S", 100), A::GoSummary}},
         "shift between");
}

// Meta+K acts like Ctrl+K. Adding Shift or Alt to Ctrl+K, Alt on "n", and Ctrl on "n" all yield
// None, because modifiers must match exactly.
TEST(Shortcuts, ModifiersMatchExactly) {
    KeyPress meta = key("k", 0);
    meta.meta = true;
    KeyPress ctrlShift = ctrl("k", 10);
    ctrlShift.shift = true;
    KeyPress ctrlAlt = ctrl("k", 20);
    ctrlAlt.alt = true;
    KeyPress altN = key("n", 30);
    altN.alt = true;
    play({{meta, A::OpenPalette},
          {ctrlShift, A::None},
          {ctrlAlt, A::None},
          {altN, A::None},
          {ctrl("n", 40), A::None}},
         "modifiers");
}

// Ctrl+Q and Meta+Q quit even in a text field or with a drawer open, and in either letter case.
// Ctrl+Shift+Q and a bare "q" do not quit.
TEST(Shortcuts, CtrlQQuitsFromAnywhereButOnlyWithoutOtherModifiers) {
    KeyPress metaQ = key("q", 30);
    metaQ.meta = true;
    KeyPress ctrlShiftQ = ctrl("Q", 40);
    ctrlShiftQ.shift = true;
    play({{ctrl("q", 0), A::Quit},
          {ctrl("Q", 10, true), A::Quit},
          {ctrl("q", 20), A::Quit, true},
          {metaQ, A::Quit},
          {ctrlShiftQ, A::None},
          {key("q", 50), A::None}},
         "quit");
    // Quitting in the middle of a chord forgets the chord.
    play({{key("g", 0), A::None}, {ctrl("q", 10), A::Quit}, {key("s", 20), A::None}},
         "quit breaks a chord");
}

// With a drawer open only the palette shortcut acts. A "g" pressed before the drawer opened cannot
// complete with an "o" pressed inside it.
TEST(Shortcuts, AnOpenDrawerKeepsWhatIsTypedInIt) {
    play({{key("n", 0), A::None, true},
          {key("g", 10), A::None, true},
          {key("s", 20), A::None, true},
          {key("/", 30), A::None, true},
          {ctrl("k", 40), A::OpenPalette, true}},
         "drawer open");
    // A chord started before the drawer opened does not complete inside it.
    play({{key("g", 0), A::None}, {key("o", 100), A::None, true}}, "chord across drawer");
}

}  // namespace
}  // namespace zorvik::appcore
