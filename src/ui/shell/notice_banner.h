// The notice banner above the screen: at most one text, warning or error; a click
// anywhere on it dismisses it.
#pragma once

#include <QFrame>

#include "ui/shell/shell_api.h"

class QLabel;
class QPushButton;

namespace zorvik::ui {

class NoticeBanner : public QFrame {
    Q_OBJECT
  public:
    explicit NoticeBanner(QWidget* parent = nullptr);
    // An empty text dismisses the banner.
    void showNotice(const QString& text, BannerKind kind);
    void dismiss();
    QString text() const;
    BannerKind kind() const { return kind_; }
    void refreshIcons();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QLabel* icon_;
    QLabel* label_;
    QPushButton* close_;
    BannerKind kind_ = BannerKind::Warning;
};

}  // namespace zorvik::ui
