/*
 * Asks which part of a series an action covers. It builds one radio button per option the core
 * supplies, each with a wrapped detail line and, when the option has one, a warning line tinted
 * with the theme's warning ink. Each radio is registered in the button group under its SeriesScope
 * value as an int, so choose checks a radio by scope and scope() casts the checked id back.
 * Confirm accepts the dialog and cancel rejects it; callers read scope() once the dialog has been
 * accepted.
 */
#include "ui/drawers/transaction/scope_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

ScopeDialog::ScopeDialog(const appcore::tx::ScopeDialog& texts, QWidget* parent) : QDialog(parent) {
    setObjectName("txScopeDialog");
    setWindowTitle(qs(texts.title));
    // A fixed minimum width keeps the wrapped detail lines from squeezing into a narrow column.
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addWidget(makeLabel(qs(texts.title), "section", this));
    auto* subtitle = makeLabel(qs(texts.subtitle), "muted", this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    group_ = new QButtonGroup(this);
    for (const auto& option : texts.options) {
        auto* radio = new QRadioButton(qs(option.label), this);
        radio->setAccessibleName(qs(option.label));
        // The id is the scope itself, which is what lets scope() turn checkedId straight back into
        // a SeriesScope.
        group_->addButton(radio, static_cast<int>(option.scope));
        column->addWidget(radio);
        auto* detail = makeLabel(qs(option.detail), "faint", this);
        detail->setWordWrap(true);
        detail->setContentsMargins(24, 0, 0, 0);
        column->addWidget(detail);
        if (!option.warning.empty()) {
            auto* warning = makeLabel(qs(option.warning), "faint", this);
            warning->setContentsMargins(24, 0, 0, 0);
            // Without a theme instance the warning keeps the label's default colour.
            if (const Theme* theme = Theme::instance()) {
                warning->setStyleSheet(
                    QStringLiteral("color: %1;").arg(qs(theme->tokens().warningInk)));
            }
            column->addWidget(warning);
        }
    }
    // The core's preselected scope is checked before the dialog opens; a scope with no radio
    // leaves every radio unchecked.
    choose(texts.preselected);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(text("tx-drawer.button.cancel"), this);
    auto* confirm = new QPushButton(qs(texts.confirm), this);
    confirm->setObjectName("txScopeConfirm");
    // The style sheet picks the confirm button's look from this role property; a destructive
    // action gets the destructive style.
    confirm->setProperty("role", texts.destructive ? "destructive" : "primary");
    // As the default button, confirm is the one Enter presses.
    confirm->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

ledger::SeriesScope ScopeDialog::scope() const {
    return static_cast<ledger::SeriesScope>(group_->checkedId());
}

void ScopeDialog::choose(ledger::SeriesScope scope) {
    // A scope not registered in the group finds no button, and the current choice stays as it was.
    if (auto* b = group_->button(static_cast<int>(scope))) {
        b->setChecked(true);
    }
}

}  // namespace zorvik::ui
