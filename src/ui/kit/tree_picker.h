// A field that picks one entry of a tree (categories, counterparties): it shows the
// chosen name; Enter, Space or a click opens a list under it with a search field that
// filters as you type; Enter chooses, Esc closes. The rows come from the caller for
// each query, so the core decides order and matching.
#pragma once

#include <QPushButton>
#include <functional>
#include <vector>

#include "appcore/tx_pickers.h"

class QFrame;
class QLineEdit;
class QListView;
class QStandardItemModel;

namespace zorvik::ui {

class TreePicker : public QPushButton {
    Q_OBJECT
  public:
    using RowsFor = std::function<std::vector<appcore::tx::PickerRow>(const std::string& query)>;
    explicit TreePicker(QWidget* parent = nullptr);
    ~TreePicker() override;

    void setRowsProvider(RowsFor rows) { rows_ = std::move(rows); }
    // Shows `label` for `id` (an empty id is the empty choice).
    void setCurrent(const QString& id, const QString& label);
    QString currentId() const { return id_; }
    void openList();
    void closeList();
    bool listOpen() const;
    QLineEdit* searchField() const { return search_; }
    QListView* listView() const { return list_; }

  Q_SIGNALS:
    void chosen(const QString& id, const QString& label);
    void createRequested(const QString& query);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fill();
    void choose(int row);

    RowsFor rows_;
    QString id_;
    QFrame* popup_;
    QLineEdit* search_;
    QListView* list_;
    QStandardItemModel* model_;
    std::vector<appcore::tx::PickerRow> shown_;
};

}  // namespace zorvik::ui
