/*
 * Implements the command palette as a scrim over the parent, with a centred panel holding a search
 * field, a list and an empty-state label. Each query passes the stored commands to
 * appcore::filterPalette, whose header and command rows fill a flat list model painted by the
 * delegate. The view tracks the highlight as a model row and moves it only over command rows.
 * Enter or a click copies the chosen command, hides the palette and emits commandChosen.
 */
#include "ui/shell/palette_view.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

void PaletteModel::setRows(std::vector<appcore::PaletteRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PaletteModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PaletteModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return qs(row.text);
        case HeaderRole:
            return row.header;
        // The row's index into the command list given to open(); highlighted() checks it against
        // that list.
        case CommandRole:
            return row.command;
        default:
            return {};
    }
}

Qt::ItemFlags PaletteModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Headers stay enabled but not selectable, so the selection never lands on one.
    if (rows_[static_cast<std::size_t>(index.row())].header) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void PaletteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    // Without a theme there are no colours to paint with, so the default item drawing is used.
    if (theme == nullptr) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const auto& t = theme->tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Insets the row 4 pixels on each side and 1 pixel top and bottom, so adjacent selected
    // backgrounds show a gap between their rounded edges.
    const QRect r = option.rect.adjusted(4, 1, -4, -1);
    const bool header = index.data(PaletteModel::HeaderRole).toBool();
    QFont font = option.font;
    if (header) {
        font.setPixelSize(11);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkFaint));
        painter->drawText(r.adjusted(12, 6, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString().toUpper());
    } else {
        if (option.state & QStyle::State_Selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme->color(t.accentSoft));
            painter->drawRoundedRect(r, 6, 6);
        }
        font.setPixelSize(14);
        painter->setFont(font);
        painter->setPen(theme->color(t.ink));
        painter->drawText(r.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
    }
    painter->restore();
}

QSize PaletteDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {200, index.data(PaletteModel::HeaderRole).toBool() ? 30 : 36};
}

CommandPaletteView::CommandPaletteView(QWidget* parent) : QWidget(parent) {
    setObjectName("scrim");
    setAttribute(Qt::WA_StyledBackground);
    panel_ = new QFrame(this);
    panel_->setObjectName("palettePanel");
    panel_->setAccessibleName(text("shell.palette.title"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    search_ = new QLineEdit(panel_);
    search_->setObjectName("paletteSearch");
    search_->setPlaceholderText(text("shell.palette.placeholder"));
    search_->setAccessibleName(text("shell.palette.placeholder"));
    list_ = new QListView(panel_);
    list_->setObjectName("paletteList");
    list_->setModel(&model_);
    list_->setItemDelegate(new PaletteDelegate(list_));
    // The list never takes focus, so typing stays in the search field, whose event filter moves
    // the highlight.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAccessibleName(text("shell.palette.title"));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    empty_ = makeLabel(text("shell.palette.empty"), "muted", panel_);
    empty_->setObjectName("paletteEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 24, 0, 24);
    column->addWidget(search_);
    column->addWidget(list_, 1);
    column->addWidget(empty_);
    search_->installEventFilter(this);
    parent->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });
    // A click on a header is ignored; a click on a command highlights it and runs it at once.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.data(PaletteModel::HeaderRole).toBool()) {
            highlightRow(index.row());
            runHighlighted();
        }
    });
    hide();
}

void CommandPaletteView::open(std::vector<appcore::PaletteCommand> commands) {
    commands_ = std::move(commands);
    focusBefore_ = QApplication::focusWidget();
    // Signals are blocked while clearing, so refilter runs exactly once below, whether or not the
    // field held text.
    search_->blockSignals(true);
    search_->clear();
    search_->blockSignals(false);
    refilter();
    fitParent();
    show();
    raise();
    search_->setFocus(Qt::ShortcutFocusReason);
}

void CommandPaletteView::close() {
    if (!isVisible()) {
        return;
    }
    hide();
    if (focusBefore_) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
}

void CommandPaletteView::refilter() {
    model_.setRows(appcore::filterPalette(commands_, search_->text().toStdString()));
    // With no rows the list is hidden and the empty-state label is shown in its place.
    const bool none = model_.rowCount() == 0;
    empty_->setVisible(none);
    list_->setVisible(!none);
    // The highlight returns to the first entry whenever the query changes.
    highlighted_ = -1;
    // From -1, a step of +1 clamps to the first command row and skips any header: rows [header,
    // command, command] highlight row 1. With no command rows the selection is cleared.
    move(+1);
}

