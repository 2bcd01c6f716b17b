// Line icons from the vendored SVG set, tinted at load with a colour of the theme.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zorvik::ui {

// The icon `name` (a file of resources/icons/tabler without ".svg") drawn in `color`
// at `size` logical pixels; an unknown name draws nothing.
QPixmap iconPixmap(const QString& name, const QColor& color, int size = 18);
QIcon icon(const QString& name, const QColor& color, int size = 18);

// The program's own icon.
QIcon applicationIcon();

}  // namespace zorvik::ui
