// The application object with the render-crash guard: an exception that escapes an
// event handler (a screen failing while it draws or reacts) shows the critical screen
// instead of ending the process.
#pragma once

#include <QApplication>

namespace zorvik::app {

class GuardedApplication : public QApplication {
    Q_OBJECT
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zorvik::app
