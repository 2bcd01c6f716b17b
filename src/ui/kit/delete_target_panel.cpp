/*
 * Builds a caption, a combo box of reassignment targets and a danger button in one column, and
 * keeps the panel hidden until open is called. open refills the choice, shows the panel and moves
 * the focus to the choice. After the pending layout, it scrolls the owning scroll area so the
 * confirm button is visible.
 */
#include "ui/kit/delete_target_panel.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kit/text.h"

namespace zorvik::ui {

DeleteTargetPanel::DeleteTargetPanel(const QString& prefix, const QString& caption,
                                     const QString& confirmText, QScrollArea* scroll,
                                     QWidget* parent)
    : QWidget(parent), scroll_(scroll) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(6);
    column->addWidget(makeLabel(caption, "muted", this));
    targets_ = new QComboBox(this);
    // The object names are built from the prefix, so each drawer's panel can be found by name.
    targets_->setObjectName(prefix + "Reassign");
    targets_->setAccessibleName(caption);
    column->addWidget(targets_);
    confirm_ = new QPushButton(confirmText, this);
    confirm_->setObjectName(prefix + "ConfirmDelete");
    confirm_->setProperty("role", "danger");
    confirm_->setAccessibleName(confirmText);
    column->addWidget(confirm_, 0, Qt::AlignRight);
    // The panel is hidden from the start; only open shows it.
    hide();
}

void DeleteTargetPanel::open(const QString& first,
                             const std::vector<std::pair<QString, QString>>& namesAndIds) {
    {
        // Signals are blocked while the list is rebuilt, so clearing and refilling it emits no
        // selection changes to listeners.
        const QSignalBlocker block(targets_);
        targets_->clear();
        // The first entry carries an empty id; each later entry carries the id paired with its
        // name.
        targets_->addItem(first, QString());
        for (const auto& [name, id] : namesAndIds) {
            targets_->addItem(name, id);
        }
    }
    show();
    targets_->setFocus();
    // The choice opens below the fields: bring it into view once it is laid out.
    QTimer::singleShot(0, this, [this] { scroll_->ensureWidgetVisible(confirm_); });
}

}  // namespace zorvik::ui
