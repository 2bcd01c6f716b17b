// "Взаиморасчёты" of a business book: tiles with what is owed both ways, filters, one
// row per counterparty with its open plans, closing one plan or all of a counterparty.
// The figures and texts come from appcore::loadReceivablesScreen, read on the worker.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <cstdint>
#include <functional>

#include "appcore/receivables_screen.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;

class QPushButton;

namespace zorvik::ui {

class MoneyLabel;
class ReceivablesModel;
class ReceivablesView;

class ReceivablesScreen : public Screen {
    Q_OBJECT
  public:
    ReceivablesScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;
    void openWith(const QVariantMap& args) override;

    // The instant "now" of the figures (the clock unless a test pins it).
    void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
    void reload();

    ReceivablesModel* model() const { return model_; }
    ReceivablesView* table() const { return table_; }
    QComboBox* counterpartyFilter() const { return counterparty_; }
    QComboBox* kindFilter() const { return kind_; }
    QCheckBox* overdueFilter() const { return overdue_; }
    QPushButton* resetFilters() const { return reset_; }
    QMessageBox* confirmation() const { return confirm_; }
    const appcore::ReceivablesScreenData& screenData() const { return screen_; }
    // Asks before closing every open plan of the row's counterparty.
    void askCloseAll(const QModelIndex& index);

  Q_SIGNALS:
    void loaded();

  private:
    struct Tile {
        QLabel* title;
        MoneyLabel* value;
        QLabel* caption;
    };
    Tile makeTile(QWidget* parent, QLayout* row, const char* name);
    void apply(appcore::ReceivablesScreenData data);
    void activate(const QModelIndex& index);
    void closeOne(const QString& planId);
    ledger::ReceivablesFilter filter() const;

    ShellApi& shell_;
    PageFrame page_;
    std::function<std::int64_t()> clock_;
    std::uint64_t generation_ = 0;
    std::string bookId_;
    appcore::ReceivablesScreenData screen_;
    QPushButton* newPlan_;
    QWidget* tiles_;
    Tile owed_{};
    Tile net_{};
    Tile owe_{};
    QWidget* filters_;
    QComboBox* counterparty_;
    QComboBox* kind_;
    QCheckBox* overdue_;
    QPushButton* reset_;
    QFrame* card_;
    ReceivablesModel* model_;
    ReceivablesView* table_;
    QLabel* emptyLine_;
    QLabel* footer_;
    QLabel* footerHint_;
    QFrame* firstRun_;
    QPointer<QMessageBox> confirm_;
    bool filling_ = false;
};

}  // namespace zorvik::ui
