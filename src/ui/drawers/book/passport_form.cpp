/*
 * Builds the business passport block of the book drawers. It holds a tax regime list, legal name,
 * INN, OGRN, KPP and VAT, optionally under a "registered" checkbox that shows or hides them.
 * fill() loads a stored book into the fields, and check() runs appcore::checkPassportFields on the
 * three identifiers and shows the first failure under them. patch() turns the fields into a
 * ledger::BusinessPassportPatch, or into the cleared passport when the checkbox exists and is off.
 * INN and OGRN are stripped to digits as they are typed, and each user edit of INN, OGRN or KPP
 * re-runs check().
 */
#include "ui/drawers/book/passport_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "appcore/books_view.h"
#include "appcore/first_book.h"
#include "ledger/legal_ids.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// Trims first, so a field holding only spaces counts as absent: "   " gives nullopt, while " abc "
// gives "abc".
std::optional<std::string> textOrNone(const QLineEdit* field) {
    const QString value = field->text().trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value.toStdString();
}

}  // namespace

PassportForm::PassportForm(bool withRegistered, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Puts a muted caption above each input, gives the input the same text as its accessible name,
    // and leaves a 4 px gap after it.
    auto add = [&](QVBoxLayout* into, QWidget* owner, const char* key, QWidget* input) {
        into->addWidget(makeLabel(text(key), "muted", owner));
        input->setAccessibleName(text(key));
        into->addWidget(input);
        into->addSpacing(4);
    };
    column->addWidget(makeLabel(text("bookForm.passport"), "section", this));
    // Without the checkbox registered_ stays null, and updateRegistered() then keeps the fields
    // always shown.
    if (withRegistered) {
        registered_ = new QCheckBox(text("bookForm.field.registered"), this);
        registered_->setObjectName("bookRegistered");
        column->addWidget(registered_);
        connect(registered_, &QCheckBox::toggled, this, [this] { updateRegistered(); });
    }
    fields_ = new QWidget(this);
    auto* fieldColumn = new QVBoxLayout(fields_);
    fieldColumn->setContentsMargins(0, 4, 0, 0);
    fieldColumn->setSpacing(6);
    // The regime is a passport field too: turning "registered" off clears it with the rest.
    tax_ = new QComboBox(fields_);
    tax_->setObjectName("bookTax");
    // Each entry shows "title · detail" and stores the choice id as item data. regime() maps that
    // id back to a stored regime, and fill() looks a book's regime up by its screen id.
    for (const auto& choice : appcore::onboardingTaxChoices()) {
        tax_->addItem(text(choice.titleKey) + QStringLiteral(" · ") + text(choice.detailKey),
                      qs(choice.id));
    }
    add(fieldColumn, fields_, "bookForm.field.tax", tax_);
    legalName_ = new QLineEdit(fields_);
    legalName_->setObjectName("bookLegalName");
    legalName_->setPlaceholderText(text("bookForm.placeholder.legalName"));
    legalName_->setMaxLength(200);
    add(fieldColumn, fields_, "bookForm.field.legalName", legalName_);
    inn_ = new QLineEdit(fields_);
    inn_->setObjectName("bookInn");
    inn_->setMaxLength(12);
    add(fieldColumn, fields_, "bookForm.field.inn", inn_);
    ogrn_ = new QLineEdit(fields_);
    ogrn_->setObjectName("bookOgrn");
    ogrn_->setMaxLength(15);
    add(fieldColumn, fields_, "bookForm.field.ogrn", ogrn_);
    kpp_ = new QLineEdit(fields_);
    kpp_->setObjectName("bookKpp");
    kpp_->setMaxLength(9);
    add(fieldColumn, fields_, "bookForm.field.kpp", kpp_);
    vat_ = new QCheckBox(text("bookForm.field.vat"), fields_);
    vat_->setObjectName("bookVat");
    fieldColumn->addWidget(vat_);
    column->addWidget(fields_);
    error_ = makeLabel({}, "error", this);
    error_->setObjectName("bookPassportError");
    error_->hide();
    column->addWidget(error_);
    // Digits only in the numeric identifiers, as the ledger stores them.
    for (QLineEdit* digits : {inn_, ogrn_}) {
        // setText() does not emit textEdited, so writing the cleaned text back does not re-enter
        // this slot. The text is only replaced when stripping changed it, e.g. "77-01" becomes
        // "7701".
        connect(digits, &QLineEdit::textEdited, this, [this, digits](const QString& typed) {
            const QString cleaned = qs(ledger::digitsOnly(typed.toStdString()));
            if (cleaned != typed) {
                digits->setText(cleaned);
            }
            check();
        });
    }
    // KPP is not stripped as it is typed; patch() removes its spaces and upper-cases it.
    connect(kpp_, &QLineEdit::textEdited, this, [this] { check(); });
    // Sets the initial visibility of the fields before any fill().
    updateRegistered();
    if (registered_) {
        setTabOrder(registered_, tax_);
    }
    setTabOrder(tax_, legalName_);
    setTabOrder(legalName_, inn_);
    setTabOrder(inn_, ogrn_);
    setTabOrder(ogrn_, kpp_);
    setTabOrder(kpp_, vat_);
}

