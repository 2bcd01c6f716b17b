/*
 * Checks Russian legal identifiers by their characters, length and control digits, returning an
 * IdCheck that idCheckCode turns into a text code. Each validator rejects empty input first, and
 * only a value that passes the character and length tests reaches a checksum.
 * validateSettlementAccount calls validateBik and needs a valid BIK before it reads the BIK's last
 * three digits. resolveNpdRate goes by the stated legal form first and otherwise by the shape of
 * the trimmed INN.
 */
#include "ledger/legal_ids.h"

#include <array>
#include <cstddef>

namespace zorvik::ledger {
namespace {

// An empty view returns true, so callers test emptiness or length before relying on the result.
bool allDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

int digit(char c) {
    return c - '0';
}

// (Σ dᵢ·wᵢ) mod 11 mod 10 over the first weights.size() digits.
template <std::size_t N>
int innControl(std::string_view digits, const std::array<int, N>& weights) {
    int sum = 0;
    // Only digits[0..N-1] are read, with no bounds check; the caller passes a string longer than
    // N, so the control digit itself is never summed.
    for (std::size_t i = 0; i < N; ++i) {
        sum += digit(digits[i]) * weights[i];
    }
    // A remainder of 10 becomes control digit 0 through the final mod 10.
    return sum % 11 % 10;
}

// The number formed by `digits` modulo `m`, digit by digit, so that no length overflows.
int decimalMod(std::string_view digits, int m) {
    int r = 0;
    for (char c : digits) {
        // r stays below m, so r * 10 + 9 stays below 10m and fits an int; for "123" and m = 11, r
        // goes 1, then 12 % 11 = 1, then 13 % 11 = 2.
        r = (r * 10 + digit(c)) % m;
    }
    return r;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isCapitalLatin(char c) {
    return c >= 'A' && c <= 'Z';
}

std::string_view trimAscii(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) {
        return {};
    }
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string_view idCheckCode(IdCheck result) {
    switch (result) {
        case IdCheck::Valid:
            return "valid";
        case IdCheck::Empty:
            return "empty";
        case IdCheck::NonDigits:
            return "non_digits";
        case IdCheck::BadLength:
            return "bad_length";
        case IdCheck::ChecksumMismatch:
            return "checksum_mismatch";
        case IdCheck::BadFormat:
            return "bad_format";
        case IdCheck::BikInvalid:
            return "bik_invalid";
    }
    return "valid";
}

IdCheck validateInn(std::string_view inn) {
    if (inn.empty()) {
        return IdCheck::Empty;
    }
    if (!allDigits(inn)) {
        return IdCheck::NonDigits;
    }
    if (inn.size() == 10) {
        static constexpr std::array<int, 9> w{2, 4, 10, 3, 5, 9, 4, 6, 8};
        return innControl(inn, w) == digit(inn[9]) ? IdCheck::Valid : IdCheck::ChecksumMismatch;
    }
    if (inn.size() == 12) {
        static constexpr std::array<int, 10> w11{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
        static constexpr std::array<int, 11> w12{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
        // Both control digits must match: the 11th digit is checked against the first ten with
        // w11, and the 12th against the first eleven with w12, which takes in the 11th.
        bool ok = innControl(inn, w11) == digit(inn[10]) && innControl(inn, w12) == digit(inn[11]);
        return ok ? IdCheck::Valid : IdCheck::ChecksumMismatch;
    }
    return IdCheck::BadLength;
}

IdCheck validateOgrn(std::string_view ogrn) {
    if (ogrn.empty()) {
        return IdCheck::Empty;
    }
    if (!allDigits(ogrn)) {
        return IdCheck::NonDigits;
    }
    int modulus = 0;
    if (ogrn.size() == 13) {
        modulus = 11;
    } else if (ogrn.size() == 15) {
        modulus = 13;
    } else {
        return IdCheck::BadLength;
    }
    // The number is every digit but the last; for 13 digits it is taken mod 11 and then mod 10, so
    // a remainder of 10 expects a final 0.
    int control = decimalMod(ogrn.substr(0, ogrn.size() - 1), modulus) % 10;
    return control == digit(ogrn.back()) ? IdCheck::Valid : IdCheck::ChecksumMismatch;
}

IdCheck validateKpp(std::string_view kpp) {
    if (kpp.empty()) {
        return IdCheck::Empty;
    }
    // A wrong length reports BadFormat, not BadLength.
    if (kpp.size() != 9) {
        return IdCheck::BadFormat;
    }
    for (std::size_t i = 0; i < 9; ++i) {
        char c = kpp[i];
        // Only indices 4 and 5 may hold capital A–Z; lowercase letters fail everywhere.
        bool ok = (i == 4 || i == 5) ? (isAsciiDigit(c) || isCapitalLatin(c)) : isAsciiDigit(c);
        if (!ok) {
            return IdCheck::BadFormat;
        }
    }
    return IdCheck::Valid;
}

IdCheck validateBik(std::string_view bik) {
    if (bik.empty()) {
        return IdCheck::Empty;
    }
    if (!allDigits(bik)) {
        return IdCheck::NonDigits;
    }
    return bik.size() == 9 ? IdCheck::Valid : IdCheck::BadLength;
}

IdCheck validateSettlementAccount(std::string_view account, std::string_view bik) {
    if (account.empty()) {
        return IdCheck::Empty;
    }
    if (!allDigits(account)) {
        return IdCheck::NonDigits;
    }
    if (account.size() != 20) {
        return IdCheck::BadLength;
    }
    // A valid BIK is exactly nine digits, so bik.substr(6) below yields its last three.
    if (validateBik(bik) != IdCheck::Valid) {
        return IdCheck::BikInvalid;
    }
    static constexpr std::array<int, 3> weights{7, 1, 3};
    int sum = 0;
    std::size_t position = 0;
    // Because * and % group left to right, each product adds only its last digit: digit 9 at
    // weight 7 gives 63 and adds 3. position keeps counting across both loops, so the weights
    // cycle over the 23 digits: three from the BIK, then the account.
    auto add = [&](char c) { sum += digit(c) * weights[position++ % 3] % 10; };
    for (char c : bik.substr(6)) {
        add(c);
    }
    for (char c : account) {
        add(c);
    }
    return sum % 10 == 0 ? IdCheck::Valid : IdCheck::ChecksumMismatch;
}

std::string digitsOnly(std::string_view text, std::size_t maxLength) {
    std::string out;
    for (char c : text) {
        // The limit counts kept digits, not scanned characters.
        if (out.size() >= maxLength) {
            break;
        }
        if (isAsciiDigit(c)) {
            out.push_back(c);
        }
    }
    return out;
}

NpdRate resolveNpdRate(const NpdRateInput& input) {
    if (input.legalForm) {
        // Any other legalForm string falls through to the INN test, as an unset one does.
        if (*input.legalForm == "legal_entity" || *input.legalForm == "sole_proprietor") {
            return kNpdRateBusinesses;
        }
        if (*input.legalForm == "individual") {
            return kNpdRateIndividuals;
        }
    }
    std::string_view inn = input.inn ? trimAscii(*input.inn) : std::string_view{};
    // An absent or whitespace-only INN trims to empty and gets the individual rate.
    return inn.size() == 10 && allDigits(inn) ? kNpdRateBusinesses : kNpdRateIndividuals;
}

}  // namespace zorvik::ledger
