// Russian legal identifiers — INN, OGRN/OGRNIP, KPP, BIK and the settlement account —
// checked with the official control-digit algorithms, and the professional-income tax
// rate that follows from a counterparty's INN or legal form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvik::ledger {

// The outcome of one identifier check: valid, or the one reason it is not.
enum class IdCheck {
    Valid,
    Empty,             // the value is empty
    NonDigits,         // a character other than 0–9
    BadLength,         // wrong number of digits
    ChecksumMismatch,  // control digit(s) wrong
    BadFormat,         // KPP pattern not met
    BikInvalid,        // the BIK given for an account check is itself invalid
};

// "valid", "empty", "non_digits", "bad_length", "checksum_mismatch", "bad_format",
// "bik_invalid".
std::string_view idCheckCode(IdCheck result);

// 10 digits (organisations) or 12 (individuals and sole proprietors).
IdCheck validateInn(std::string_view inn);
// 13 digits (OGRN) or 15 (OGRNIP).
IdCheck validateOgrn(std::string_view ogrn);
// Four digits, two digits or capital Latin letters, three digits ("7707AB001").
IdCheck validateKpp(std::string_view kpp);
// 9 digits; a BIK has no control digit.
IdCheck validateBik(std::string_view bik);
// 20 digits whose control sum, keyed by the last three digits of `bik`, holds.
IdCheck validateSettlementAccount(std::string_view account, std::string_view bik);

// The characters 0–9 of `text`, in order, at most `maxLength` of them: what the INN,
// OGRN and BIK fields keep of what is typed or pasted.
std::string digitsOnly(std::string_view text, std::size_t maxLength = std::string::npos);

// What decides the professional-income tax rate of an income from a counterparty. Both
// empty for an income without a counterparty.
struct NpdRateInput {
    std::optional<std::string> inn;
    std::optional<std::string> legalForm;  // "individual", "sole_proprietor", "legal_entity"
};

// The rate in whole percent, so that the tax is computed on minor units exactly.
struct NpdRate {
    int percent = 4;
    friend bool operator==(const NpdRate&, const NpdRate&) = default;
};

inline constexpr NpdRate kNpdRateIndividuals{4};
inline constexpr NpdRate kNpdRateBusinesses{6};

// 6 % for an organisation or a sole proprietor, 4 % for an individual: the legal form
// decides when set, else an INN of exactly ten digits (after trimming) means an
// organisation, and anything else — twelve digits, empty, none — an individual.
NpdRate resolveNpdRate(const NpdRateInput& input);

}  // namespace zorvik::ledger
