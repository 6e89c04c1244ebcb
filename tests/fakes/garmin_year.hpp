#pragma once
// A year of Garmin data for the fake server, in the shapes Garmin sends: per-day summaries,
// sleep, HRV and resting heart rate with gaps on a fixed pattern, and activities spread over
// the year (some without laps, one older than a year), for a user whose display name holds a
// space. The expectation says what a complete sync of that year stores.

#include <chrono>
#include <cstdint>

#include "fakes/fake_garmin_server.hpp"

namespace kestova::fakes {

inline constexpr std::int64_t year_profile_id = 81234567;
inline constexpr const char* year_display_name = "Jane Runner";

struct YearExpectation {
    std::int64_t days = 365;
    std::int64_t daily_summary = 0;
    std::int64_t sleep = 0;
    std::int64_t resting_hr = 0;
    std::int64_t hrv = 0;
    std::int64_t activities = 0;
    std::int64_t activity_laps = 0;
};

// Registers the profile, the 365 days up to `today` (and a few older ones, which a sync never
// asks for) and `activity_count` activities inside the window plus one outside it.
YearExpectation install_year(FakeGarminServer& server, Date today, int activity_count);

// Which kinds of row the fixture has for the day `days_back` days before today.
bool year_has_summary(int days_back);
bool year_has_sleep(int days_back);
bool year_has_hrv(int days_back);
bool year_has_resting_hr(int days_back);

}  // namespace kestova::fakes
