/*
 * Builds the two full-window widgets shown outside the shell. LoadingScreen stacks the application
 * icon, a title, a subtitle and an endless progress bar in a centred column. Its texts come from
 * retranslate, which the constructor calls once and which can be called again when the language
 * changes. CriticalScreen lays out a fixed-width panel whose labels stay empty until show receives
 * a failure. show keeps that failure so retranslate can redraw it in new texts, and a click on the
 * panel's button is forwarded as retryRequested.
 */
#include "ui/screens/boot/boot_screens.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("loadingScreen");
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    auto* logo = new QLabel(this);
    logo->setPixmap(applicationIcon().pixmap(56, 56));
    logo->setAlignment(Qt::AlignCenter);
    title_ = makeLabel({}, "section", this);
    title_->setAlignment(Qt::AlignCenter);
    sub_ = makeLabel({}, "faint", this);
    sub_->setAlignment(Qt::AlignCenter);
    auto* progress = new QProgressBar(this);
    // A range of 0 to 0 puts QProgressBar into its busy mode, so it shows activity without a
    // fraction to fill.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(220, 6);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(title_);
    column->addWidget(sub_);
    column->addSpacing(8);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    retranslate();
}

void LoadingScreen::retranslate() {
    title_->setText(text("shell.loading.title"));
    sub_->setText(text("shell.loading.sub"));
    // The accessible name follows the title, so after each retranslate a screen reader announces
    // the title in the current language.
    setAccessibleName(title_->text());
}

CriticalScreen::CriticalScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("criticalScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* panel = new QFrame(this);
    panel->setObjectName("criticalPanel");
    panel->setFixedWidth(560);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(40, 36, 40, 36);
    column->setSpacing(12);
    eyebrow_ = makeLabel({}, "eyebrow", panel);
    eyebrow_->setObjectName("criticalEyebrow");
    title_ = makeLabel({}, "title", panel);
    title_->setObjectName("criticalTitle");
    message_ = makeLabel({}, "subtitle", panel);
    message_->setObjectName("criticalMessage");
    // The message and detail can be selected with the mouse, so the user can copy the failure
    // text.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_ = makeLabel({}, "detail", panel);
    detail_->setObjectName("criticalDetail");
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    button_ = new QPushButton(panel);
    button_->setObjectName("criticalRetry");
    button_->setProperty("role", "primary");
    button_->setCursor(Qt::PointingHandCursor);
    column->addWidget(eyebrow_);
    column->addWidget(title_);
    column->addWidget(message_);
    column->addWidget(detail_);
    column->addSpacing(12);
    column->addWidget(button_, 0, Qt::AlignLeft);
    outer->addWidget(panel, 0, Qt::AlignCenter);
    connect(button_, &QPushButton::clicked, this, &CriticalScreen::retryRequested);
}

void CriticalScreen::show(const appcore::CriticalFailure& failure) {
    // The failure is stored before any text is set, because retranslate calls show with this
    // stored copy to redraw the same failure.
    failure_ = failure;
    const auto texts = appcore::criticalTexts(failure);
    // The eyebrow is upper-cased here in code, so every text the core returns for it is shown in
    // capitals.
    eyebrow_->setText(qs(texts.eyebrow).toUpper());
    title_->setText(qs(texts.title));
    message_->setText(qs(texts.message));
    detail_->setText(qs(texts.detail));
    button_->setText(qs(texts.button));
    // The button's accessible name is set to its text on every show, so it changes whenever the
    // failure or the language changes.
    button_->setAccessibleName(qs(texts.button));
    setAccessibleName(qs(texts.title));
}

QString CriticalScreen::title() const {
    return title_->text();
}

QString CriticalScreen::message() const {
    return message_->text();
}

QString CriticalScreen::detail() const {
    return detail_->text();
}

}  // namespace zorvik::ui
