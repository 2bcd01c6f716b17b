/*
 * Replaces the toolkit's context menu for text widgets across the whole application. The
 * constructor installs one filter on the application object, so every ContextMenu event passes
 * through eventFilter. eventFilter moves from a scroll-area viewport to its text widget and asks
 * build for a menu. build chooses Copy, Cut and Paste by widget type and enables each from the
 * selection, read-only state and clipboard. When build returns null the event is left alone, so
 * the widget's usual handling runs. Otherwise the menu opens moved inside the window and deletes
 * itself when it closes.
 */
#include "ui/shell/text_context_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include "ui/kit/text.h"

namespace zorvik::ui {

TextContextMenu::TextContextMenu(QObject* parent) : QObject(parent) {
    // Filtering at the application level means no widget has to install anything. It needs qApp to
    // exist, so this object must be created after the application.
    qApp->installEventFilter(this);
}

QMenu* TextContextMenu::build(QWidget* widget) {
    auto* menu = new QMenu(widget);
    menu->setObjectName("textContextMenu");
    // Each action is named after its text key so it can be found by object name. The slot is
    // connected with the menu as context, so the connection ends when the menu is deleted.
    auto add = [menu](const char* key, bool enabled, auto slot) {
        QAction* action = menu->addAction(text(key));
        action->setObjectName(QString::fromLatin1(key));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, slot);
    };
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // Any echo mode other than Normal (for example Password) disables Copy and Cut even when
        // text is selected, so hidden text cannot reach the clipboard.
        const bool secret = line->echoMode() != QLineEdit::Normal;
        add("shell.context.copy", line->hasSelectedText() && !secret, [line] { line->copy(); });
        if (!line->isReadOnly()) {
            add("shell.context.cut", line->hasSelectedText() && !secret, [line] { line->cut(); });
            // The line edit has no canPaste, so Paste is enabled only when the clipboard holds
            // non-empty text. The text edits below use their own canPaste.
            add("shell.context.paste", !QApplication::clipboard()->text().isEmpty(),
                [line] { line->paste(); });
        }
        return menu;
    }
    // QTextEdit and QPlainTextEdit do not inherit from each other, so each needs its own branch
    // with the same three actions.
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        const bool selected = edit->textCursor().hasSelection();
        add("shell.context.copy", selected, [edit] { edit->copy(); });
        if (!edit->isReadOnly()) {
            add("shell.context.cut", selected, [edit] { edit->cut(); });
            add("shell.context.paste", edit->canPaste(), [edit] { edit->paste(); });
        }
        return menu;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        const bool selected = plain->textCursor().hasSelection();
        add("shell.context.copy", selected, [plain] { plain->copy(); });
        if (!plain->isReadOnly()) {
            add("shell.context.cut", selected, [plain] { plain->cut(); });
            add("shell.context.paste", plain->canPaste(), [plain] { plain->paste(); });
        }
        return menu;
    }
    // Labels offer only Copy, and only when mouse selection is switched on. Any other label falls
    // through and gets no menu.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse) {
            add("shell.context.copy", label->hasSelectedText(),
                [label] { QApplication::clipboard()->setText(label->selectedText()); });
            return menu;
        }
    }
    // No branch matched, so the empty menu is freed here instead of being returned.
    delete menu;
    return nullptr;
}

bool TextContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Text edits receive the event on their viewport.
    if (widget != nullptr && widget->objectName() == QLatin1String("qt_scrollarea_viewport")) {
        widget = widget->parentWidget();
    }
    if (widget == nullptr) {
        return false;
    }
    QMenu* menu = build(widget);
    if (menu == nullptr) {
        // Returning false lets the event continue, so widgets this class does not handle keep
        // their default behaviour.
        return false;
    }
    auto* contextEvent = static_cast<QContextMenuEvent*>(event);
    // popup() does not block, so the menu must free itself on close rather than be deleted here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Kept inside the window: the menu opens towards the room there is.
    QPoint at = contextEvent->globalPos();
    const QRect window = widget->window()->geometry();
    const QSize size = menu->sizeHint();
    // Only the right and bottom edges are clamped. For example, a window with right edge 1000, a
    // menu 200 wide and a click at x 900 gives x 800, while a click at x 300 stays at 300.
    at.setX(std::min(at.x(), window.right() - size.width()));
    at.setY(std::min(at.y(), window.bottom() - size.height()));
    menu->popup(at);
    // Consuming the event stops the widget from opening its own toolkit menu as well.
    return true;
}

}  // namespace zorvik::ui
