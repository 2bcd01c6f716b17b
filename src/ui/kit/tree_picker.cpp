/*
 * Implements a button that opens a popup frame holding a search field above a list. openList
 * clears the search field and fills the list. Each time the search text changes, fill asks the
 * rows provider for the query, keeps the result in shown_ and mirrors it row for row into the item
 * model. choose maps a list row back to shown_, closes the popup and emits either chosen or
 * createRequested. The button filters the search field's key presses, so the arrow keys move the
 * list selection while focus stays in the search field.
 */
#include "ui/kit/tree_picker.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {
// Each depth level indents a row's label by this many spaces, so a row at depth 2 gets eight
// leading spaces.
constexpr int kIndentSpaces = 4;
constexpr int kListHeight = 280;
}  // namespace

TreePicker::TreePicker(QWidget* parent) : QPushButton(parent) {
    setProperty("role", "picker");
    setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
    // As a Qt::Popup the frame is a top-level window that closes when the user clicks outside it.
    // Because its parent is the button, it is deleted with the button.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName("treePickerPopup");
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popup_);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    search_ = new QLineEdit(popup_);
    search_->setPlaceholderText(ui::text("tx-picker.search"));
    search_->setAccessibleName(ui::text("tx-picker.search"));
    search_->setClearButtonEnabled(true);
    list_ = new QListView(popup_);
    model_ = new QStandardItemModel(this);
    list_->setModel(model_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true);
    column->addWidget(search_);
    column->addWidget(list_);
    // The filter lets eventFilter see the search field's keys before the line edit handles them.
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { fill(); });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { choose(i.row()); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
    connect(this, &QPushButton::clicked, this, &TreePicker::openList);
}

TreePicker::~TreePicker() = default;

void TreePicker::setCurrent(const QString& id, const QString& label) {
    id_ = id;
    setText(label);
}

bool TreePicker::listOpen() const {
    return popup_->isVisible();
}

void TreePicker::openList() {
    search_->clear();
    fill();
    // The popup is never narrower than 280 px, even under a narrower button.
    const int width = std::max(this->width(), 280);
    popup_->resize(width, kListHeight);
    // The popup is placed directly below the button, converted to screen coordinates.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    search_->setFocus(Qt::PopupFocusReason);
}

void TreePicker::closeList() {
    popup_->hide();
    setFocus(Qt::OtherFocusReason);
}

void TreePicker::fill() {
    // With no provider set, the list is empty. shown_ keeps the rows in model order, so choose can
    // index it with a list row number.
    shown_ = rows_ ? rows_(search_->text().toStdString()) : std::vector<appcore::tx::PickerRow>{};
    model_->clear();
    int current = 0;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const auto& row = shown_[i];
        QString label = QString(row.depth * kIndentSpaces, QChar(' ')) + qs(row.label);
        if (!row.detail.empty()) {
            label += QStringLiteral("  ·  ") + qs(row.detail);
        }
        auto* item = new QStandardItem(label);
        item->setData(qs(row.id), Qt::UserRole);
        item->setToolTip(qs(row.label));
        model_->appendRow(item);
        // With an empty query, the row whose id matches the current choice is preselected. Create
        // rows are skipped, so an id shared with one of them cannot select it.
        if (!row.create && qs(row.id) == id_ && search_->text().isEmpty()) {
            current = static_cast<int>(i);
        }
    }
    // Once the user has typed something, the first row the provider returned is preselected, so
    // Enter takes it.
    if (!search_->text().isEmpty()) {
        current = 0;
    }
    if (model_->rowCount() > 0) {
        list_->setCurrentIndex(model_->index(current, 0));
    }
}

void TreePicker::choose(int row) {
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        return;
    }
    // The entry and the trimmed query are read before closing. createRequested carries the text
    // the user typed.
    const auto entry = shown_[static_cast<std::size_t>(row)];
    const QString query = search_->text().trimmed();
    closeList();
    if (entry.create) {
        Q_EMIT createRequested(query);
        return;
    }
    setCurrent(qs(entry.id), qs(entry.label));
    Q_EMIT chosen(id_, text());
}

void TreePicker::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Only unmodified keys open the list. Combinations such as Shift+Down fall through to the
    // button's own handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
         key == Qt::Key_Down) &&
        event->modifiers() == Qt::NoModifier) {
        openList();
        return;
    }
    QPushButton::keyPressEvent(event);
}

bool TreePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int rows = model_->rowCount();
        // at is -1 when no row is current. Down then moves to row 0, and Enter passes -1, which
        // choose ignores.
        const int at = list_->currentIndex().row();
        switch (key->key()) {
            case Qt::Key_Down:
                if (rows > 0) {
                    // The row is clamped to the list's ends. For example, Down on the last of 5
                    // rows stays on row 4.
                    list_->setCurrentIndex(model_->index(std::min(at + 1, rows - 1), 0));
                }
                return true;
            case Qt::Key_Up:
                if (rows > 0) {
                    list_->setCurrentIndex(model_->index(std::max(at - 1, 0), 0));
                }
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                choose(at);
                return true;
            case Qt::Key_Escape:
                closeList();
                return true;
            default:
                break;
        }
    }
    // Other keys, and every event of other watched objects, go on to the line edit as usual.
    return QPushButton::eventFilter(watched, event);
}

}  // namespace zorvik::ui
