// The first-run flow's choices and its local path: the book a fresh installation
// creates, with its default categories, first card account and, for a business book,
// the tax regime chosen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/store.h"
#include "i18n/translator.h"

namespace zorvik::appcore {

struct OnboardingChoice {
    std::string id;        // "RUB" / "usn6" …
    std::string titleKey;  // catalogue keys of the option's two lines
    std::string detailKey;
};

// "RUB", "USD", "EUR", "CNY" in the order offered.
const std::vector<std::string>& onboardingCurrencies();
// usn6, usn15, npd, patent, osn in the order offered.
const std::vector<OnboardingChoice>& onboardingTaxChoices();
// The stored regime of a tax choice ("usn6" → "usn_income"); empty for an unknown one.
std::string taxRegimeOfChoice(std::string_view choice);

struct FirstBook {
    std::string kind = "personal";  // or "business"
    std::string name;               // blank takes the kind's default name
    std::string currency = "RUB";
    std::string taxChoice = "usn6";  // business books only
    i18n::Language language = i18n::Language::Ru;
};

// The name a blank field stands for ("Семейная" / "ИП Соколова" in Russian).
std::string defaultBookName(std::string_view kind, i18n::Language language);

// Registers this computer, creates the book with its categories and a "Карта" account
// in the book's currency, writes the regime of a business book, and makes the book
// current. Returns the book id.
std::string createFirstBook(db::Store& store, const FirstBook& input);

}  // namespace zorvik::appcore