QWidget* PassportForm::lastField() const {
    return vat_;
}

void PassportForm::updateRegistered() {
    fields_->setVisible(registered_ == nullptr || registered_->isChecked());
    if (!fields_->isVisible()) {
        error_->hide();
    }
}

// The regime changes only when the book has one and its screen id is among the choices; otherwise
// the list keeps its current entry. Absent optionals become empty fields.
void PassportForm::fill(const ledger::Book& book) {
    if (book.taxRegime) {
        const int at = tax_->findData(qs(std::string(ledger::screenTaxRegime(*book.taxRegime))));
        if (at >= 0) {
            tax_->setCurrentIndex(at);
        }
    }
    legalName_->setText(qs(book.legalName.value_or("")));
    inn_->setText(qs(book.inn.value_or("")));
    ogrn_->setText(qs(book.ogrn.value_or("")));
    kpp_->setText(qs(book.kpp.value_or("")));
    vat_->setChecked(book.vatEnabled);
    if (registered_) {
        registered_->setChecked(ledger::hasBusinessPassport(book));
    }
    // setChecked() emits toggled only when the state actually changes, so this call also covers a
    // checkbox already in the right state and the form without a checkbox.
    updateRegistered();
}

// While the checkbox exists and the fields are hidden, this passes without checking, since patch()
// then writes the cleared passport. Otherwise the "invalid" marks are reset first, and a failure's
// message and field name go onto the error label.
bool PassportForm::check() {
    if (!fields_->isVisible() && registered_ != nullptr) {
        error_->hide();
        return true;
    }
    const auto failure = appcore::checkPassportFields(
        inn_->text().toStdString(), ogrn_->text().toStdString(), kpp_->text().toStdString());
    for (QLineEdit* field : {inn_, ogrn_, kpp_}) {
        field->setProperty("invalid", false);
    }
    if (!failure) {
        error_->hide();
        return true;
    }
    error_->setText(qs(failure->message));
    error_->setProperty("field", qs(failure->field));
    error_->show();
    return false;
}

std::string PassportForm::regime() const {
    return appcore::taxRegimeOfChoice(tax_->currentData().toString().toStdString());
}

// When registered, the regime and VAT are always written; INN and OGRN keep only their digits and
// become null when none remain.
ledger::BusinessPassportPatch PassportForm::patch() const {
    if (registered_ != nullptr && !registered_->isChecked()) {
        return ledger::clearedBusinessPassport();
    }
    ledger::BusinessPassportPatch p;
    p.taxRegime = std::optional<std::string>(regime());
    p.legalName = textOrNone(legalName_);
    auto digits = [](const QLineEdit* field) -> std::optional<std::string> {
        std::string d = ledger::digitsOnly(field->text().toStdString());
        return d.empty() ? std::nullopt : std::optional<std::string>(d);
    };
    p.inn = digits(inn_);
    p.ogrn = digits(ogrn_);
    auto kpp = textOrNone(kpp_);
    // Drops spaces and upper-cases ASCII letters: " 77a 01 " is trimmed to "77a 01" and becomes
    // "77A01".
    if (kpp) {
        std::string upper;
        for (char c : *kpp) {
            if (c != ' ') {
                upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            }
        }
        kpp = upper;
    }
    p.kpp = kpp;
    p.vatEnabled = vat_->isChecked();
    return p;
}

}  // namespace zorvik::ui
