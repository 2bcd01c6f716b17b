#include "ui/kit/text.h"

#include <QResizeEvent>

#include <QFrame>

namespace zorvik::ui {

QLabel* makeLabel(const QString& content, const char* role, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    if (role != nullptr) {
        label->setProperty("role", role);
    }
    label->setWordWrap(true);
    return label;
}

QFrame* makeCard(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName("card");
    return card;
}

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString& full) {
    full_ = full;
    elide();
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide() {
    const int room = contentsRect().width();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
    QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace zorvik::ui
