// A thin rounded bar filled to a percentage in a tone of the theme: the total limit's
// bar on the budgets screen.
#pragma once

#include <QWidget>

namespace zorvik::ui {

class ProgressBar : public QWidget {
    Q_OBJECT
  public:
    enum class Tone { Normal, Warning, Over };
    explicit ProgressBar(QWidget* parent = nullptr);
    void setValue(int pct, Tone tone);
    int value() const { return pct_; }
    Tone tone() const { return tone_; }
    QSize sizeHint() const override { return {200, 10}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int pct_ = 0;
    Tone tone_ = Tone::Normal;
};

}  // namespace zorvik::ui
