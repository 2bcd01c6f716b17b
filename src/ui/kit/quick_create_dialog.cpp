/*
 * Builds a dialog that creates a category or counterparty through a caller-supplied function, or
 * picks an existing entry with the same name. Each edit of the name asks the SameName callback for
 * a match and shows the note and the pick button when there is one. Submit trims the name, locks
 * Create and hands the name and kind to the Create callback. Its done callback either shows an
 * error and unlocks, or records the id and name and accepts.
 */
#include "ui/kit/quick_create_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

QuickCreateDialog::QuickCreateDialog(QuickCreateTexts texts, const QString& name,
                                     const std::vector<std::pair<QString, QString>>& kinds,
                                     const QString& defaultKind, SameName sameName, Create create,
                                     QWidget* parent)
    : QDialog(parent),
      texts_(std::move(texts)),
      sameName_(std::move(sameName)),
      createFn_(std::move(create)) {
    setObjectName("quickCreateDialog");
    setWindowTitle(texts_.title);
    setMinimumWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addWidget(makeLabel(texts_.title, "section", this));
    column->addWidget(makeLabel(text("tx-quick.subtitle"), "muted", this));
    column->addSpacing(4);
    column->addWidget(makeLabel(text("tx-quick.name"), "muted", this));
    name_ = new QLineEdit(name, this);
    name_->setObjectName("quickCreateName");
    name_->setAccessibleName(text("tx-quick.name"));
    column->addWidget(name_);
    // Without kinds there is no combo box: kind_ stays null and submit passes an empty kind.
    if (!kinds.empty()) {
        column->addWidget(makeLabel(text("tx-quick.kind"), "muted", this));
        kind_ = new QComboBox(this);
        kind_->setAccessibleName(text("tx-quick.kind"));
        for (const auto& [value, label] : kinds) {
            kind_->addItem(label, value);
        }
        // findData gives -1 when defaultKind is not among the values, and max turns that into the
        // first item.
        kind_->setCurrentIndex(std::max(0, kind_->findData(defaultKind)));
        column->addWidget(kind_);
    }
    note_ = makeLabel({}, "muted", this);
    note_->setWordWrap(true);
    pickExisting_ = new QPushButton(texts_.pickExisting, this);
    pickExisting_->setProperty("role", "ghost");
    column->addWidget(note_);
    column->addWidget(pickExisting_, 0, Qt::AlignLeft);
    error_ = makeLabel({}, "muted", this);
    error_->setWordWrap(true);
    if (const Theme* theme = Theme::instance()) {
        error_->setStyleSheet(QStringLiteral("color: %1;").arg(qs(theme->tokens().errorInk)));
    }
    error_->hide();
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(text("tx-quick.cancel"), this);
    create_ = new QPushButton(text("tx-quick.create"), this);
    create_->setObjectName("quickCreateSubmit");
    create_->setProperty("role", "primary");
    create_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(create_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, &QuickCreateDialog::submit);
    connect(name_, &QLineEdit::textChanged, this, [this] {
        error_->hide();
        refreshNote();
    });
    // Picks the duplicate as the result: the first of the pair is the id and the second is the
    // name.
    connect(pickExisting_, &QPushButton::clicked, this, [this] {
        if (existing_) {
            chosenId_ = existing_->first;
            chosenName_ = existing_->second;
            accept();
        }
    });
    refreshNote();
}

void QuickCreateDialog::refreshNote() {
    // With no SameName callback, nothing is ever reported as a duplicate.
    existing_ = sameName_ ? sameName_(name_->text()) : std::nullopt;
    note_->setVisible(existing_.has_value());
    pickExisting_->setVisible(existing_.has_value());
    if (existing_) {
        note_->setText(
            text(texts_.duplicateKey.toStdString(), {{"name", existing_->second.toStdString()}}));
    }
}

void QuickCreateDialog::submit() {
    // busy_ blocks a second creation while the first is still waiting for done.
    if (busy_) {
        return;
    }
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        error_->setText(text("tx-quick.name-required"));
        error_->show();
        name_->setFocus();
        return;
    }
    busy_ = true;
    create_->setEnabled(false);
    // done may run after the dialog is gone; the QPointer is then null and the callback does
    // nothing.
    QPointer<QuickCreateDialog> self(this);
    createFn_(name, kind_ ? kind_->currentData().toString() : QString(),
              [self, name](QString id, QString error) {
                  if (!self) {
                      return;
                  }
                  self->busy_ = false;
                  self->create_->setEnabled(true);
                  // An empty id means failure: the caller's text is shown, or failedFallback when
                  // that text is empty, and the form stays open with Create enabled again.
                  if (id.isEmpty()) {
                      self->error_->setText(error.isEmpty() ? self->texts_.failedFallback : error);
                      self->error_->show();
                      return;
                  }
                  self->chosenId_ = id;
                  self->chosenName_ = name;
                  self->accept();
              });
}

}  // namespace zorvik::ui
