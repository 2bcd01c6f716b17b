// A grid of registry keys to pick one from: line icons (drawn in the chosen colour) or
// palette colours. A list view, so arrows move, and a click or a move picks.
#pragma once

#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <string_view>
#include <vector>

namespace zorvik::ui {

class KeyGrid : public QListView {
    Q_OBJECT
  public:
    enum class Mode { Icons, Colors };
    enum Role { KeyRole = Qt::UserRole + 1 };
    KeyGrid(Mode mode, QWidget* parent = nullptr);

    // Keys in picker order with their spoken names.
    void setKeys(const std::vector<std::pair<QString, QString>>& keysAndNames);
    QString currentKey() const;
    // Selects `key` without counting as the person's pick.
    void setCurrentKey(const QString& key);
    // The palette id icons are drawn in.
    void setColorId(const QString& colorId);
    QString colorId() const { return colorId_; }
    Mode mode() const { return mode_; }
    // Rows shown before the grid scrolls.
    void setVisibleRows(int rows);
    QSize sizeHint() const override;

  Q_SIGNALS:
    // The person picked a key (click, arrows).
    void picked(const QString& key);

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    Mode mode_;
    QStandardItemModel* model_;
    QString colorId_ = QStringLiteral("neutral");
    int visibleRows_ = 1;
    bool quiet_ = false;
};

class KeyGridDelegate : public QStyledItemDelegate {
  public:
    explicit KeyGridDelegate(KeyGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    KeyGrid* grid_;
};

// The category icon registry in picker order, and the counterparty one, with the key as
// the spoken name; the palette with its colour names.
std::vector<std::pair<QString, QString>> categoryIconKeys();
std::vector<std::pair<QString, QString>> counterpartyIconKeys();
std::vector<std::pair<QString, QString>> paletteKeys();

}  // namespace zorvik::ui
