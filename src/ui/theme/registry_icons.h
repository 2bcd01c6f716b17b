// The artwork behind the category and counterparty icon keys: each key of the two
// registries drawn by one vendored line icon, tinted like every other icon.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <string_view>

namespace zorvik::ui {

// The vendored icon file (without ".svg") that draws a category or counterparty icon
// key; an unknown key draws as the registry's default ("tag", or "cp_person" for "cp_"
// keys).
QString registryIconFile(std::string_view key);

// The key's icon in `color`.
QPixmap registryIconPixmap(std::string_view key, const QColor& color, int size = 18);

}  // namespace zorvik::ui
