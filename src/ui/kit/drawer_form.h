// Pieces the form drawers share: the scrolled column the fields stand in, the icon and colour
// pickers of a named thing that may inherit its parent's colour, the switch between a category and
// a counterparty as a target, and the line that says what is wrong.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zorvik::ui {

class KeyGrid;

struct ScrolledDrawerBody {
    QVBoxLayout* outer = nullptr;  // the drawer's own column: the body, then the footer
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;  // the fields go here
};

// Puts `widgets` one after another in the Tab order, passing over the null ones (fields a
// drawer does not have in this book).
void setTabChain(const std::vector<QWidget*>& widgets);

// The record of `list` with this id, or null.
template <class Record>
const Record* findById(const std::vector<Record>& list, const QString& id) {
    for (const Record& r : list) {
        if (QString::fromStdString(r.id) == id) {
            return &r;
        }
    }
    return nullptr;
}

// A drawer argument's text; nothing when it is missing or empty.
std::optional<std::string> drawerArgText(const QVariantMap& args, const char* key);

// A scrolled column on the drawer's own surface, for forms taller than the window.
ScrolledDrawerBody makeScrolledDrawerBody(QWidget* drawer);

// The icon grid and the colour grid, each under its caption, and the hint shown while the colour is
// the parent's. Named "{prefix}Icon", "{prefix}Color" and "{prefix}InheritHint".
struct IconColorFields {
    KeyGrid* icon = nullptr;
    KeyGrid* color = nullptr;
    QLabel* inherit = nullptr;

    // The parent's colour, locked, with the hint saying whose it is.
    void showInherited(const QString& colorId, const QString& hint) const;
    // The thing's own colour, to pick.
    void showOwn(const QString& colorId) const;
};

IconColorFields addIconColorFields(QWidget* owner, QVBoxLayout* column, const QString& prefix,
                                   const QString& iconCaption, const QString& colorCaption,
                                   const std::vector<std::pair<QString, QString>>& iconKeys,
                                   int iconRows);

// The two segments that choose whether a category or a counterparty is the target, in a row, and
// under them the note shown while the kind cannot change (a stored record). Named
// "{prefix}KindCategory" and "{prefix}KindCounterparty"; the category starts chosen.
struct TargetKindSwitch {
    QPushButton* category = nullptr;
    QPushButton* counterparty = nullptr;
    QLabel* locked = nullptr;

    // Checks the chosen kind; a locked switch cannot be changed.
    void show(bool categoryChosen, bool isLocked) const;
};

// `spokenPrefix`, when not empty, goes before each segment's spoken name ("Kind: ...").
TargetKindSwitch addTargetKindSwitch(QWidget* owner, QVBoxLayout* column, const QString& prefix,
                                     const QString& categoryText, const QString& counterpartyText,
                                     const QString& lockedText, bool locked,
                                     const QString& spokenPrefix = {});

// A checkable segment button, its text also its spoken name.
QPushButton* makeSegment(const QString& text, const QString& objectName, QWidget* parent);

// The line under a form that says why it was not saved, in the theme's negative colour; hidden
// until there is something to say.
QLabel* makeFormError(const QString& objectName, QWidget* parent);

}  // namespace zorvik::ui
