/*
 * Tests describeError, which turns an exception into a user message in the current language. A
 * named error type wins over its code and message, and a known code field wins too. Otherwise
 * codes found in the message text are used, and failing that, a fallback is built from the
 * optional action phrase. Network errors are matched by type. The fixture switches to Russian for
 * each test and restores the previous language afterwards, because the current language is shared
 * state that setLanguage changes.
 */
#include "i18n/describe_error.h"

#include <gtest/gtest.h>

#include <array>

#include "base/error.h"
#include "i18n/translator.h"

namespace zorvik::i18n {
namespace {

// These types are defined here, not taken from the app, yet BookNotFoundError and XlsxParseError
// still get their texts, so the lookup goes by type name through keys of the form
// error.name.<name>.
ZORVIK_DEFINE_ERROR(BookNotFoundError, Error);
ZORVIK_DEFINE_ERROR(XlsxParseError, Error);
ZORVIK_DEFINE_ERROR(ApiError, Error);
ZORVIK_DEFINE_ERROR(TypeError, Error);

// Text shared by several codes and message forms below.
const std::string kSessionExpired = "Сессия устарела. Войдите ещё раз.";
const std::string kNetwork = "Нет связи с сервером zorvik. Проверьте интернет и повторите.";

class DescribeError : public ::testing::Test {
  protected:
    // Save before switching, so TearDown restores whatever language was set before this test.
    void SetUp() override {
        saved_ = currentLanguage();
        setLanguage(Language::Ru);
    }
    void TearDown() override { setLanguage(saved_); }

