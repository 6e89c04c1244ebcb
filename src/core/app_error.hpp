#pragma once
// AppError: the one error type of the program. Every fallible call returns Result<T>, whose
// error has three outward forms: the display text (shown, stored, logged), the debug text (only
// in fatal start-up messages) and a JSON object of exactly two members, `kind` then `message`.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kestova::core {

class AppError {
public:
    // In the order of the variants; the numbering is part of no stored format.
    enum class Kind : std::uint8_t {
        NotSignedIn,
        Keychain,
        Http,
        Network,
        RateLimited,
        Garmin,
        Database,
        InvalidInput,
        Cancelled,
        AccountMismatch,
        Update,
        Connect,
    };

    static AppError not_signed_in();
    static AppError keychain(std::string text);
    static AppError http(std::string text);
    static AppError network(std::string text);
    static AppError rate_limited();
    static AppError garmin(std::uint16_t status, std::string message);
    static AppError database(std::string text);
    static AppError invalid_input(std::string text);
    static AppError cancelled();
    static AppError account_mismatch();
    static AppError update(std::string text);
    // `connect_kind` names the failure for the page; it becomes the JSON kind.
    static AppError connect(std::string connect_kind, std::string message);

    Kind kind() const { return kind_; }
    // The variant name: "Garmin", "Database", ...; for Connect its own kind text. Lives as long
    // as the error.
    std::string_view kind_name() const;
    // The text payload (Keychain, Http, ...), Garmin's message or Connect's message; else empty.
    const std::string& text() const { return text_; }
    // Garmin's HTTP status; 0 for every other variant.
    std::uint16_t status() const { return status_; }

    std::string message() const;
    std::string debug_text() const;
    nlohmann::ordered_json to_json() const;

    friend bool operator==(const AppError&, const AppError&) = default;

private:
    AppError(Kind kind, std::string text, std::uint16_t status = 0, std::string connect_kind = {});

    Kind kind_;
    std::uint16_t status_ = 0;
    std::string text_;
    std::string connect_kind_;
};

template <class T>
using Result = std::expected<T, AppError>;

// Shorthand for returning an error from a function whose result is Result<T>.
inline std::unexpected<AppError> fail(AppError error) { return std::unexpected(std::move(error)); }

}  // namespace kestova::core
