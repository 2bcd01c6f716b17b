/*
 * Builds the shared pieces of form drawers, each returned as a struct of raw widget pointers owned
 * by the widgets they are parented to. makeScrolledDrawerBody installs the drawer's outer column
 * with a scroll area whose inner column takes the fields. The add functions append captions,
 * grids, segments and notes to such a column in a fixed order. IconColorFields and
 * TargetKindSwitch later update the widgets they hold.
 */
#include "ui/kit/drawer_form.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kit/key_grid.h"
#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

std::optional<std::string> drawerArgText(const QVariantMap& args, const char* key) {
    // A missing key and an empty value both convert to an empty string, so both give nothing.
    const QString value = args.value(key).toString();
    return value.isEmpty() ? std::nullopt : std::optional<std::string>(value.toStdString());
}

// Links consecutive non-null widgets; {a, null, b} links a straight to b.
void setTabChain(const std::vector<QWidget*>& widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (w == nullptr) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

ScrolledDrawerBody makeScrolledDrawerBody(QWidget* drawer) {
    ScrolledDrawerBody out;
    // The layout is installed on the drawer itself; the scroll area is added with stretch 1 and
    // takes the spare height.
    out.outer = new QVBoxLayout(drawer);
    out.outer->setContentsMargins(0, 0, 0, 0);
    out.outer->setSpacing(12);
    out.scroll = new QScrollArea(drawer);
    out.scroll->setWidgetResizable(true);
    out.scroll->setFrameShape(QFrame::NoFrame);
    out.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    out.body = new QWidget(out.scroll);
    out.body->setObjectName("drawerBody");
    // The fields sit on the drawer's own surface.
    out.scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#drawerBody { background: transparent; }"));
    // The viewport would otherwise paint its own background over the drawer's surface.
    out.scroll->viewport()->setAutoFillBackground(false);
    // setWidget comes after the style sheet, and the body's layout is built on it afterwards.
    out.scroll->setWidget(out.body);
    out.outer->addWidget(out.scroll, 1);
    out.column = new QVBoxLayout(out.body);
    out.column->setContentsMargins(0, 0, 4, 0);
    out.column->setSpacing(6);
    return out;
}

// Sets the grid to the parent's colour and then locks it. The icon grid is tinted the same colour,
// and the hint is shown.
void IconColorFields::showInherited(const QString& colorId, const QString& hint) const {
    color->setCurrentKey(colorId);
    color->setEnabled(false);
    icon->setColorId(colorId);
    inherit->setText(hint);
    inherit->show();
}

void IconColorFields::showOwn(const QString& colorId) const {
    // Unlocks the colour grid before selecting the thing's own colour, and hides the hint.
    color->setEnabled(true);
    color->setCurrentKey(colorId);
    icon->setColorId(colorId);
    inherit->hide();
}

IconColorFields addIconColorFields(QWidget* owner, QVBoxLayout* column, const QString& prefix,
                                   const QString& iconCaption, const QString& colorCaption,
                                   const std::vector<std::pair<QString, QString>>& iconKeys,
                                   int iconRows) {
    IconColorFields out;
    // Order in the column: icon caption and grid, 8 px space, colour caption and grid, then the
    // hint.
    column->addWidget(makeLabel(iconCaption, "muted", owner));
    out.icon = new KeyGrid(KeyGrid::Mode::Icons, owner);
    out.icon->setObjectName(prefix + "Icon");
    out.icon->setAccessibleName(iconCaption);
    out.icon->setKeys(iconKeys);
    out.icon->setVisibleRows(iconRows);
    column->addWidget(out.icon);
    column->addSpacing(8);
    column->addWidget(makeLabel(colorCaption, "muted", owner));
    out.color = new KeyGrid(KeyGrid::Mode::Colors, owner);
    out.color->setObjectName(prefix + "Color");
    out.color->setAccessibleName(colorCaption);
    // The colour grid always offers the palette keys in a single visible row.
    out.color->setKeys(paletteKeys());
    out.color->setVisibleRows(1);
    column->addWidget(out.color);
    // The hint starts empty and hidden; showInherited fills and shows it.
    out.inherit = makeLabel({}, "faint", owner);
    out.inherit->setObjectName(prefix + "InheritHint");
    out.inherit->setWordWrap(true);
    out.inherit->hide();
    column->addWidget(out.inherit);
    return out;
}

QPushButton* makeSegment(const QString& text, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setProperty("role", "segment");
    b->setCheckable(true);
    b->setAccessibleName(text);
    return b;
}

TargetKindSwitch addTargetKindSwitch(QWidget* owner, QVBoxLayout* column, const QString& prefix,
                                     const QString& categoryText, const QString& counterpartyText,
                                     const QString& lockedText, bool locked,
                                     const QString& spokenPrefix) {
    TargetKindSwitch out;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    out.category = makeSegment(categoryText, prefix + "KindCategory", owner);
    out.counterparty = makeSegment(counterpartyText, prefix + "KindCounterparty", owner);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto* group = new QButtonGroup(owner);
    for (QPushButton* b : {out.category, out.counterparty}) {
        // With spokenPrefix "Kind", the category button is spoken as "Kind: " followed by its
        // text.
        if (!spokenPrefix.isEmpty()) {
            b->setAccessibleName(spokenPrefix + QStringLiteral(": ") + b->text());
        }
        group->addButton(b);
        row->addWidget(b);
    }
    out.category->setChecked(true);
    row->addStretch(1);
    column->addLayout(row);
    out.locked = makeLabel(lockedText, "faint", owner);
    // The locked note is shown or hidden only here; show() changes the checks and enabled state
    // but never this note.
    out.locked->setVisible(locked);
    column->addWidget(out.locked);
    return out;
}

void TargetKindSwitch::show(bool categoryChosen, bool isLocked) const {
    // Both checks are set explicitly, so the result holds even for a button outside a group.
    category->setChecked(categoryChosen);
    counterparty->setChecked(!categoryChosen);
    category->setEnabled(!isLocked);
    counterparty->setEnabled(!isLocked);
}

QLabel* makeFormError(const QString& objectName, QWidget* parent) {
    auto* label = makeLabel({}, "muted", parent);
    label->setObjectName(objectName);
    // Without a theme instance, the label keeps its muted style.
    if (const Theme* theme = Theme::instance()) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(qs(theme->tokens().negative)));
    }
    // The label starts hidden and empty; the caller sets the text and shows it.
    label->hide();
    return label;
}

}  // namespace zorvik::ui
