// The frame of a screen that is one searchable figure tree (categories, counterparties): the title
// and the subtitle, the header's controls (an optional one of the screen's own, the search, the
// primary "new" button) and the tree filling the rest. The widgets are named "{prefix}Subtitle",
// "{prefix}Search", "{prefix}New" and "{prefix}Tree" for tests and accessibility tools; the title
// is "screenTitle" as on every screen.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zorvik::ui {

class FigureTree;

struct FigureTreeFrame {
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* create = nullptr;
    FigureTree* tree = nullptr;
};

struct FigureTreeFrameTexts {
    QString title;
    QString search;
    QString create;
    // The spoken name of the "new" button: the title of the drawer it opens.
    QString createSpoken;
};

// Builds the frame inside `screen`. `control` (may be null) stands in the header before the search,
// and `controlFocus` (its part that takes focus) comes before the search in the tab order; then the
// search, the "new" button and the tree.
FigureTreeFrame makeFigureTreeFrame(QWidget* screen, const QString& prefix,
                                    const FigureTreeFrameTexts& texts, QWidget* control = nullptr,
                                    QWidget* controlFocus = nullptr);

}  // namespace zorvik::ui
