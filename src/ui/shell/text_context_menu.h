// The one context menu for text everywhere in the window: "Копировать" when text is
// selected, and over an editable field also "Вырезать" and "Вставить". It replaces the
// toolkit's own menus, which would speak the system's language instead of ours.
#pragma once

#include <QObject>

class QMenu;
class QWidget;

namespace zorvik::ui {

class TextContextMenu : public QObject {
    Q_OBJECT
  public:
    explicit TextContextMenu(QObject* parent = nullptr);
    // The menu for `widget` (a line edit, text edit or selectable label), or null when
    // the widget has no text to offer. The caller owns it.
    static QMenu* build(QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zorvik::ui
