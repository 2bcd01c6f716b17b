/*
 * Lays out a searchable tree screen in a vertical column on `screen`. The top is a header row: the
 * title and subtitle stack on the left and take the spare width, and the optional control, the
 * search field and the create button follow, aligned to the row's bottom. The tree sits below and
 * takes the remaining height. Every widget is parented to screen and returned through the struct,
 * and the subtitle starts empty for the caller to fill.
 */
#include "ui/kit/figure_tree_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/figure_tree.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

FigureTreeFrame makeFigureTreeFrame(QWidget* screen, const QString& prefix,
                                    const FigureTreeFrameTexts& texts, QWidget* control,
                                    QWidget* controlFocus) {
    FigureTreeFrame frame;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(40, 32, 40, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    frame.title = makeLabel(texts.title, "title", screen);
    frame.title->setObjectName("screenTitle");
    frame.subtitle = makeLabel({}, "subtitle", screen);
    frame.subtitle->setObjectName(prefix + "Subtitle");
    titles->addWidget(frame.title);
    titles->addWidget(frame.subtitle);
    // Stretch 1 gives the titles all spare width and pushes the controls to the right edge.
    header->addLayout(titles, 1);

    frame.search = new QLineEdit(screen);
    frame.search->setObjectName(prefix + "Search");
    frame.search->setPlaceholderText(texts.search);
    frame.search->setAccessibleName(texts.search);
    frame.search->setClearButtonEnabled(true);
    frame.search->setMinimumWidth(240);
    // The search field's leading magnifier, like the create button's plus icon below, is added
    // only when a theme exists.
    if (const Theme* theme = Theme::instance()) {
        frame.search->addAction(icon("search", theme->color(theme->tokens().inkFaint), 16),
                                QLineEdit::LeadingPosition);
    }
    frame.create = new QPushButton(texts.create, screen);
    frame.create->setObjectName(prefix + "New");
    frame.create->setProperty("role", "primary");
    frame.create->setAccessibleName(texts.createSpoken);
    frame.create->setCursor(Qt::PointingHandCursor);
    if (const Theme* theme = Theme::instance()) {
        frame.create->setIcon(icon("plus", theme->color(theme->tokens().accentInk), 16));
    }
    if (control != nullptr) {
        header->addWidget(control, 0, Qt::AlignBottom);
    }
    header->addWidget(frame.search, 0, Qt::AlignBottom);
    header->addWidget(frame.create, 0, Qt::AlignBottom);
    column->addLayout(header);

    frame.tree = new FigureTree(screen);
    frame.tree->setObjectName(prefix + "Tree");
    frame.tree->setAccessibleName(texts.title);
    // Stretch 1 lets the tree take all height the header leaves.
    column->addWidget(frame.tree, 1);

    // Tab order runs from the caller's control through the search and the create button into the
    // tree; without controlFocus the chain starts at the search.
    if (controlFocus != nullptr) {
        QWidget::setTabOrder(controlFocus, frame.search);
    }
    QWidget::setTabOrder(frame.search, frame.create);
    QWidget::setTabOrder(frame.create, frame.tree);
    return frame;
}

}  // namespace zorvik::ui
