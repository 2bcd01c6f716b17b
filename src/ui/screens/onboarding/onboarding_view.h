// The first run: choose a personal or a business book, give it a name, a currency and
// (for a business) a tax system, and create it. The cloud and invitation paths join
// when synchronisation lands.
#pragma once

#include <QWidget>

#include "appcore/first_book.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zorvik::ui {

class OnboardingView : public QWidget {
    Q_OBJECT
  public:
    explicit OnboardingView(QWidget* parent = nullptr);

    enum class Step { Choice, Details };
    Step step() const { return step_; }
    QString pick() const { return pick_; }
    void setPick(const QString& pick);
    void goToDetails();
    void goToChoice();
    // The form as it stands.
    appcore::FirstBook form() const;
    void create();
    void setBusy(bool busy);
    // Focus on the first control of the step shown (once the view is on screen).
    void focusFirst();
    void showError(const QString& message);
    QLineEdit* nameField() const { return name_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* nextButton() const { return next_; }

  Q_SIGNALS:
    void createRequested(const appcore::FirstBook& book);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* buildChoice();
    QWidget* buildDetails();
    void refreshDetails();
    void refreshCaption();

    Step step_ = Step::Choice;
    QString pick_ = QStringLiteral("personal");
    QString currency_ = QStringLiteral("RUB");
    QString tax_ = QStringLiteral("usn6");
    QString share_ = QStringLiteral("solo");
    QLabel* caption_;
    QStackedWidget* pages_;
    QPushButton* personal_;
    QPushButton* business_;
    QPushButton* next_;
    QLabel* detailsTitle_;
    QLineEdit* name_;
    QWidget* taxBlock_;
    QWidget* shareBlock_;
    QButtonGroup* currencies_;
    QButtonGroup* taxes_;
    QButtonGroup* shares_;
    QPushButton* back_;
    QPushButton* create_;
    QLabel* error_;
};

}  // namespace zorvik::ui
