/*
 * Provides what the figure-tree screens share: the frame's search as the search field, scrolling
 * of its tree, and the time their figures are for.
 */
#include "ui/screens/figure_tree_screen.h"

#include <QDateTime>
#include <QLineEdit>
#include <QScrollBar>

#include "ui/kit/figure_tree.h"

namespace zorvik::ui {

FigureTreeScreen::FigureTreeScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell) {}

QWidget* FigureTreeScreen::searchField() const {
    return frame_.search;
}

void FigureTreeScreen::scrollToTop() {
    frame_.tree->verticalScrollBar()->setValue(0);
}

std::int64_t FigureTreeScreen::now() const {
    // Zero means not pinned, so a pinned time of 0 falls back to the clock.
    return nowMs_ != 0 ? nowMs_ : QDateTime::currentMSecsSinceEpoch();
}

}  // namespace zorvik::ui
