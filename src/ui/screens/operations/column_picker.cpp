/*
 * Shows a floating list of journal columns inside the window: ColumnPicker owns the rows and the
 * reset button, and each ColumnPickerRow handles one column's mouse and keys. Rows never change
 * the column set themselves; they emit the picker's toggled or reordered signals, and setColumns
 * deletes and rebuilds all rows from new lists. A drag runs from a row's press, through dragTo on
 * each move, to drop on release, and the picker works out which shown row lies under the pointer.
 * popUp installs an application-wide event filter and dismiss removes it, so a press anywhere else
 * closes the picker.
 */
#include "ui/screens/operations/column_picker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "insights/operations_view.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

using ledger::OperationColumn;

namespace {

// A drag begins only after this much pointer movement, so a click still toggles.
constexpr int kDragStartPx = 4;
// Height of each row, and of the grip handle inside it.
constexpr int kRowHeight = 34;
// Fixed width of the whole pop-over; popUp uses it to right-align the picker under the anchor.
constexpr int kWidth = 260;

// Reads one colour from the current theme through a pointer to a ThemeTokens member, such as
// &ThemeTokens::accent; without a Theme instance every token comes back gray.
QColor token(const std::string appcore::ThemeTokens::*member) {
    const Theme* theme = Theme::instance();
    return theme ? theme->color(theme->tokens().*member) : QColor(Qt::gray);
}

// Six dots: the grip a shown column is dragged by.
class GripHandle : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // Two columns of three dots around the centre: x at −2.5 and +2.5, y at −5, 0 and +5, each dot
    // with radius 1.5.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(token(&appcore::ThemeTokens::inkFaint));
        const QPointF c = QRectF(rect()).center();
        for (int col = 0; col < 2; ++col) {
            for (int row = -1; row <= 1; ++row) {
                p.drawEllipse(QPointF(c.x() - 2.5 + col * 5, c.y() + row * 5), 1.5, 1.5);
            }
        }
    }
};

// The check box as drawn, not a widget of its own: the whole row is the control.
class CheckMark : public QWidget {
  public:
    // Transparent to the mouse, so presses reach the row beneath, which owns both click and drag.
    CheckMark(bool on, QWidget* parent) : QWidget(parent), on_(on) {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1-px outline falls on pixel centres and is not cut at the
        // edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(token(&appcore::ThemeTokens::accent));
            p.drawRoundedRect(r, 4, 4);
            // A 12-px check drawn at offset 2 sits centred in the 16-px box.
            p.drawPixmap(2, 2, iconPixmap("check", token(&appcore::ThemeTokens::accentInk), 12));
        } else {
            p.setPen(QPen(token(&appcore::ThemeTokens::lineStrong), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 4, 4);
        }
    }

  private:
    bool on_;
};

}  // namespace

// Only shown rows get a grip handle; a hidden row puts a 16-px spacing in its place, so the check
// marks of both kinds line up.
ColumnPickerRow::ColumnPickerRow(ColumnPicker* picker, OperationColumn column, bool shown,
                                 QWidget* parent)
    : QWidget(parent), picker_(picker), column_(column), shown_(shown) {
    setObjectName(QStringLiteral("columnPickerRow-") +
                  QString::fromUtf8(ledger::operationColumnId(column).data()));
    // StrongFocus lets the row take focus by Tab and by click, which the keyboard toggle and the
    // arrow moves depend on.
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    const QString label = qs(insights::columnLabel(i18n::currentLanguage(), column));
    setAccessibleName(label);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 0, 10, 0);
    line->setSpacing(8);
    if (shown) {
        handle_ = new GripHandle(this);
        handle_->setObjectName("columnPickerHandle");
        handle_->setFixedSize(16, kRowHeight);
        handle_->setCursor(Qt::OpenHandCursor);
        const QString drag = text("operations.columns.drag", {{"label", label.toStdString()}});
        handle_->setToolTip(drag);
        handle_->setAccessibleName(drag);
        line->addWidget(handle_);
    } else {
        line->addSpacing(16);
    }
    line->addWidget(new CheckMark(shown, this));
    auto* name = new QLabel(label, this);
    // The label, like the check mark, passes mouse events through to the row.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(name, 1);
}

// Repaints only when the state actually changes, since dragTo calls this for every row on each
// mouse move.
void ColumnPickerRow::setDropTarget(bool on) {
    if (dropTarget_ != on) {
        dropTarget_ = on;
        update();
    }
}

void ColumnPickerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Shaded while dragged, focused or hovered; a drop target also gets an accent outline inset a
    // pixel further, so both can show at once.
    if (dragging_ || hasFocus() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(token(&appcore::ThemeTokens::surfaceSunken));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
    }
    if (dropTarget_) {
        p.setPen(QPen(token(&appcore::ThemeTokens::accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 2, -3, -2), 6, 6);
    }
}

