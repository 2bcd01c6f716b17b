/*
 * Hosts at most one drawer as a full-size child of its parent: the host covers the parent as a
 * dimmed scrim and places a fixed-width panel, holding a title header, a close button and a body
 * layout, against the right edge. open() reparents a drawer into the body and replaces any
 * previous one. close() detaches the drawer, schedules its deletion, gives focus back and emits
 * closed().
 */
#include "ui/shell/drawer_host.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {
constexpr int kDrawerWidth = 440;
}

DrawerHost::DrawerHost(QWidget* parent) : QWidget(parent) {
    setObjectName("scrim");
    setAttribute(Qt::WA_StyledBackground);
    panel_ = new QFrame(this);
    panel_->setObjectName("drawerPanel");
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QFrame(panel_);
    header->setObjectName("drawerHeader");
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 16, 16, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = makeLabel({}, "section", header);
    title_->setObjectName("drawerTitle");
    hint_ = makeLabel(text("shell.drawer.hint"), "faint", header);
    hint_->setObjectName("drawerHint");
    titles->addWidget(title_);
    titles->addWidget(hint_);
    close_ = new QPushButton(header);
    close_->setObjectName("drawerClose");
    close_->setProperty("role", "ghost");
    close_->setAccessibleName(text("shell.drawer.close"));
    close_->setToolTip(text("shell.drawer.close"));
    close_->setIconSize(QSize(18, 18));
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(close_, 0, Qt::AlignTop);
    column->addWidget(header);

    auto* body = new QWidget(panel_);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(24, 16, 24, 24);
    column->addWidget(body, 1);

    connect(close_, &QPushButton::clicked, this, &DrawerHost::close);
    // The parent must not be null: the host watches its resize events to refit itself.
    parent->installEventFilter(this);
    refreshIcons();
    hide();
}

void DrawerHost::refreshIcons() {
    if (const Theme* theme = Theme::instance()) {
        close_->setIcon(icon("x", theme->color(theme->tokens().inkMuted)));
    }
}

void DrawerHost::open(const std::string& kind, Drawer* drawer) {
    if (drawer_) {
        // A replaced drawer is dropped with deleteLater, which waits for the event loop.
        // focusBefore_ is left as it was, so focus still returns to where it was before the first
        // drawer opened.
        drawer_->deleteLater();
        body_->removeWidget(drawer_);
    } else {
        focusBefore_ = QApplication::focusWidget();
    }
    kind_ = kind;
    drawer_ = drawer;
    drawer->setParent(body_->parentWidget());
    body_->addWidget(drawer);
    title_->setText(drawer->title());
    panel_->setAccessibleName(drawer->title());
    fitParent();
    show();
    raise();
    drawer->show();
    if (QWidget* first = drawer->firstField()) {
        first->setFocus(Qt::OtherFocusReason);
    } else {
        drawer->setFocus(Qt::OtherFocusReason);
    }
}

void DrawerHost::close() {
    if (!drawer_) {
        return;
    }
    Drawer* drawer = drawer_;
    // drawer_ is cleared first, so isOpen() is already false and a second close() returns early
    // without emitting closed() again.
    drawer_ = nullptr;
    kind_.clear();
    body_->removeWidget(drawer);
    drawer->hide();
    drawer->deleteLater();
    hide();
    if (focusBefore_) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT closed();
}

void DrawerHost::submit() {
    if (drawer_) {
        drawer_->submit();
    }
}

void DrawerHost::fitParent() {
    if (QWidget* p = parentWidget()) {
        setGeometry(p->rect());
        // Example: a 1200-pixel-wide parent puts the 440-pixel panel at x = 760; a 300-pixel
        // parent gives a 300-pixel panel at x = 0.
        const int width = std::min(kDrawerWidth, p->width());
        panel_->setGeometry(p->width() - width, 0, width, p->height());
    }
}

void DrawerHost::mousePressEvent(QMouseEvent* event) {
    // A click on the dimmed screen leaves the drawer as it is: what was typed stays.
    event->accept();
}

bool DrawerHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        fitParent();
    }
    // Resize events are only observed, never consumed, so the parent still handles them.
    return QWidget::eventFilter(watched, event);
}

}  // namespace zorvik::ui
