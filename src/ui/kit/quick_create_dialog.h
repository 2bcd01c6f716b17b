// Quick creation of a category or counterparty without leaving the operation: a name
// (required), a kind when the caller offers one, the note when the name is taken with
// a button that picks the existing entry, and the creation itself through the caller.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::ui {

struct QuickCreateTexts {
    QString title;
    QString duplicateKey;    // the note's catalogue key, with {{name}}
    QString pickExisting;    // "Выбрать существующую"
    QString failedFallback;  // "Не удалось создать категорию"
};

class QuickCreateDialog : public QDialog {
    Q_OBJECT
  public:
    // The id of an existing entry with the same name, or nothing.
    using SameName = std::function<std::optional<std::pair<QString, QString>>(const QString&)>;
    // Creates the entry; `done` gets the new id, or an error text (empty for the fallback).
    using Create = std::function<void(const QString& name, const QString& kind,
                                      std::function<void(QString id, QString error)> done)>;

    QuickCreateDialog(QuickCreateTexts texts, const QString& name,
                      const std::vector<std::pair<QString, QString>>& kinds,
                      const QString& defaultKind, SameName sameName, Create create,
                      QWidget* parent = nullptr);

    // What the person ended with: the created or picked entry.
    QString chosenId() const { return chosenId_; }
    QString chosenName() const { return chosenName_; }
    QLineEdit* nameField() const { return name_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* createButton() const { return create_; }

  private:
    void refreshNote();
    void submit();

    QuickCreateTexts texts_;
    SameName sameName_;
    Create createFn_;
    QLineEdit* name_;
    QComboBox* kind_ = nullptr;
    QLabel* note_;
    QPushButton* pickExisting_;
    QLabel* error_;
    QPushButton* create_;
    std::optional<std::pair<QString, QString>> existing_;
    QString chosenId_;
    QString chosenName_;
    bool busy_ = false;
};

}  // namespace zorvik::ui
