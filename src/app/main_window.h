// The single top-level window, label `main`. Its content is the application root
// (src/ui/shell/app_root.h), set by main().
#pragma once

#include <QMainWindow>

namespace zorvik::app {

inline constexpr const char* kMainWindowLabel = "main";

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Front and focus; a minimised window is restored first.
    void bringToFront();
};

// The window labelled `main`, if it exists.
MainWindow* findMainWindow();

}  // namespace zorvik::app
