/*
 * Shows one message at a time in a frame whose "kind" property, styled by the theme, marks it as a
 * warning, an error or a success, with a matching icon and a close button. showNotice() replaces
 * the text and kind, dismiss() clears and hides it, and any press on the frame dismisses it too.
 */
#include "ui/shell/notice_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

NoticeBanner::NoticeBanner(QWidget* parent) : QFrame(parent) {
    setObjectName("banner");
    setProperty("kind", "warning");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 10, 10);
    layout->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setFixedSize(18, 18);
    label_ = new QLabel(this);
    label_->setObjectName("bannerText");
    label_->setWordWrap(true);
    close_ = new QPushButton(this);
    close_->setObjectName("bannerClose");
    close_->setProperty("role", "ghost");
    close_->setText(QString::fromUtf8("×"));
    close_->setAccessibleName(ui::text("shell.banner.dismiss"));
    close_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    layout->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QPushButton::clicked, this, &NoticeBanner::dismiss);
    setCursor(Qt::PointingHandCursor);
    hide();
}

void NoticeBanner::showNotice(const QString& message, BannerKind kind) {
    // A message of only whitespace counts as empty and dismisses the banner.
    if (message.trimmed().isEmpty()) {
        dismiss();
        return;
    }
    kind_ = kind;
    setProperty("kind", kind == BannerKind::Error     ? "error"
                        : kind == BannerKind::Success ? "success"
                                                      : "warning");
    label_->setText(message);
    setAccessibleName(message);
    // Changing a dynamic property does not restyle a widget by itself. The banner and each child
    // are unpolished and polished again to pick up style rules that depend on the new kind.
    style()->unpolish(this);
    style()->polish(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        style()->unpolish(child);
        style()->polish(child);
    }
    refreshIcons();
    show();
}

void NoticeBanner::dismiss() {
    // Clearing the label makes text() report an empty string after a dismissal.
    label_->clear();
    hide();
}

QString NoticeBanner::text() const {
    return isVisible() || !isHidden() ? label_->text() : QString();
}

void NoticeBanner::refreshIcons() {
    if (const Theme* theme = Theme::instance()) {
        const auto& t = theme->tokens();
        if (kind_ == BannerKind::Success) {
            icon_->setPixmap(iconPixmap("check", theme->color(t.positive), 18));
            return;
        }
        // Error draws the alert circle in error ink and Warning draws the alert triangle in
        // warning ink, both at 18 pixels. With no theme the icon is left unchanged.
        const bool error = kind_ == BannerKind::Error;
        icon_->setPixmap(iconPixmap(error ? "alert-circle" : "alert-triangle",
                                    theme->color(error ? t.errorInk : t.warningInk), 18));
    }
}

void NoticeBanner::mousePressEvent(QMouseEvent*) {
    dismiss();
}

}  // namespace zorvik::ui
