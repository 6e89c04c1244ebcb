#include "db/row_json.hpp"

namespace kestova::db {

void write_row(core::JsonWriter& out, const SleepRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("start", row.start);
    out.member("end", row.end);
    out.member("total_sleep", row.total_sleep);
    out.member("total_sleep_seconds", row.total_sleep_seconds);
    out.member("deep_sleep", row.deep_sleep);
    out.member("deep_sleep_seconds", row.deep_sleep_seconds);
    out.member("light_sleep", row.light_sleep);
    out.member("light_sleep_seconds", row.light_sleep_seconds);
    out.member("rem_sleep", row.rem_sleep);
    out.member("rem_sleep_seconds", row.rem_sleep_seconds);
    out.member("awake", row.awake);
    out.member("awake_seconds", row.awake_seconds);
    out.member("avg_spo2", row.avg_spo2);
    out.member("avg_rr", row.avg_rr);
    out.member("avg_stress", row.avg_stress);
    out.member("score", row.score);
    out.member("qualifier", row.qualifier);
    out.end_object();
}

void write_row(core::JsonWriter& out, const HeartRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("resting_heart_rate", row.resting_heart_rate);
    out.member("hrv_last_night_avg", row.hrv_last_night_avg);
    out.member("hrv_status", row.hrv_status);
    out.end_object();
}

}  // namespace kestova::db
