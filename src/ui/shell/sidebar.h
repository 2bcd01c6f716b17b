// The sidebar: the brand, the book card (name and accounts hint; a click switches
// books) and the navigation lists of the book's kind.
#pragma once

#include <QFrame>
#include <QWidget>
#include <map>
#include <string>

#include "appcore/navigation.h"
#include "appcore/screen_data.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class ElidingLabel;

// A clickable frame showing the book's avatar, elided name and accounts hint, plus a chevron;
// clicked() is its only signal, and the two input overrides are its only event handlers.
class BookCard : public QFrame {
    Q_OBJECT
  public:
    explicit BookCard(QWidget* parent = nullptr);
    void setBook(const QString& name, const QString& hint, const QString& kind);
    QString hint() const;
    QString name() const;

  Q_SIGNALS:
    void clicked();

  protected:
    // Both mouse presses and key presses are overridden, so the card can be operated from the
    // keyboard as well as with the pointer.
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* avatar_;
    ElidingLabel* name_;
    ElidingLabel* hint_;
    QLabel* chevron_;
    QString kind_;
    // Lets Sidebar reach the card's private labels and kind_ directly.
    friend class Sidebar;
};

// The navigation column: a button per navigation entry, gathered in group_ and looked up by screen
// string through entries_.
class Sidebar : public QWidget {
    Q_OBJECT
  public:
    Sidebar(const appcore::Navigation& navigation, QWidget* parent = nullptr);
    void setCurrent(const std::string& screen);
    void setData(const appcore::ScreenData& data);
    BookCard* bookCard() const { return card_; }
    QPushButton* entry(const std::string& screen) const;
    void refreshIcons();

  Q_SIGNALS:
    void navigateRequested(const std::string& screen);
    void bookCardClicked();

  private:
    void addEntries(QVBoxLayout* layout, const std::vector<appcore::NavEntry>& entries);

    BookCard* card_;
    QButtonGroup* group_;
    // Keyed by the same std::string screen values that setCurrent, entry and navigateRequested
    // take.
    std::map<std::string, QPushButton*> entries_;
    std::map<std::string, QString> icons_;
    QLabel* brandIcon_;
};

}  // namespace zorvik::ui
