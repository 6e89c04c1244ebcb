#pragma once
// The signed-in user's Garmin social profile; its profile id is the owner check of local data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace kestova::garmin {

struct SocialProfile {
    std::string display_name;                // `displayName`, required
    std::optional<std::string> full_name;    // `fullName`, null or missing means absent
    std::optional<std::int64_t> profile_id;  // `profileId`; a fraction or beyond 64 bits is an error

    friend bool operator==(const SocialProfile&, const SocialProfile&) = default;
};

// Strict reading of one JSON document: an object (other keys ignored, a key given twice refused)
// or an array of exactly the three values in declaration order. None when it does not fit.
std::optional<SocialProfile> read_social_profile(std::string_view json_text);

}  // namespace kestova::garmin
