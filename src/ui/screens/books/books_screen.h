// The books: the active ones as cards with their figures (the current one marked; "open"
// switches the shell to a book, "card" opens its drawer) and the collapsed archive,
// the only place where a book is restored or deleted (after a confirmation naming what
// goes with it).
#pragma once

#include <cstdint>

#include "appcore/books_view.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class BooksScreen : public Screen {
    Q_OBJECT
  public:
    BooksScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;

    const appcore::BooksView& view() const { return view_; }
    QPushButton* archivedToggle() const { return archivedToggle_; }
    // Asks to delete an archived book: shows the confirmation.
    void askDelete(const QString& bookId);
    QFrame* deleteConfirm() const { return confirm_; }
    QLabel* deleteConfirmText() const { return confirmText_; }
    QPushButton* deleteConfirmButton() const { return confirmOk_; }
    void restore(const QString& bookId);
    void reload();

  Q_SIGNALS:
    void viewApplied();

  private:
    void apply(appcore::BooksView view);
    QWidget* makeTile(const appcore::BookTile& book);
    QWidget* makeArchivedRow(const appcore::BookTile& book);
    void setArchivedOpen(bool open);
    void deleteConfirmed();

    ShellApi& shell_;
    PageFrame page_;
    QPushButton* newBook_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QPushButton* archivedToggle_;
    QWidget* archived_;
    QVBoxLayout* archivedColumn_;
    QFrame* confirm_;
    QLabel* confirmText_;
    QPushButton* confirmOk_;
    QPushButton* confirmCancel_;
    QString pendingDelete_;
    bool archivedOpen_ = false;
    std::uint64_t generation_ = 0;
    appcore::BooksView view_;
};

}  // namespace zorvik::ui
