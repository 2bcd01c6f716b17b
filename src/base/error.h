// The one error base of the program: every named failure derives from it, carries
// its name ("BookNotFoundError", …) and the text the system shows.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace zorvik {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message, std::optional<std::string> code = std::nullopt,
                   std::optional<int> status = std::nullopt)
        : std::runtime_error(message), code_(std::move(code)), status_(status) {}

    virtual const char* name() const noexcept { return "Error"; }
    const std::optional<std::string>& code() const noexcept { return code_; }
    std::optional<int> status() const noexcept { return status_; }

  private:
    std::optional<std::string> code_;
    std::optional<int> status_;
};

// Declares a named error type: ZORVIK_DEFINE_ERROR(BookNotFoundError, Error).
#define ZORVIK_DEFINE_ERROR(Type, Base)                              \
    class Type : public Base {                                       \
      public:                                                        \
        using Base::Base;                                            \
        const char* name() const noexcept override { return #Type; } \
    }

// A request that never reached the server or got no answer (no connection, DNS, TLS,
// time-out), raised by our own network transport so that callers recognise it by type.
ZORVIK_DEFINE_ERROR(NetworkError, Error);

}  // namespace zorvik