const appcore::PaletteCommand* CommandPaletteView::highlighted() const {
    if (highlighted_ < 0 || highlighted_ >= model_.rowCount()) {
        return nullptr;
    }
    const int command = model_.rows()[static_cast<std::size_t>(highlighted_)].command;
    // A row whose command index falls outside the stored commands yields no highlight.
    if (command < 0 || command >= static_cast<int>(commands_.size())) {
        return nullptr;
    }
    return &commands_[static_cast<std::size_t>(command)];
}

QStringList CommandPaletteView::visibleLabels() const {
    QStringList out;
    for (const auto& row : model_.rows()) {
        if (!row.header) {
            out << qs(row.text);
        }
    }
    return out;
}

void CommandPaletteView::highlightRow(int row) {
    highlighted_ = row;
    if (row < 0) {
        list_->clearSelection();
        return;
    }
    const QModelIndex index = model_.index(row);
    list_->setCurrentIndex(index);
    list_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(index);
}

void CommandPaletteView::move(int step) {
    const auto& rows = model_.rows();
    // Collects the model rows that hold commands, so moves count only those and skip headers.
    std::vector<int> commandRows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].header) {
            commandRows.push_back(static_cast<int>(i));
        }
    }
    if (commandRows.empty()) {
        highlightRow(-1);
        return;
    }
    auto it = std::find(commandRows.begin(), commandRows.end(), highlighted_);
    int position = it == commandRows.end() ? -1 : static_cast<int>(it - commandRows.begin());
    // INT_MIN and INT_MAX stand for Home and End. They are checked before any arithmetic, since
    // adding them to a position could overflow.
    if (step == INT_MIN) {
        position = 0;
    } else if (step == INT_MAX) {
        position = static_cast<int>(commandRows.size()) - 1;
    } else {
        // Example: with command rows [1, 2, 4] and row 4 highlighted (position 2), a step of +1
        // clamps 3 to 2 and stays on row 4. With nothing highlighted, a step of -1 clamps -2 to 0
        // and picks row 1.
        position = std::clamp(position + step, 0, static_cast<int>(commandRows.size()) - 1);
    }
    highlightRow(commandRows[static_cast<std::size_t>(position)]);
}

void CommandPaletteView::runHighlighted() {
    if (const auto* command = highlighted()) {
        // The command is copied before hiding and emitting, so the signal's value does not depend
        // on commands_ if a receiver reopens the palette. hide() is used rather than close(), so
        // no focus is restored here.
        const appcore::PaletteCommand chosen = *command;
        focusBefore_ = nullptr;  // the command decides where focus goes
        hide();
        Q_EMIT commandChosen(chosen);
    }
}

void CommandPaletteView::fitParent() {
    if (QWidget* p = parentWidget()) {
        setGeometry(p->rect());
        // Example: a 1000 by 700 parent gives a 560 by 440 panel at x = 220, y = 96; a 400 by 500
        // parent gives a 352 by 380 panel at x = 24.
        const int width = std::min(560, p->width() - 48);
        const int height = std::min(440, p->height() - 120);
        panel_->setGeometry((p->width() - width) / 2, 96, width, height);
    }
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
    // Resizes are followed only while the palette shows; open() fits it to the parent each time it
    // opens.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        fitParent();
    }
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
                move(-1);
                return true;
            case Qt::Key_Down:
                move(+1);
                return true;
            case Qt::Key_Home:
                move(INT_MIN);
                return true;
            case Qt::Key_End:
                move(INT_MAX);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                runHighlighted();
                return true;
            case Qt::Key_Escape:
                close();
                return true;
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // Tab and Backtab are swallowed, so focus cannot leave the search field while the
                // palette is open.
                return true;
            default:
                break;
        }
    }
    if (watched == search_ && event->type() == QEvent::FocusAboutToChange) {
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::mousePressEvent(QMouseEvent* event) {
    // A press outside the panel closes the palette. Either way the press is accepted, so it goes
    // no further.
    if (!panel_->geometry().contains(event->pos())) {
        close();
    }
    event->accept();
}

}  // namespace zorvik::ui
