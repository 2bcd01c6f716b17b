// The business passport fields of the book drawers: tax regime, the "registered" switch
// (book card only), legal name, INN, OGRN/OGRNIP, KPP and VAT, with the checks of the
// identifiers shown as they are typed.
#pragma once

#include <QWidget>
#include <optional>

#include "ledger/book.h"
#include "ledger/business_passport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zorvik::ui {

class PassportForm : public QWidget {
    Q_OBJECT
  public:
    // `withRegistered`: the book card's switch that clears the passport when turned off.
    PassportForm(bool withRegistered, QWidget* parent = nullptr);

    void fill(const ledger::Book& book);
    // The first failing identifier, shown under the fields; true when all pass.
    bool check();
    // The patch to write: the regime and the typed fields, or the cleared passport when
    // "registered" is off.
    ledger::BusinessPassportPatch patch() const;
    // The stored id of the chosen regime ("usn_income").
    std::string regime() const;

    QComboBox* taxField() const { return tax_; }
    QCheckBox* registeredField() const { return registered_; }
    QLineEdit* legalNameField() const { return legalName_; }
    QLineEdit* innField() const { return inn_; }
    QLineEdit* ogrnField() const { return ogrn_; }
    QLineEdit* kppField() const { return kpp_; }
    QCheckBox* vatField() const { return vat_; }
    QLabel* errorLabel() const { return error_; }
    QWidget* lastField() const;

  private:
    void updateRegistered();

    QComboBox* tax_;
    QCheckBox* registered_ = nullptr;
    QWidget* fields_;
    QLineEdit* legalName_;
    QLineEdit* inn_;
    QLineEdit* ogrn_;
    QLineEdit* kpp_;
    QCheckBox* vat_;
    QLabel* error_;
};

}  // namespace zorvik::ui
