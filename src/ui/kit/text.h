// Small helpers every widget uses: catalogue texts as QString and labels with a role
// the style sheet knows.
#pragma once

#include <QLabel>
#include <QString>
#include <string_view>

#include "i18n/translator.h"

namespace zorvik::ui {

inline QString text(std::string_view key, const i18n::Args& args = {}) {
    return QString::fromStdString(i18n::t(key, args));
}

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A label styled by role: "title", "subtitle", "eyebrow", "section", "muted", "faint".
QLabel* makeLabel(const QString& content, const char* role, QWidget* parent = nullptr);

// A frame drawn as a card (soft border, rounded corners).
class QFrame* makeCard(QWidget* parent = nullptr);

}  // namespace zorvik::ui
