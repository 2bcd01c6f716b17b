// A checkable tile: a title over a detail line that wraps. A push button, so it takes
// Tab, Space and Enter like any other; its texts are labels, so a long detail wraps
// inside the tile instead of being cut at its edge.
#pragma once

#include <QPushButton>
#include <QString>

namespace zorvik::ui {

QPushButton* makePickTile(const QString& title, const QString& detail, QWidget* parent);

}  // namespace zorvik::ui
