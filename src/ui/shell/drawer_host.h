// The one drawer of the window: a panel at the right edge over a dimmed screen, which
// stays drawn under it. Esc closes it, Ctrl+Enter submits it; the header says so.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "ui/shell/shell_api.h"

class QLabel;
class QFrame;
class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class DrawerHost : public QWidget {
    Q_OBJECT
  public:
    explicit DrawerHost(QWidget* parent);
    // Replaces any open drawer.
    void open(const std::string& kind, Drawer* drawer);
    void close();
    void submit();
    bool isOpen() const { return drawer_ != nullptr; }
    const std::string& kind() const { return kind_; }
    Drawer* drawer() const { return drawer_; }
    void refreshIcons();

  Q_SIGNALS:
    void closed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fitParent();

    QFrame* panel_;
    QLabel* title_;
    QLabel* hint_;
    QPushButton* close_;
    QVBoxLayout* body_;
    QPointer<Drawer> drawer_;
    std::string kind_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace zorvik::ui
