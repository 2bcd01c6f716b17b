// The sample data every screenshot scene starts from: a personal book with accounts in
// two currencies, the default categories, shops and people, a year of everyday incomes,
// expenses and transfers up to the present day, budgets, cashback rules and a monthly
// subscription; and a business book with clients, suppliers, a year of revenue and
// costs and open plans. Generated with a fixed seed, relative to the present day, so
// every screen shows "this month" filled.
#pragma once

#include <map>
#include <string>

#include "ui_test_support.h"

namespace zorvik::test {

struct SampleBooks {
    std::string personalId;
    std::string businessId;
    // By name, in the book they belong to.
    std::map<std::string, std::string> personalAccounts;
    std::map<std::string, std::string> businessAccounts;
    std::map<std::string, std::string> personalCategories;
    std::map<std::string, std::string> businessCategories;
    std::map<std::string, std::string> personalCounterparties;
    std::map<std::string, std::string> businessCounterparties;
    std::string shopBudgetId;  // the personal book's budget on "Кофейня на углу"
};

// Seeds both books into the home (Russian names) and makes the personal one current.
SampleBooks seedSampleBooks(DesktopHome& home);

}  // namespace zorvik::test
