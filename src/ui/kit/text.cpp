/*
 * Builds the two widget kinds the kit hands out: a word-wrapped label that carries a style-sheet
 * role, and a frame named "card".
 */
#include "ui/kit/text.h"

#include <QFrame>

namespace zorvik::ui {

QLabel* makeLabel(const QString& content, const char* role, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    // A null role leaves the "role" property unset, so the label takes only the style sheet's
    // default label style.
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

}  // namespace zorvik::ui
