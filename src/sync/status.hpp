#pragma once
// SyncStatus: what the window knows about the sync engine, sent as one camelCase JSON object:
// running, progress, the first-sync, success and attempt times, the stored last error, the
// number of provisional days, the row count of each data table, the range of synced days and
// the database path. Built from the manager's state and one pass over the read connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "sync/run_handles.hpp"

namespace kestova::sync {

struct RowCounts {
    std::int64_t daily_summary = 0;
    std::int64_t sleep = 0;
    std::int64_t resting_hr = 0;
    std::int64_t hrv = 0;
    std::int64_t activities = 0;
    std::int64_t activity_laps = 0;
};

struct SyncStatus {
    bool running = false;
    std::optional<SyncProgress> progress;
    std::optional<std::string> first_sync_completed_at;
    std::optional<std::string> last_success_at;
    std::optional<std::string> last_attempt_at;
    std::optional<db::LastError> last_error;  // read back strictly (db::read_last_error)
    std::int64_t provisional_days = 0;
    RowCounts row_counts;
    std::optional<std::string> oldest_day;
    std::optional<std::string> newest_day;
    std::string db_path;

    Json to_json() const;
    // The compact JSON text of to_json().
    std::string serialize() const;
};

// The database part of the status record, read in one read transaction on the read connection
// (which creates and migrates the file when it is missing); `running` and `progress` are the
// caller's.
core::Result<SyncStatus> read_sync_status(db::Db& db, bool running, std::optional<SyncProgress> progress);

}  // namespace kestova::sync
