// The business passport of a book — legal name, registration numbers, tax regime and
// VAT — with its validation rules, and the tax-regime ids the screens and the database use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "db/query.h"
#include "db/write_context.h"
#include "ledger/book.h"

namespace zorvik::ledger {

// A passport value the rules refuse; `field()` names the column ("inn", "kpp", …).
class BusinessPassportValidationError : public Error {
  public:
    BusinessPassportValidationError(std::string field, const std::string& message)
        : Error(message), field_(std::move(field)) {}
    const char* name() const noexcept override { return "BusinessPassportValidationError"; }
    const std::string& field() const noexcept { return field_; }

  private:
    std::string field_;
};

// Absent members keep the stored value; a present member (an explicit null too)
// replaces it. Text is trimmed and an empty result counts as null.
struct BusinessPassportPatch {
    std::optional<std::optional<std::string>> legalName;
    std::optional<std::optional<std::string>> inn;
    std::optional<std::optional<std::string>> ogrn;
    std::optional<std::optional<std::string>> kpp;
    std::optional<std::optional<std::string>> taxRegime;  // stored or screen id
    std::optional<bool> vatEnabled;
    std::optional<std::optional<std::string>> bankBik;
    std::optional<std::optional<std::string>> bankAccount;
    std::optional<std::optional<std::string>> mainAccountId;
};

// The patch that clears the passport ("registered" turned off).
BusinessPassportPatch clearedBusinessPassport();

// Validates the merged passport of a business book (first failing rule wins, nothing is
// written) and writes it with one update event carrying the nine passport fields and
// the write-context columns. VAT keeps its stored value unless the patch sets it;
// regimes "npd" and "patent" force it off, and "osn" given by the patch turns it on
// unless the patch turns it off. Returns the updated book.
Book updateBusinessPassport(const db::Db& db, const db::WriteContext& ctx,
                            const std::string& bookId, const BusinessPassportPatch& patch);

// The same write as statements for a caller's batch, checked against `book` as stored.
db::StatementList businessPassportStatements(const db::Db& db, const db::WriteContext& ctx,
                                             const Book& book, const BusinessPassportPatch& patch,
                                             Book* out = nullptr);

// Tax regimes: stored ids "npd", "usn_income", "usn_income_minus_expenses", "patent",
// "osn"; the screens say "usn6" and "usn15" for the two simplified ones.
// The stored id for a stored or screen id; nothing for anything else.
std::optional<std::string> storedTaxRegime(std::string_view id);
// The screen id of a stored id ("usn_income" → "usn6"); other ids unchanged.
std::string_view screenTaxRegime(std::string_view storedId);
// "НПД", "УСН 6%", "УСН 15%", "Патент", "ОСН"; empty for an unknown id.
std::string_view taxRegimeLabel(std::string_view storedId);

// True when any passport field is set (the book card's "registered" switch).
bool hasBusinessPassport(const Book& book);

}  // namespace zorvik::ledger
