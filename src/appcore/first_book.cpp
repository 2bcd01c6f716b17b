/*
 * Creates the first book of a fresh installation from the onboarding answers. The device row is
 * registered and currencies are seeded first. Then the name and currency are normalized, the book
 * is created through the ledger's setup, and for a business book the chosen tax regime is patched
 * in. The new book is made current last. The offered currencies and tax choices are static lists
 * returned by reference.
 */
#include "appcore/first_book.h"

#include <algorithm>

#include "db/device.h"
#include "ledger/book.h"
#include "ledger/business_passport.h"
#include "ledger/currency.h"

namespace zorvik::appcore {

const std::vector<std::string>& onboardingCurrencies() {
    // Built once on the first call and kept for the program's lifetime, so the returned reference
    // never dangles.
    static const std::vector<std::string> codes{"RUB", "USD", "EUR", "CNY"};
    return codes;
}

const std::vector<OnboardingChoice>& onboardingTaxChoices() {
    static const std::vector<OnboardingChoice> choices{
        {"usn6", "onboarding.tax.usn6.title", "onboarding.tax.usn6.detail"},
        {"usn15", "onboarding.tax.usn15.title", "onboarding.tax.usn15.detail"},
        {"npd", "onboarding.tax.npd.title", "onboarding.tax.npd.detail"},
        {"patent", "onboarding.tax.patent.title", "onboarding.tax.patent.detail"},
        {"osn", "onboarding.tax.osn.title", "onboarding.tax.osn.detail"},
    };
    return choices;
}

std::string taxRegimeOfChoice(std::string_view choice) {
    // An unknown choice maps to an empty string, which createFirstBook reads as "leave the regime
    // as the setup stored it".
    if (auto stored = ledger::storedTaxRegime(choice)) {
        return *stored;
    }
    return {};
}

std::string defaultBookName(std::string_view kind, i18n::Language language) {
    return i18n::t(language, kind == "business" ? "onboarding.details.defaultName.business"
                                                : "onboarding.details.defaultName.personal");
}

std::string createFirstBook(db::Store& store, const FirstBook& input) {
    const db::Db& db = store.db();
    db::upsertDeviceRow(db, store.deviceId(), store.now());
    ledger::ensureSeedCurrencies(db, store.ctx());

    const bool business = input.kind == "business";
    std::string name = input.name;
    // An empty name is blank too, because all_of over an empty range is true. Only space, tab,
    // newline and carriage return count as blank, so "" and " \t" both take the default name.
    const bool blankName = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    if (blankName) {
        name = defaultBookName(input.kind, input.language);
    }
    const auto& currencies = onboardingCurrencies();
    // Any code outside the four offered falls back to RUB; for example, "GBP" becomes "RUB".
    const std::string currency =
        std::find(currencies.begin(), currencies.end(), input.currency) != currencies.end()
            ? input.currency
            : std::string("RUB");

    ledger::BookSetup setup;
    setup.name = name;
    // Any kind other than "business" creates a personal book.
    setup.kind = business ? "business" : "personal";
    setup.currency = currency;
    setup.language = std::string(i18n::languageCode(input.language));
    setup.firstAccount = true;
    auto created = ledger::createBookFromSetup(db, store.ctx(), setup);

    if (business) {
        const std::string regime = taxRegimeOfChoice(input.taxChoice);
        // Patched only when the regime differs from the one createBookFromSetup already stored,
        // which saves a redundant write. An unknown choice leaves the book untouched.
        if (!regime.empty() && created.book.taxRegime != regime) {
            ledger::BusinessPassportPatch patch;
            patch.taxRegime = std::optional<std::string>(regime);
            ledger::updateBusinessPassport(db, store.ctx(), created.book.id, patch);
        }
    }
    // Made current only after the regime is written, so the current book is already complete.
    ledger::setCurrentBookId(db, created.book.id);
    return created.book.id;
}

}  // namespace zorvik::appcore
