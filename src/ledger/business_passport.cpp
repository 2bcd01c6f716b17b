/*
 * Converts tax-regime ids between their stored, screen and label forms through one table, and
 * builds the validated passport update of a business book. businessPassportStatements merges the
 * patch over the stored book, then checks the rules in a fixed order: INN, OGRN, KPP, BIK,
 * account, regime. It then turns the regime into its stored id and works out the VAT flag. Last,
 * it emits one UPDATE followed by the sync-event statements. A failed rule throws before any
 * statement is returned, so nothing reaches the database. updateBusinessPassport loads the book
 * and runs the statements as one batch.
 */
#include "ledger/business_passport.h"
#include "ledger/row_values.h"

#include <array>

#include "db/change_log.h"
#include "host/sql_value.h"
#include "ledger/legal_ids.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// One regime under its three names: the id kept in the database, the id the screens use, and the
// label shown to the user.
struct RegimeInfo {
    std::string_view stored;
    std::string_view screen;
    std::string_view label;
};

// Every lookup below scans this table in order. Where a screen id equals the stored id, as with
// "npd", both spellings resolve to the same entry.
constexpr std::array<RegimeInfo, 5> kRegimes{{
    {"npd", "npd", "НПД"},
    {"usn_income", "usn6", "УСН 6%"},
    {"usn_income_minus_expenses", "usn15", "УСН 15%"},
    {"patent", "patent", "Патент"},
    {"osn", "osn", "ОСН"},
}};

// Null stays null, and text that trims to nothing also becomes null, so "  " is stored as null
// rather than as an empty string.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& v) {
    if (!v) {
        return std::nullopt;
    }
    std::string t(trimText(*v));
    return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
}

// The stored value, or the patch's when the patch carries the field.
std::optional<std::string> merged(const std::optional<std::string>& stored,
                                  const std::optional<std::optional<std::string>>& patch) {
    // A patch that holds an explicit null yields null and clears the field. A stored value is
    // trimmed again as well.
    return trimmedOrNull(patch ? *patch : stored);
}

[[noreturn]] void refuse(const char* field, const std::string& message) {
    throw BusinessPassportValidationError(field, message);
}

}  // namespace

// Matches are exact and case-sensitive: "usn6" and "usn_income" both give "usn_income", while
// "USN6" gives nothing.
std::optional<std::string> storedTaxRegime(std::string_view id) {
    for (const auto& r : kRegimes) {
        if (id == r.stored || id == r.screen) {
            return std::string(r.stored);
        }
    }
    return std::nullopt;
}

std::string_view screenTaxRegime(std::string_view storedId) {
    for (const auto& r : kRegimes) {
        if (storedId == r.stored) {
            return r.screen;
        }
    }
    // The unknown id comes back as the same view it was given, so the caller's string must outlive
    // the result.
    return storedId;
}

std::string_view taxRegimeLabel(std::string_view storedId) {
    for (const auto& r : kRegimes) {
        if (storedId == r.stored) {
            return r.label;
        }
    }
    return {};
}

// A true VAT flag on its own is enough to count as a passport.
bool hasBusinessPassport(const Book& b) {
    return b.legalName || b.inn || b.ogrn || b.kpp || b.taxRegime || b.vatEnabled || b.bankBik ||
           b.bankAccount || b.mainAccountId;
}

// Every member is present, so each text field merges to null. VAT has to be set false explicitly,
// because an absent flag would keep the stored value.
BusinessPassportPatch clearedBusinessPassport() {
    BusinessPassportPatch p;
    const std::optional<std::string> none;
    p.legalName = none;
    p.inn = none;
    p.ogrn = none;
    p.kpp = none;
    p.taxRegime = none;
    p.vatEnabled = false;
    p.bankBik = none;
    p.bankAccount = none;
    p.mainAccountId = none;
    return p;
}

