/*
 * Turns the arrow keys into moving between a fixed list of buttons: each key press on a watched
 * button moves the focus to its neighbour and clicks that neighbour. Tab order is left alone.
 */
#include "ui/kit/arrow_focus.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <algorithm>

namespace zorvik::ui {

ArrowFocus::ArrowFocus(const std::vector<QAbstractButton*>& buttons)
    : QObject(buttons.front()), buttons_(buttons) {
    for (QAbstractButton* b : buttons_) {
        b->installEventFilter(this);
    }
}

void ArrowFocus::link(const std::vector<QAbstractButton*>& buttons) {
    if (!buttons.empty()) {
        new ArrowFocus(buttons);
    }
}

bool ArrowFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Up || key == Qt::Key_Left) {
        step = -1;
    } else if (key == Qt::Key_Down || key == Qt::Key_Right) {
        step = 1;
    } else {
        return false;
    }
    const auto it = std::find(buttons_.begin(), buttons_.end(), watched);
    if (it == buttons_.end()) {
        return false;
    }
    // Example: on the first button, Up gives -1, so nothing moves. The key is still consumed, so
    // arrows never fall through to the button's own handling.
    const auto at = static_cast<int>(it - buttons_.begin()) + step;
    if (at >= 0 && at < static_cast<int>(buttons_.size())) {
        // As with radio buttons, the arrow picks the tile it moves to.
        QAbstractButton* next = buttons_[static_cast<std::size_t>(at)];
        next->setFocus(Qt::TabFocusReason);
        next->click();
    }
    return true;
}

}  // namespace zorvik::ui
