#include "garmin/social_profile.hpp"

#include "core/json.hpp"

namespace kestova::garmin {
namespace {

using core::Json;

bool read_display_name(const Json& value, SocialProfile& out) {
    if (!value.is_string()) {
        return false;
    }
    out.display_name = value.get<std::string>();
    return true;
}

bool read_full_name(const Json& value, SocialProfile& out) {
    // Null counts as read and leaves the name absent.
    if (value.is_null()) {
        return true;
    }
    if (!value.is_string()) {
        return false;
    }
    out.full_name = value.get<std::string>();
    return true;
}

bool read_profile_id(const Json& value, SocialProfile& out) {
    if (value.is_null()) {
        return true;
    }
    // is_number_integer() also holds for unsigned values, which need the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        out.profile_id = value.get<std::int64_t>();
        return true;
    }
    // Compared before the cast: 9223372036854775807 is accepted, while 9223372036854775808 is
    // refused instead of turning negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        out.profile_id = static_cast<std::int64_t>(value.get<std::uint64_t>());
        return true;
    }
    return false;  // a fraction, beyond 64 bits, or not a number
}

}  // namespace

std::optional<SocialProfile> read_social_profile(std::string_view json_text) {
    const auto parsed = core::parse_json_unique_keys(json_text);
    if (!parsed) {
        return std::nullopt;
    }
    SocialProfile profile;
    if (parsed->is_array()) {
        if (parsed->size() != 3 || !read_display_name((*parsed)[0], profile) ||
            !read_full_name((*parsed)[1], profile) || !read_profile_id((*parsed)[2], profile)) {
            return std::nullopt;
        }
        return profile;
    }
    if (!parsed->is_object()) {
        return std::nullopt;
    }
    const auto name = parsed->find("displayName");
    if (name == parsed->end() || !read_display_name(*name, profile)) {
        return std::nullopt;
    }
    if (const auto it = parsed->find("fullName"); it != parsed->end() && !read_full_name(*it, profile)) {
        return std::nullopt;
    }
    if (const auto it = parsed->find("profileId"); it != parsed->end() && !read_profile_id(*it, profile)) {
        return std::nullopt;
    }
    return profile;
}

}  // namespace kestova::garmin
