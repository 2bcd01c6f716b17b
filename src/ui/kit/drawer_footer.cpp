/*
 * Builds the button row at the foot of a drawer: delete on the left, then a stretch, then Cancel
 * and Save on the right. Each button is named from the prefix. makeRecordFooter wraps
 * makeDrawerFooter, taking its texts from catalogue keys and showing delete only for a stored
 * record. TwoStepDelete keeps one flag between presses of a delete button: confirmed asks on the
 * first press, and reset takes the question back.
 */
#include "ui/kit/drawer_footer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <utility>

#include "ui/kit/text.h"

namespace zorvik::ui {

DrawerFooter makeDrawerFooter(QWidget* parent, const QString& prefix, const QString& removeText,
                              const char* removeRole, const QString& cancelText,
                              const QString& saveText) {
    DrawerFooter footer;
    footer.remove = new QPushButton(removeText, parent);
    footer.remove->setObjectName(prefix + "Delete");
    footer.remove->setProperty("role", removeRole);
    footer.cancel = new QPushButton(cancelText, parent);
    footer.cancel->setObjectName(prefix + "Cancel");
    footer.save = new QPushButton(saveText, parent);
    footer.save->setObjectName(prefix + "Save");
    footer.save->setProperty("role", "primary");
    // The buttons have the caller's widget as parent, but the row is created without one; it has
    // an owner only once the caller adds it to a layout or widget.
    footer.row = new QHBoxLayout;
    footer.row->addWidget(footer.remove);
    footer.row->addStretch(1);
    footer.row->addWidget(footer.cancel);
    footer.row->addWidget(footer.save);
    return footer;
}

DrawerFooter makeRecordFooter(QWidget* parent, const QString& prefix, std::string_view keys,
                              const char* removeRole, bool stored) {
    // Keys are joined by plain concatenation: keys "rule." yield "rule.delete", "rule.cancel", and
    // "rule.save" or "rule.create".
    const std::string k(keys);
    DrawerFooter footer =
        makeDrawerFooter(parent, prefix, text(k + "delete"), removeRole, text(k + "cancel"),
                         text(k + (stored ? "save" : "create")));
    footer.remove->setVisible(stored);
    // Each button's visible text becomes its spoken name.
    for (QPushButton* b : {footer.remove, footer.cancel, footer.save}) {
        b->setAccessibleName(b->text());
    }
    return footer;
}

TwoStepDelete::TwoStepDelete(QPushButton* button, QString text, QString confirmText)
    : button_(button), text_(std::move(text)), confirmText_(std::move(confirmText)) {}

bool TwoStepDelete::confirmed() {
    // Once asked, every later press counts as the second, until reset.
    if (asked_) {
        return true;
    }
    asked_ = true;
    button_->setText(confirmText_);
    button_->setAccessibleName(confirmText_);
    return false;
}

void TwoStepDelete::reset() {
    // Does nothing when the question was not asked, so calling it on every edit is harmless.
    if (asked_) {
        asked_ = false;
        button_->setText(text_);
    }
}

}  // namespace zorvik::ui