db::StatementList businessPassportStatements(const db::Db& db, const db::WriteContext& ctx,
                                             const Book& book, const BusinessPassportPatch& patch,
                                             Book* out) {
    // A non-business book is refused under the tax_regime field before any merging takes place.
    if (bookKindOf(book.kind) != "business") {
        refuse("tax_regime", "Юридический паспорт доступен только для бизнес-книги.");
    }
    Book b = book;
    b.legalName = merged(book.legalName, patch.legalName);
    b.inn = merged(book.inn, patch.inn);
    b.ogrn = merged(book.ogrn, patch.ogrn);
    b.kpp = merged(book.kpp, patch.kpp);
    b.taxRegime = merged(book.taxRegime, patch.taxRegime);
    b.bankBik = merged(book.bankBik, patch.bankBik);
    b.bankAccount = merged(book.bankAccount, patch.bankAccount);
    b.mainAccountId = merged(book.mainAccountId, patch.mainAccountId);

    // Each check runs on the merged value. A field the patch left absent is therefore checked
    // again from its stored value.
    if (b.inn && validateInn(*b.inn) != IdCheck::Valid) {
        refuse("inn", "ИНН не прошёл проверку контрольной суммы по алгоритму ФНС.");
    }
    if (b.ogrn && validateOgrn(*b.ogrn) != IdCheck::Valid) {
        refuse("ogrn", "ОГРН/ОГРНИП не прошёл проверку контрольной суммы.");
    }
    if (b.kpp) {
        if (validateKpp(*b.kpp) != IdCheck::Valid) {
            refuse("kpp", "КПП должен быть 9 символов.");
        }
        // KPP is refused only when it is present. A 12-digit INN without a KPP passes.
        if (b.inn && b.inn->size() == 12) {
            refuse("kpp", "КПП не задаётся для индивидуального предпринимателя (12-значный ИНН).");
        }
    }
    if (b.bankBik && validateBik(*b.bankBik) != IdCheck::Valid) {
        refuse("bank_bik", "БИК должен быть 9 цифр.");
    }
    if (b.bankAccount) {
        // A settlement account cannot be checked without a BIK, so an account with no BIK is
        // refused.
        if (!b.bankBik) {
            refuse("bank_account", "Для проверки расчётного счёта требуется БИК.");
        }
        if (validateSettlementAccount(*b.bankAccount, *b.bankBik) != IdCheck::Valid) {
            refuse("bank_account",
                   "Расчётный счёт не прошёл проверку контрольной суммы (положение 762-П ЦБ РФ).");
        }
    }
    if (b.taxRegime) {
        auto stored = storedTaxRegime(*b.taxRegime);
        if (!stored) {
            refuse("tax_regime", "Неизвестный налоговый режим: " + *b.taxRegime + ".");
        }
        // Replaces a screen id with its stored id, so that "usn15" is written as
        // "usn_income_minus_expenses".
        b.taxRegime = stored;
    }
    // A patch that does not mention VAT keeps the stored flag: an edit of the legal name
    // must not switch VAT off behind the user's back.
    b.vatEnabled = patch.vatEnabled.value_or(book.vatEnabled);
    // Stored "osn" with VAT off and a patch that changes only the name keeps VAT off. A patch that
    // sets "osn" without a VAT flag turns VAT on, and the same patch with VAT false keeps it off.
    // "npd" and "patent" force VAT off even when the patch asks for it on.
    if (b.taxRegime == "npd" || b.taxRegime == "patent") {
        b.vatEnabled = false;
    } else if (b.taxRegime == "osn" && patch.taxRegime && !patch.vatEnabled) {
        b.vatEnabled = true;
    }
    b.updatedAt = ctx.now;
    b.hlc = ctx.hlc;
    b.deviceId = ctx.deviceId;
    b.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    // The deleted_at guard makes a book that was deleted meanwhile match no row.
    statements.push_back(
        {"UPDATE book SET legal_name = ?, inn = ?, ogrn = ?, kpp = ?, tax_regime = ?, "
         "vat_enabled = ?, bank_bik = ?, bank_account = ?, main_account_id = ?, updated_at = ?, "
         "hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {optText(b.legalName), optText(b.inn), optText(b.ogrn), optText(b.kpp),
          optText(b.taxRegime), std::int64_t{b.vatEnabled ? 1 : 0}, optText(b.bankBik),
          optText(b.bankAccount), optText(b.mainAccountId), ctx.now, ctx.hlc, ctx.deviceId,
          optText(ctx.actorMemberId), b.id}});
    // The event carries the same nine passport values and four context columns as the UPDATE, with
    // VAT as 0 or 1 to match the column.
    Json fields = Json::object();
    fields["legal_name"] = optJson(b.legalName);
    fields["inn"] = optJson(b.inn);
    fields["ogrn"] = optJson(b.ogrn);
    fields["kpp"] = optJson(b.kpp);
    fields["tax_regime"] = optJson(b.taxRegime);
    fields["vat_enabled"] = b.vatEnabled ? 1 : 0;
    fields["bank_bik"] = optJson(b.bankBik);
    fields["bank_account"] = optJson(b.bankAccount);
    fields["main_account_id"] = optJson(b.mainAccountId);
    fields["updated_at"] = ctx.now;
    fields["hlc"] = ctx.hlc;
    fields["device_id"] = ctx.deviceId;
    fields["actor_member_id"] = optJson(ctx.actorMemberId);
    for (auto& s : db::syncEventStatements(
             db, {b.id, "book", b.id, db::SyncOp::Update, std::move(fields)}, ctx)) {
        statements.push_back(std::move(s));
    }
    // Filled only after every rule has passed, so a refused patch leaves *out untouched.
    if (out) {
        *out = std::move(b);
    }
    return statements;
}

Book updateBusinessPassport(const db::Db& db, const db::WriteContext& ctx,
                            const std::string& bookId, const BusinessPassportPatch& patch) {
    Book book = requireBook(db, bookId);
    Book updated;
    // The statements are built, and every rule checked, before the batch runs. If the batch
    // throws, the exception propagates and no book is returned.
    db.batch(businessPassportStatements(db, ctx, book, patch, &updated));
    return updated;
}

}  // namespace zorvik::ledger
