#pragma once
// The sync events the window listens to, and the sink they are emitted through. The desktop
// connects the sink to its window; tests record what arrives.
//
//   sync://started   null
//   sync://progress  {"phase":"days","done":n,"total":n,"day":"YYYY-MM-DD"}
//                    {"phase":"activities","done":n,"total":n or null}
//   sync://finished  {"ok":true} or {"ok":false,"error":{"kind":…,"message":…}}

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "core/json.hpp"

namespace kestova::sync {

using core::Json;

inline constexpr std::string_view started_event = "sync://started";
inline constexpr std::string_view progress_event = "sync://progress";
inline constexpr std::string_view finished_event = "sync://finished";

// Receives every event for all listeners. Emitting must not throw; a listener that cannot take
// an event loses it and nothing else happens.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, const Json& payload) noexcept = 0;
};

Json days_progress_payload(std::uint64_t done, std::uint64_t total, std::chrono::year_month_day day);
Json activities_progress_payload(std::uint64_t done, std::optional<std::uint64_t> total);
Json finished_payload(const core::Result<void>& outcome);

}  // namespace kestova::sync