  private:
    Language saved_ = Language::Ru;
};

// An empty exception_ptr still gets a message: the action phrase goes into the fallback, or a
// generic phrase when none is given.
TEST_F(DescribeError, NoErrorGivesTheFallbackWithTheAction) {
    EXPECT_EQ(describeError(std::exception_ptr{}, "удалить книгу"),
              "Не удалось удалить книгу. Попробуйте ещё раз.");
    EXPECT_EQ(describeError(std::exception_ptr{}),
              "Не удалось выполнить операцию. Попробуйте ещё раз.");
}

// Thrown values that are not exceptions, here a string and an int, always reach the fallback;
// their contents are never searched for codes.
TEST_F(DescribeError, ValuesThatAreNotErrorsGetTheFallback) {
    // Even a thrown text that spells a code is not an error object.
    EXPECT_EQ(describeError(std::make_exception_ptr(std::string("api/invite_expired")),
                            "сохранить операцию"),
              "Не удалось сохранить операцию. Попробуйте ещё раз.");
    EXPECT_EQ(describeError(std::make_exception_ptr(42)),
              "Не удалось выполнить операцию. Попробуйте ещё раз.");
}

// The named type's text is used even though the arguments hold a known code.
TEST_F(DescribeError, NamedErrorsWinOverTheirCodeAndMessage) {
    EXPECT_EQ(describeError(BookNotFoundError("api/invite_expired", "cas_conflict")),
              "Книга не найдена.");
    EXPECT_EQ(describeError(XlsxParseError("row 3")),
              "Не удалось прочитать файл импорта. Проверьте формат и попробуйте ещё раз.");
}

// Codes match regardless of case: INVALID_CREDENTIALS finds the lower-case entry. owner_required
// yields an empty string rather than the fallback. An unknown code with an empty message falls
// back to the text with the action.
TEST_F(DescribeError, CodesFieldTable) {
    struct Case {
        std::string code;
        std::string text;
    };
    const Case cases[] = {
        {"cas_conflict",
         "Книга была изменена на другом устройстве. Обновите данные и попробуйте снова."},
        {"invite_expired", "Срок приглашения истёк. Попросите создать новое."},
        {"state_provider_mismatch", "Сессия OAuth устарела. Попробуйте войти ещё раз."},
        {"INVALID_CREDENTIALS", "Неверный e-mail или пароль."},
        {"owner_required", ""},
        {"invalid_token", kSessionExpired},
        {"session_expired", kSessionExpired},
        {"not_access_token", kSessionExpired},
        {"not_refresh_token", kSessionExpired},
        {"no_such_code", "Не удалось синхронизировать. Попробуйте ещё раз."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeError(ApiError("", c.code, 400), "синхронизировать"), c.text) << c.code;
    }
}

// With an unknown code the message is still searched, and the segment after api/ names a known
// code.
TEST_F(DescribeError, UnknownCodeStillReadsTheMessage) {
    EXPECT_EQ(describeError(ApiError("POST /api/invite_expired failed", "teapot", 418)),
              "Срок приглашения истёк. Попросите создать новое.");
}

// A code is found either as the segment after api/, in any case (Cas_Conflict under /API/), or as
// the value of an "error" field with any spacing. Values starting with jwt: in any case give the
// session text. Anything unmatched, including a bare "api/", takes the fallback with the action.
TEST_F(DescribeError, CodesFoundInTheMessage) {
    struct Case {
        std::string message;
        std::string text;
    };
    const Case cases[] = {
        {"request failed: api/invite_expired", "Срок приглашения истёк. Попросите создать новое."},
        {"HTTP 409 at /v1/API/Cas_Conflict",
         "Книга была изменена на другом устройстве. Обновите данные и попробуйте снова."},
        {R"(401 {"error": "jwt: expired"})", kSessionExpired},
        {R"(401 {"error":"JWT: malformed"})", kSessionExpired},
        {R"(403 {"ok": false, "error" : "forbidden"})", "Нет доступа к этому ресурсу."},
        {R"({"error": "owner_required"})", ""},
        // An unknown code in a path does not hide a known one further on.
        {R"(api/teapot {"error": "rate_limited"})",
         "Слишком много попыток. Попробуйте через минуту."},
        {R"({"error": "Something broke"})", "Не удалось обновить книгу. Попробуйте ещё раз."},
        {"api/", "Не удалось обновить книгу. Попробуйте ещё раз."},
        {"plain failure", "Не удалось обновить книгу. Попробуйте ещё раз."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeError(std::runtime_error(c.message), "обновить книгу"), c.text)
            << c.message;
    }
}

// NetworkError is matched by type, so the transport message and the action phrase don't matter,
// and a raw exception_ptr behaves like the exception object. std::bad_alloc, a standard exception
// with no code, gets the generic fallback.
TEST_F(DescribeError, NetworkFailuresAreRecognisedByTheirTypeWhateverTheAction) {
    EXPECT_EQ(describeError(NetworkError("Couldn't connect to server"), "синхронизировать"),
              kNetwork);
    EXPECT_EQ(describeError(std::make_exception_ptr(NetworkError("Timeout was reached"))),
              kNetwork);
    // A runtime type error of our own code is a bug, not a lost connection.
    EXPECT_EQ(describeError(TypeError("bad cast"), "синхронизировать"),
              "Не удалось синхронизировать. Попробуйте ещё раз.");
    EXPECT_EQ(describeError(std::bad_alloc()),
              "Не удалось выполнить операцию. Попробуйте ещё раз.");
}

// TearDown undoes this switch. t looks keys up in the current language, so the action phrase is
// English too, and sessionExpiredText follows the same setting.
TEST_F(DescribeError, SpeaksTheCurrentLanguage) {
    setLanguage(Language::En);
    EXPECT_EQ(describeError(ApiError("", "invite_expired")),
              "This invite has expired. Ask for a new one.");
    EXPECT_EQ(describeError(std::exception_ptr{}),
              "Couldn't complete the operation. Please try again.");
    EXPECT_EQ(describeError(std::exception_ptr{}, t("error.action.sync")),
              "Couldn't sync. Please try again.");
    EXPECT_EQ(sessionExpiredText(), "Your session has expired. Please sign in again.");
}

// Each named error and each service code needs a key in both languages. For codes, describeError
// in Russian must return exactly that key's text, which shows the code is recognised and not
// merely sent to the fallback.
TEST_F(DescribeError, EveryNamedErrorAndServiceCodeHasTextsInBothLanguages) {
    const std::array<std::string_view, 22> names = {"AccountNotFoundError",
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
                                                    "XlsxParseError"};
    for (std::string_view name : names) {
        const std::string key = "error.name." + std::string(name);
        EXPECT_TRUE(hasKey(Language::Ru, key)) << key;
        EXPECT_TRUE(hasKey(Language::En, key)) << key;
    }
    std::size_t codes = 0;
    const char* all[] = {"already_exists",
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
                         "upstream_unavailable"};
    for (const char* code : all) {
        ++codes;
        const std::string key = std::string("error.api.") + code;
        EXPECT_TRUE(hasKey(Language::Ru, key)) << key;
        EXPECT_TRUE(hasKey(Language::En, key)) << key;
        // Each code is recognised: its text, not the fallback.
        EXPECT_EQ(describeError(ApiError("", code)), t(Language::Ru, key)) << code;
    }
    // codes counts the loop runs, so a code added to or dropped from the array without updating 62
    // fails here.
    EXPECT_EQ(codes, 62u);
}

}  // namespace
}  // namespace zorvik::i18n