// Only a left press can start a click or a drag. It records where the press happened and whether
// it landed on the handle, because only a press on the handle may become a drag.
void ColumnPickerRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return QWidget::mousePressEvent(event);
    }
    pressed_ = true;
    fromHandle_ = handle_ && handle_->geometry().contains(event->position().toPoint());
    dragging_ = false;
    pressAt_ = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
}

// Movement after a press elsewhere on the row is ignored, so that press stays a click. From the
// handle, a drag starts once the Manhattan distance reaches kDragStartPx: moving 3 px right and 1
// px down (3 + 1 = 4) starts it, while 2 + 1 does not.
void ColumnPickerRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !fromHandle_) {
        return;
    }
    if (!dragging_ && (event->position().toPoint() - pressAt_).manhattanLength() >= kDragStartPx) {
        dragging_ = true;
        handle_->setCursor(Qt::ClosedHandCursor);
        update();
    }
    if (dragging_) {
        // Passes global coordinates, because the pointer may by now be over a different row.
        picker_->dragTo(this, event->globalPosition().toPoint());
    }
}

// Ends a drag with a drop; otherwise the release counts as a click only if the pointer is still
// over the row, so pressing and then leaving the row toggles nothing.
void ColumnPickerRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        handle_->setCursor(Qt::OpenHandCursor);
        // The drop may rebuild the rows and delete this one: nothing after it.
        picker_->drop(this, event->globalPosition().toPoint());
        return;
    }
    if (rect().contains(event->position().toPoint())) {
        // The row does not change its own check; it emits the picker's signal, and the check
        // changes only when setColumns rebuilds the rows.
        Q_EMIT picker_->toggled(column_);
    }
}

void ColumnPickerRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        Q_EMIT picker_->toggled(column_);
        return;
    }
    // The Alt branch must come before the plain-arrow branch, or plain arrow handling would take
    // these keys.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && (event->modifiers() & Qt::AltModifier)) {
        // The keyboard's drag: the column trades places with its shown neighbour.
        const auto& v = picker_->visible_;
        auto it = std::find(v.begin(), v.end(), column_);
        // A hidden row, or a column missing from visible_, does nothing; neither does moving the
        // first shown column up or the last one down, since at then falls outside 0..size−1. With
        // visible_ = A, B, C, Alt+Up on B gives at = 0 and emits reordered(B, A).
        if (shown_ && it != v.end()) {
            const auto at = std::distance(v.begin(), it) + (key == Qt::Key_Up ? -1 : 1);
            if (at >= 0 && at < static_cast<long>(v.size())) {
                Q_EMIT picker_->reordered(column_, v[static_cast<std::size_t>(at)]);
            }
        }
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Arrows stay among the rows; Tab also reaches "По умолчанию".
        const auto& rows = picker_->items_;
        auto it = std::find(rows.begin(), rows.end(), this);
        if (it != rows.end()) {
            const auto at = std::distance(rows.begin(), it) + (key == Qt::Key_Up ? -1 : 1);
            // Focus stops at the first and last rows instead of wrapping around.
            if (at >= 0 && at < static_cast<long>(rows.size())) {
                rows[static_cast<std::size_t>(at)]->setFocus(Qt::TabFocusReason);
            }
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

// Parented to the window rather than placed in a layout, so it floats over the window's content
// and popUp positions it; it starts hidden.
ColumnPicker::ColumnPicker(QWidget* window) : QFrame(window) {
    setObjectName("columnPicker");
    setAccessibleName(text("operations.columns.title"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    // The background and border colours are read from the theme once, here.
    setStyleSheet(QStringLiteral("#columnPicker { background: %1; border: 1px solid %2; "
                                 "border-radius: 10px; }")
                      .arg(token(&appcore::ThemeTokens::surface).name(),
                           token(&appcore::ThemeTokens::line).name()));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(8, 0, 0, 4);
    head->addWidget(makeLabel(text("operations.columns.title"), "section", this), 1);
    reset_ = new QPushButton(text("operations.columns.reset"), this);
    reset_->setObjectName("columnPickerReset");
    reset_->setProperty("role", "ghost");
    reset_->setCursor(Qt::PointingHandCursor);
    head->addWidget(reset_);
    column->addLayout(head);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    connect(reset_, &QPushButton::clicked, this, [this] { Q_EMIT resetRequested(); });
    hide();
}

ColumnPickerRow* ColumnPicker::row(OperationColumn column) const {
    for (auto* r : items_) {
        if (r->column() == column) {
            return r;
        }
    }
    return nullptr;
}

// Remembers which column's row had focus before the rows are destroyed, and later moves focus to
// that column's new row if the picker is open.
void ColumnPicker::setColumns(const std::vector<OperationColumn>& available,
                              const std::vector<OperationColumn>& visible) {
    std::optional<OperationColumn> focused;
    for (auto* r : items_) {
        if (r->hasFocus()) {
            focused = r->column();
        }
    }
    visible_ = visible;
    // Removes every layout item, including spacings and the divider. Widgets are hidden at once
    // but deleted later, because this can run from a signal emitted inside one of these rows' own
    // event handlers.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    items_.clear();
    // The Tab chain starts at the reset button and runs through the rows in display order.
    QWidget* previous = reset_;
    auto add = [&](OperationColumn c, bool shown) {
        auto* r = new ColumnPickerRow(this, c, shown, this);
        rows_->addWidget(r);
        // Shown now, not on the layout's later pass, so that it can take the focus.
        if (isVisible()) {
            r->show();
        }
        items_.push_back(r);
        setTabOrder(previous, r);
        previous = r;
    };
    for (auto c : visible) {
        add(c, true);
    }
    bool divided = false;
    // Hidden columns follow in the order of available, skipping any already shown; the divider
    // goes in once, before the first hidden column, and not at all when every available column is
    // shown.
    for (auto c : available) {
        if (std::find(visible.begin(), visible.end(), c) != visible.end()) {
            continue;
        }
        if (!divided) {
            auto* divider = new QFrame(this);
            divider->setObjectName("columnPickerDivider");
            divider->setFixedHeight(1);
            divider->setStyleSheet(
                QStringLiteral("background: %1;").arg(token(&appcore::ThemeTokens::line).name()));
            rows_->addSpacing(4);
            rows_->addWidget(divider);
            rows_->addSpacing(4);
            divided = true;
        }
        add(c, false);
    }
    // Resizes the frame to fit the new number of rows.
    adjustSize();
    if (focused && isVisible()) {
        if (auto* r = row(*focused)) {
            r->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Places the picker so its right edge meets the anchor's right edge, 6 px below the anchor, in
// window coordinates, then clamps x to keep 8 px from both window edges. With a 500-px window and
// the 260-px width, x stays between 8 and 232; in a window narrower than 276 px, max(8, …) pins it
// at 8.
void ColumnPicker::popUp(QWidget* anchor) {
    anchor_ = anchor;
    QWidget* window = parentWidget();
    adjustSize();
    QPoint at = anchor->mapTo(window, QPoint(anchor->width() - width(), anchor->height() + 6));
    at.setX(std::clamp(at.x(), 8, std::max(8, window->width() - width() - 8)));
    move(at);
    raise();
    show();
    // Filtering every application event lets a press anywhere close the picker; dismiss removes
    // the filter.
    qApp->installEventFilter(this);
    if (!items_.empty()) {
        items_.front()->setFocus(Qt::PopupFocusReason);
    }
}

// Does nothing once the picker is hidden, so closed is emitted once per opening.
void ColumnPicker::dismiss() {
    if (!isVisible()) {
        return;
    }
    qApp->removeEventFilter(this);
    hide();
    Q_EMIT closed();
}

// Only watches events: it always passes the event on, so the press that closes the picker still
// reaches its target.
bool ColumnPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && isVisible() && watched->isWidgetType()) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const bool inside = rect().contains(mapFromGlobal(global));
        // A press on the button that opened it is that button's: its click closes it.
        const bool onAnchor = anchor_ && anchor_->rect().contains(anchor_->mapFromGlobal(global));
        if (!inside && !onAnchor) {
            dismiss();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ColumnPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Only shown rows count, so a drop over the hidden part or over the divider finds no target.
ColumnPickerRow* ColumnPicker::visibleRowAt(QPoint globalPos) const {
    for (auto* r : items_) {
        if (r->shown() && r->rect().contains(r->mapFromGlobal(globalPos))) {
            return r;
        }
    }
    return nullptr;
}

// Marks at most one row as the target, the shown row under the pointer, and never the dragged row
// itself; every other row is cleared.
void ColumnPicker::dragTo(ColumnPickerRow* dragged, QPoint globalPos) {
    ColumnPickerRow* over = visibleRowAt(globalPos);
    for (auto* r : items_) {
        r->setDropTarget(r == over && r != dragged);
    }
}

// Clears all target marks before emitting, because reordered may lead to a rebuild that deletes
// these rows. A drop on the dragged row itself, or outside the shown rows, emits nothing.
void ColumnPicker::drop(ColumnPickerRow* dragged, QPoint globalPos) {
    ColumnPickerRow* over = visibleRowAt(globalPos);
    for (auto* r : items_) {
        r->setDropTarget(false);
    }
    if (over && over != dragged) {
        Q_EMIT reordered(dragged->column(), over->column());
    }
}

}  // namespace zorvik::ui
