#include "i18n/describe_error.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "base/error.h"
#include "i18n/translator.h"

namespace zorvik::i18n {

namespace {

// Named errors whose own text beats any code or message they carry.
constexpr std::array<std::string_view, 22> kNamedErrors = {
    "AccountNotFoundError",
    "BackupNotFoundError",
    "BackupQuotaExceededError",
    "BookNotFoundError",
    "CategoryNotFoundError",
    "CategoryReassignRequiredError",
    "CategoryReassignTargetNotFoundError",
    "CategoryReassignKindMismatchError",
    "ConflictError",
    "CounterpartyNotFoundError",
    "CsvParseError",
    "InvalidColorIdError",
    "InvalidCounterpartyColorError",
    "InvalidCounterpartyIconError",
    "InvalidIconKeyError",
    "InvalidInviteError",
    "ManifestSignatureError",
    "MoneyParseError",
    "TransientError",
    "VaultAlreadySetupError",
    "VaultNotSetupError",
    "XlsxParseError",
};

// The service's error codes, each with a text under "error.api.{code}".
constexpr std::array<std::string_view, 62> kServiceCodes = {
    "already_exists",
    "bad_body_b64",
    "bad_envelope",
    "bad_json",
    "bad_request",
    "bad_target_url",
    "body_too_large",
    "book_not_found",
    "book_not_initialized",
    "cas_conflict",
    "if_match_required",
    "invalid_book_id",
    "invalid_filename",
    "invalid_if_none_match",
    "invalid_payload",
    "invalid_user_id",
    "invalid_wait",
    "manifest_id_required",
    "not_found",
    "quota_exceeded",
    "cannot_accept_own_invite",
    "cannot_remove_self",
    "invite_already_used",
    "invite_expired",
    "invite_legacy_unsupported",
    "invite_not_found",
    "invite_payload_missing",
    "invalid_payload_master_key",
    "invalid_payload_member_id",
    "invalid_payload_role",
    "member_not_found",
    "payload_required",
    "captcha_failed",
    "email_already_registered",
    "email_taken",
    "forgot_not_available",
    "invalid_credentials",
    "invalid_email",
    "invalid_or_expired_code",
    "invalid_json",
    "no_token",
    "rate_limited",
    "token_expired",
    "token_used",
    "unknown_token",
    "unknown_user",
    "weak_password",
    "oauth_provider_not_configured",
    "email_password_account_exists",
    "provider_no_email",
    "unknown_state",
    "state_used",
    "state_expired",
    "state_provider_mismatch",
    "provider_access_denied",
    "unknown_provider",
    "forbidden",
    "internal",
    "method_not_allowed",
    "target_rejected",
    "telemetry_disabled",
    "upstream_unavailable",
};

constexpr std::array<std::string_view, 4> kSessionExpiredCodes = {
    "invalid_token", "session_expired", "not_access_token", "not_refresh_token"};

// Failures the screen that caused them already explains; nothing is shown.
constexpr std::array<std::string_view, 1> kSilentCodes = {"owner_required"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The text of a code, or nothing for a code this program does not know.
std::optional<std::string> describeCode(std::string_view rawCode) {
    const std::string code = lowerAscii(rawCode);
    if (contains(kSilentCodes, code)) {
        return std::string();
    }
    if (contains(kSessionExpiredCodes, code)) {
        return sessionExpiredText();
    }
    if (contains(kServiceCodes, code)) {
        return t("error.api." + code);
    }
    return std::nullopt;
}

bool isCodeChar(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

std::string_view takeCode(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && isCodeChar(text[n])) {
        ++n;
    }
    return text.substr(0, n);
}

std::string_view skipSpaces(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    return text;
}

// Codes named by "api/{code}" anywhere in the message, in order of appearance.
std::vector<std::string> apiPathCodes(const std::string& lower) {
    std::vector<std::string> codes;
    for (std::size_t at = lower.find("api/"); at != std::string::npos;
         at = lower.find("api/", at + 4)) {
        std::string_view code = takeCode(std::string_view(lower).substr(at + 4));
        if (!code.empty()) {
            codes.emplace_back(code);
        }
    }
    return codes;
}

// The values of "error": "…" fields in a JSON fragment of the message.
std::vector<std::string_view> errorFieldValues(std::string_view lower) {
    std::vector<std::string_view> values;
    constexpr std::string_view field = "\"error\"";
    for (std::size_t at = lower.find(field); at != std::string_view::npos;
         at = lower.find(field, at + field.size())) {
        std::string_view rest = skipSpaces(lower.substr(at + field.size()));
        if (rest.empty() || rest.front() != ':') {
            continue;
        }
        rest = skipSpaces(rest.substr(1));
        if (rest.empty() || rest.front() != '"') {
            continue;
        }
        rest.remove_prefix(1);
        const std::size_t end = rest.find('"');
        if (end != std::string_view::npos) {
            values.push_back(rest.substr(0, end));
        }
    }
    return values;
}

// Codes found in a message, in the order they are to be tried: "api/{code}" paths, then
// "jwt: {word}" error fields (only "expired" means the session ran out; any other word
// means the token is not valid), then plain "{code}" error fields.
std::vector<std::string> codesInMessage(std::string_view message) {
    const std::string lower = lowerAscii(message);
    std::vector<std::string> codes = apiPathCodes(lower);
    const auto fields = errorFieldValues(lower);
    for (std::string_view value : fields) {
        constexpr std::string_view jwt = "jwt:";
        if (value.starts_with(jwt)) {
            std::string_view word = takeCode(skipSpaces(value.substr(jwt.size())));
            if (!word.empty()) {
                codes.emplace_back(word == "expired" ? "session_expired" : "invalid_token");
            }
        }
    }
    for (std::string_view value : fields) {
        if (!value.empty() && takeCode(value).size() == value.size()) {
            codes.emplace_back(value);
        }
    }
    return codes;
}

std::string fallbackText(std::string_view action) {
    const std::string phrase =
        action.empty() ? t("error.fallback.defaultAction") : std::string(action);
    return t("error.fallback", {{"action", phrase}});
}

std::string describe(const std::exception& error, std::string_view action) {
    const auto* named = dynamic_cast<const Error*>(&error);
    if (named != nullptr) {
        const std::string_view name = named->name();
        if (contains(kNamedErrors, name)) {
            return t("error.name." + std::string(name));
        }
        if (const auto& code = named->code()) {
            if (auto text = describeCode(*code)) {
                return *text;
            }
        }
    }
    const std::string_view message = error.what();
    if (!message.empty()) {
        for (const std::string& code : codesInMessage(message)) {
            if (auto text = describeCode(code)) {
                return *text;
            }
        }
    }
    if (dynamic_cast<const NetworkError*>(&error) != nullptr) {
        return t("error.network");
    }
    return fallbackText(action);
}

}  // namespace

std::string sessionExpiredText() {
    return t("error.sessionExpired");
}

std::string describeError(const std::exception& error, std::string_view action) {
    try {
        return describe(error, action);
    } catch (...) {
        // Out of memory while building a text is the only way here; the key of the
        // fallback is still better than no text.
        return "error.fallback";
    }
}

std::string describeError(const std::exception_ptr& error, std::string_view action) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return describeError(e, action);
    } catch (...) {
        // Not an error object: the fallback, as for a thrown text or number.
    }
    try {
        return fallbackText(action);
    } catch (...) {
        return "error.fallback";
    }
}

}  // namespace zorvik::i18n
