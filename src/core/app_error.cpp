/*
 * Builds errors through one factory per variant and renders each as display text, debug text or
 * JSON. The factories fill only the fields their variant uses, and the renderers pick the wording
 * by kind_. Variant names come from one table, except that Connect supplies its own name to
 * kind_name() and so to the JSON.
 */
#include "core/app_error.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/quoted.hpp"

namespace kestova::core {
namespace {

// Indexed by the numeric value of Kind, so the order must match the enum: Garmin is 5 and finds
// the sixth name. With the size fixed at 12, a forgotten name would compile and leave an empty
// last entry.
constexpr std::array<std::string_view, 12> variant_names = {
    "NotSignedIn", "Keychain",     "Http",      "Network",         "RateLimited", "Garmin",
    "Database",    "InvalidInput", "Cancelled", "AccountMismatch", "Update",      "Connect",
};

std::string_view name_of(AppError::Kind kind) { return variant_names[static_cast<std::size_t>(kind)]; }

}  // namespace

AppError::AppError(Kind kind, std::string text, std::uint16_t status, std::string connect_kind)
    : kind_(kind), status_(status), text_(std::move(text)), connect_kind_(std::move(connect_kind)) {}

AppError AppError::not_signed_in() { return {Kind::NotSignedIn, {}}; }
AppError AppError::keychain(std::string text) { return {Kind::Keychain, std::move(text)}; }
AppError AppError::http(std::string text) { return {Kind::Http, std::move(text)}; }
AppError AppError::network(std::string text) { return {Kind::Network, std::move(text)}; }
AppError AppError::rate_limited() { return {Kind::RateLimited, {}}; }
AppError AppError::garmin(std::uint16_t status, std::string message) {
    return {Kind::Garmin, std::move(message), status};
}
AppError AppError::database(std::string text) { return {Kind::Database, std::move(text)}; }
AppError AppError::invalid_input(std::string text) { return {Kind::InvalidInput, std::move(text)}; }
AppError AppError::cancelled() { return {Kind::Cancelled, {}}; }
AppError AppError::account_mismatch() { return {Kind::AccountMismatch, {}}; }
AppError AppError::update(std::string text) { return {Kind::Update, std::move(text)}; }
// The constructor takes the message second and the kind text last, the reverse of this parameter
// order; the 0 fills the unused status.
AppError AppError::connect(std::string connect_kind, std::string message) {
    return {Kind::Connect, std::move(message), 0, std::move(connect_kind)};
}

// Both branches meet as string_view, so no temporary string is made: Connect's view points into
// connect_kind_, the others into the static table.
std::string_view AppError::kind_name() const { return kind_ == Kind::Connect ? connect_kind_ : name_of(kind_); }

// Http reads "Network error" while Network reads "Can't reach Garmin", so the wording does not
// follow the variant names. There is no default case, which lets compilers that check enum
// switches report a new variant here.
std::string AppError::message() const {
    switch (kind_) {
        case Kind::NotSignedIn:
            return "Not signed in";
        case Kind::Keychain:
            return "Keychain error: " + text_;
        case Kind::Http:
            return "Network error: " + text_;
        case Kind::Network:
            return "Can't reach Garmin: " + text_;
        case Kind::RateLimited:
            return "Garmin is rate limiting requests";
        case Kind::Garmin:
            return fmt::format("Garmin returned {}: {}", status_, text_);
        case Kind::Database:
            return "Database error: " + text_;
        case Kind::InvalidInput:
            return "Invalid input: " + text_;
        case Kind::Cancelled:
            return "Cancelled";
        case Kind::AccountMismatch:
            return "Synced data belongs to another Garmin account";
        case Kind::Update:
            return "Update check failed: " + text_;
        case Kind::Connect:
            return text_;
    }
    return text_;
}

std::string AppError::debug_text() const {
    // Uses name_of() and not kind_name(), so a Connect error still prints as "Connect", with its
    // own kind text as a field inside the braces.
    const std::string_view name = name_of(kind_);
    switch (kind_) {
        case Kind::NotSignedIn:
        case Kind::RateLimited:
        case Kind::Cancelled:
        case Kind::AccountMismatch:
            return std::string(name);
        case Kind::Garmin:
            return fmt::format("{} {{ status: {}, message: {} }}", name, status_, debug_quoted(text_));
        case Kind::Connect:
            return fmt::format("{} {{ kind: {}, message: {} }}", name, debug_quoted(connect_kind_),
                               debug_quoted(text_));
        // The variants that carry just a text print as name(text). A new Kind lands here unless it
        // gets a case of its own.
        default:
            return fmt::format("{}({})", name, debug_quoted(text_));
    }
}

nlohmann::ordered_json AppError::to_json() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so these two assignments fix the member order.
    // connect("expired", "Sign in") gives kind "expired" and message "Sign in".
    json["kind"] = std::string(kind_name());
    json["message"] = message();
    return json;
}

}  // namespace kestova::core
