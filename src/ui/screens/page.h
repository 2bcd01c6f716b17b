// The frame every screen page shares: a scrolled column with a header (eyebrow,
// title, subtitle, actions) on the 8-px grid.
#pragma once

#include <QScrollArea>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace zorvik::ui {

class PageFrame {
  public:
    // Builds the scroll area, header and body inside `screen`.
    explicit PageFrame(QWidget* screen);
    QLabel* eyebrow;
    QLabel* title;
    QLabel* subtitle;
    QHBoxLayout* actions;
    QVBoxLayout* body;
    QScrollArea* scroll;
};

}  // namespace zorvik::ui
