// The question a series operation asks before a save or a delete: this one only, this
// and every later one, or the whole series (texts and preselection from the core).
#pragma once

#include <QDialog>

#include "appcore/tx_actions.h"

class QButtonGroup;

namespace zorvik::ui {

class ScopeDialog : public QDialog {
    Q_OBJECT
  public:
    ScopeDialog(const appcore::tx::ScopeDialog& texts, QWidget* parent = nullptr);
    ledger::SeriesScope scope() const;
    void choose(ledger::SeriesScope scope);

  private:
    QButtonGroup* group_;
};

}  // namespace zorvik::ui
