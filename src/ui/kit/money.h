// Amounts drawn in tabular figures: every digit gets the width of the widest one, so
// columns of money line up whatever font the system offers.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zorvik::ui {

// The width `amount` takes when drawn by paintTabular with `font`.
int tabularWidth(const QFont& font, const QString& amount);
// Draws `amount` right-aligned (or left-aligned) in `rect`, vertically centred.
void paintTabular(QPainter& painter, const QRect& rect, const QString& amount,
                  Qt::Alignment alignment = Qt::AlignRight);

// A label for one amount: right-aligned tabular figures, negative amounts in the
// theme's negative colour.
class MoneyLabel : public QWidget {
    Q_OBJECT
  public:
    explicit MoneyLabel(QWidget* parent = nullptr);
    void setAmount(const QString& text, bool negative);
    void setPixelSize(int size);
    QString amountText() const { return text_; }
    bool isNegative() const { return negative_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString text_;
    bool negative_ = false;
};

}  // namespace zorvik::ui
