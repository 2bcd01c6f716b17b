/*
 * Builds the skeleton each screen page shares: a frameless scroll area filling the screen holds a
 * content widget whose column stacks a header row above a body layout. In the header, the eyebrow,
 * title and subtitle stack on the left, and an actions row sits on the right, aligned to the
 * header's bottom. Screens fill the labels' texts and add their own widgets to actions and body
 * after construction.
 */
#include "ui/screens/page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/text.h"

namespace zorvik::ui {

PageFrame::PageFrame(QWidget* screen) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(screen);
    scroll->setObjectName("screenScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // setWidgetResizable keeps the content as wide as the viewport, so only vertical scrolling can
    // happen and a horizontal bar would be dead space.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName("screenScrollBody");
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(40, 32, 40, 40);
    column->setSpacing(24);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    eyebrow = makeLabel({}, "eyebrow", content);
    title = makeLabel({}, "title", content);
    title->setObjectName("screenTitle");
    subtitle = makeLabel({}, "subtitle", content);
    titles->addWidget(eyebrow);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // Stretch factor 1 gives the titles all spare width, pushing the actions to the right edge.
    header->addLayout(titles, 1);
    actions = new QHBoxLayout;
    actions->setSpacing(8);
    header->addLayout(actions);
    header->setAlignment(actions, Qt::AlignBottom);
    column->addLayout(header);
    body = new QVBoxLayout;
    body->setSpacing(16);
    column->addLayout(body);
    // The trailing stretch keeps header and body packed at the top when the content is shorter
    // than the viewport.
    column->addStretch(1);
}

}  // namespace zorvik::ui
