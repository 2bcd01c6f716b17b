#include "ui/kit/wrapping_label.h"

#include <QResizeEvent>
#include <algorithm>

namespace zorvik::ui {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

QSize WrappingLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    if (width() > 0 && !text().isEmpty()) {
        size.setHeight(std::max(size.height(), heightForWidth(width())));
    }
    return size;
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Another width may need another count of lines; the height settles in one pass
    // because it depends on the width alone.
    if (event->oldSize().width() != width()) {
        updateGeometry();
    }
}

}  // namespace zorvik::ui
