// The cashback rules of the book by card: each card with its balance and "cashback on
// this account", its rules best rate first; with no rules an introduction and "add the
// first cashback". Personal books only (the navigation lists it there).
#pragma once

#include <QFrame>
#include <cstdint>
#include <vector>

#include "insights/cashback_screen.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class CashbackListModel;
class CashbackListView;

class CashbackScreen : public Screen {
    Q_OBJECT
  public:
    CashbackScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;

    const ledger::CashbackScreen& shown() const { return shown_; }
    bool loaded() const { return loaded_; }
    QWidget* intro() const { return intro_; }
    // The lists of the cards, in screen order.
    const std::vector<CashbackListView*>& lists() const { return lists_; }

  Q_SIGNALS:
    void shownChanged();

  private:
    void reload();
    void present(ledger::CashbackScreen screen);

    ShellApi& shell_;
    PageFrame page_;
    QPushButton* newRule_;
    QFrame* intro_;
    QPushButton* introAction_;
    QWidget* groups_;
    QVBoxLayout* groupsColumn_;
    std::vector<CashbackListView*> lists_;
    ledger::CashbackScreen shown_;
    std::string bookId_;
    std::uint64_t generation_ = 0;
    bool loaded_ = false;
};

}  // namespace zorvik::ui
