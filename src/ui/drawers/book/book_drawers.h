// The book drawers: "new-book" ("Новая книга", two steps — the kind, then the name, the
// currency and for a business book the regime and passport) and "book" {"id"} ("Карточка
// книги": name, currency, the passport of a business book, archive).
#pragma once

#include <optional>

#include "ledger/book.h"
#include "ui/shell/shell_api.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zorvik::ui {

class PassportForm;

class NewBookDrawer : public Drawer {
    Q_OBJECT
  public:
    NewBookDrawer(ShellApi& shell, QWidget* parent = nullptr);
    QString title() const override;
    // On the first step: on to the details; on the second: create.
    void submit() override;
    QWidget* firstField() const override;

    int step() const;
    void chooseKind(const QString& kind);
    QLineEdit* nameField() const { return name_; }
    QComboBox* currencyField() const { return currency_; }
    PassportForm* passport() const { return passport_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* personalChoice() const { return personal_; }
    QPushButton* businessChoice() const { return business_; }

  private:
    void showStep(int step);
    void create();

    ShellApi& shell_;
    QString kind_ = QStringLiteral("personal");
    QStackedWidget* steps_;
    QLabel* stepLabel_;
    QPushButton* personal_;
    QPushButton* business_;
    QLineEdit* name_;
    QComboBox* currency_;
    PassportForm* passport_;
    QLabel* error_;
    QPushButton* back_;
    QPushButton* cancel_;
    QPushButton* next_;
    bool busy_ = false;
};

class BookDrawer : public Drawer {
    Q_OBJECT
  public:
    BookDrawer(ShellApi& shell, const QString& bookId, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    QLineEdit* nameField() const { return name_; }
    QComboBox* currencyField() const { return currency_; }
    PassportForm* passport() const { return passport_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* archiveButton() const { return archive_; }
    bool loaded() const { return book_.has_value(); }

  Q_SIGNALS:
    void bookLoaded();

  private:
    void fill(const ledger::Book& book);
    void archive();

    ShellApi& shell_;
    QString bookId_;
    std::optional<ledger::Book> book_;
    QLabel* current_;
    QLineEdit* name_;
    QComboBox* currency_;
    PassportForm* passport_;
    QLabel* error_;
    QPushButton* archive_;
    QPushButton* cancel_;
    QPushButton* save_;
    bool busy_ = false;
};

}  // namespace zorvik::ui
