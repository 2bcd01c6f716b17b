// The one rule that turns any failure into the text a person sees: named errors,
// service codes (also when buried in a message), expired sessions, network failures,
// and a fallback naming the action that failed.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace zorvik::i18n {

// `action` is a verb phrase in the infinitive in the current language ("сохранить
// операцию"); empty means the catalogue's default action. The result is empty only for
// silent codes, which the caller must not show at all. Never throws.
std::string describeError(const std::exception& error, std::string_view action = {});

// The same for whatever was caught: no error at all and values that are not exceptions
// (`catch (...)`) get the fallback text.
std::string describeError(const std::exception_ptr& error, std::string_view action = {});

// The text describeError returns for an expired session; the shell compares banner
// texts with it to start the sign-in again.
std::string sessionExpiredText();

}  // namespace zorvik::i18n
