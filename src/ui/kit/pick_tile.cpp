#include "ui/kit/pick_tile.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zorvik::ui {

QPushButton* makePickTile(const QString& title, const QString& detail, QWidget* parent) {
    auto* tile = new QPushButton(parent);
    tile->setProperty("role", "pick");
    tile->setCheckable(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setAccessibleName(title);
    tile->setAccessibleDescription(detail);
    // A button's height is fixed to its one-line hint: this one grows with its lines.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    tile->setSizePolicy(policy);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(2);
    auto* head = new QLabel(title, tile);
    head->setObjectName("pickTitle");
    auto* body = new QLabel(detail, tile);
    body->setObjectName("pickDetail");
    body->setWordWrap(true);
    for (QLabel* label : {head, body}) {
        // Clicks and hover belong to the tile.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    return tile;
}

}  // namespace zorvik::ui
