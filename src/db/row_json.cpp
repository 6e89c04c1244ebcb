#include "db/row_json.hpp"

namespace kestova::db {

void write_row(core::JsonWriter& out, const HeartRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("resting_heart_rate", row.resting_heart_rate);
    out.member("hrv_last_night_avg", row.hrv_last_night_avg);
    out.member("hrv_status", row.hrv_status);
    out.end_object();
}

}  // namespace kestova::db
