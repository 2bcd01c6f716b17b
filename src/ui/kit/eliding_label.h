// A one-line label that never cuts a letter: text wider than the label ends in "…" and
// the whole text is its tooltip.
#pragma once

#include <QLabel>
#include <QString>

namespace zorvik::ui {

class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    void setFullText(const QString& full);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();
    QString full_;
};

}  // namespace zorvik::ui
