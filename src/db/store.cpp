#include "db/store.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "platform/known_folders.hpp"

namespace kestova::db {

namespace fs = std::filesystem;

namespace {

constexpr int busy_timeout_ms = 5000;
constexpr std::int64_t schema_version = 1;

// SQLite keeps each CREATE statement's text as written here and MCP clients read it back from
// sqlite_master, so layout and comments are part of the format.
constexpr std::string_view schema_v1 =
    R"sql(-- 0001_init.sql  (applied when PRAGMA user_version < 1; sets user_version = 1)
CREATE TABLE daily_summary (
  day TEXT PRIMARY KEY CHECK (day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  hr_min INTEGER, hr_max INTEGER, rhr INTEGER, stress_avg INTEGER,
  step_goal INTEGER, steps INTEGER,
  moderate_activity_time TEXT, vigorous_activity_time TEXT, intensity_time_goal TEXT,
  floors_up REAL, floors_down REAL, floors_goal REAL,
  distance REAL,
  calories_goal INTEGER, calories_total INTEGER, calories_bmr INTEGER,
  calories_active INTEGER, calories_consumed INTEGER,
  spo2_avg REAL, spo2_min REAL, rr_waking_avg REAL, rr_max REAL, rr_min REAL,
  bb_charged INTEGER, bb_max INTEGER, bb_min INTEGER,
  description TEXT,
  raw_json TEXT NOT NULL
);
CREATE TABLE sleep (
  day TEXT PRIMARY KEY CHECK (day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  start TEXT, "end" TEXT,
  total_sleep TEXT, deep_sleep TEXT, light_sleep TEXT, rem_sleep TEXT, awake TEXT,
  avg_spo2 REAL, avg_rr REAL, avg_stress REAL, score INTEGER, qualifier TEXT,
  raw_json TEXT NOT NULL
);
CREATE TABLE resting_hr (
  day TEXT PRIMARY KEY CHECK (day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  resting_heart_rate REAL,
  raw_json TEXT NOT NULL                 -- that day's metricsMap entry, not the whole range response
);
CREATE TABLE hrv (
  day TEXT PRIMARY KEY CHECK (day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  weekly_avg INTEGER, last_night_avg INTEGER, last_night_5min_high INTEGER,
  baseline_low INTEGER, baseline_upper INTEGER, status TEXT,
  raw_json TEXT NOT NULL
);
CREATE TABLE activities (
  activity_id TEXT PRIMARY KEY,
  name TEXT, description TEXT, type TEXT, laps INTEGER,
  sport TEXT, sub_sport TEXT,
  training_load REAL, training_effect REAL, anaerobic_training_effect REAL,
  start_time TEXT, stop_time TEXT, elapsed_time TEXT, moving_time TEXT,
  distance REAL, calories INTEGER, avg_hr INTEGER, max_hr INTEGER,
  avg_rr REAL, max_rr REAL, avg_cadence INTEGER, max_cadence INTEGER,
  avg_speed REAL, max_speed REAL, ascent REAL, descent REAL,
  max_temperature REAL, min_temperature REAL,
  start_lat REAL, start_long REAL, stop_lat REAL, stop_long REAL,
  hrz_1_time TEXT, hrz_2_time TEXT, hrz_3_time TEXT, hrz_4_time TEXT, hrz_5_time TEXT,
  raw_json TEXT NOT NULL
);
CREATE INDEX activities_start_time ON activities(start_time);
CREATE TABLE activity_laps (
  activity_id TEXT NOT NULL REFERENCES activities(activity_id) ON DELETE CASCADE,
  lap INTEGER NOT NULL,                  -- 0-based, like the PoC
  start_time TEXT, stop_time TEXT, elapsed_time TEXT, moving_time TEXT,
  distance REAL, calories INTEGER, avg_hr INTEGER, max_hr INTEGER,
  avg_cadence INTEGER, max_cadence INTEGER, avg_speed REAL, max_speed REAL,
  ascent REAL, descent REAL,
  raw_json TEXT NOT NULL,
  PRIMARY KEY (activity_id, lap)
);
-- A day is "in" only when it has a row here, written in the same transaction as its data rows.
CREATE TABLE sync_days (
  day TEXT PRIMARY KEY CHECK (day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  status TEXT NOT NULL CHECK (status IN ('provisional', 'final')),
  fetched_at TEXT NOT NULL               -- UTC RFC 3339
);
-- Key/value sync state.
CREATE TABLE sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL);
)sql";

// Owner-only modes, 0700 for the folder and 0600 for the file.
constexpr fs::perms private_folder = fs::perms::owner_all;
constexpr fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;

// Keeps only the system's message text, not the numeric code.
AppError os_error(const std::error_code& code) { return AppError::database(code.message()); }

// Creates the folder with its missing ancestors. Only the folder itself is made private, and
// only when this call created it: permissions chosen by the user are left alone.
Result<void> create_folder(const fs::path& folder) {
    std::error_code code;
    if (fs::is_directory(folder, code)) return {};
    // The return value tells whether this call made the folder; it is false without an error when
    // another process made it first, and the permissions then stay as they are.
    const bool created = fs::create_directories(folder, code);
    if (code) return fail(os_error(code));
    if (created) {
        fs::permissions(folder, private_folder, fs::perm_options::replace, code);
        if (code) return fail(os_error(code));
    }
    return {};
}

// Creates the file when missing, never truncating it. The mode is set explicitly afterwards,
// since the process umask decides what the creation itself gives.
Result<void> touch_file(const fs::path& path) {
    std::error_code code;
    // Must be asked before the stream below creates the file, or a new file would look like an old
    // one and keep the umask's mode.
    const bool existed = fs::exists(path, code);
    // A stream reports failure without a reason, so errno is cleared here and read after the open.
    // If it is still 0, EIO stands in, because an error code of 0 would mean success.
    errno = 0;
    {
        // Append mode creates a missing file but leaves existing content alone. The inner block
        // closes the stream before the permissions are set.
        std::ofstream file(path, std::ios::out | std::ios::app | std::ios::binary);
        if (!file) {
            const int error = errno != 0 ? errno : EIO;
            return fail(os_error(std::error_code(error, std::generic_category())));
        }
    }
    if (!existed) {
        fs::permissions(path, private_file, fs::perm_options::replace, code);
        if (code) return fail(os_error(code));
    }
    return {};
}

// A database file that is gone may have left its -wal and -shm behind (a deletion that stopped
// half-way): SQLite would recover the old rows from that log into the new file.
Result<void> remove_leftover_logs(const fs::path& path) {
    std::error_code code;
    if (fs::exists(path, code) || code) return {};
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path log = path;
        log += suffix;
        fs::remove(log, code);
        if (code) return fail(os_error(code));
    }
    return {};
}

// An open of a FIFO blocks until a writer comes, and a device or folder is no database either:
// whatever the path names once links are followed must be a regular file before anything opens
// it. A path that does not exist is left to the caller.
Result<void> refuse_non_regular(const fs::path& path) {
    std::error_code code;
    const auto status = fs::status(path, code);
    if (!fs::exists(status) || fs::is_regular_file(status)) return {};
    return fail(AppError::database(fmt::format("{} is not a regular file", core::to_valid_utf8(path.native()))));
}

Result<std::int64_t> read_user_version(Connection& connection);
Result<void> refuse_newer(std::int64_t version);

// Brings a fresh writer connection to a usable state. The timeout comes first so that the
// statements after it wait for a lock held elsewhere instead of failing at once.
Result<void> configure_read_write(Connection& connection) {
    if (auto done = connection.set_busy_timeout(busy_timeout_ms); !done) return done;
    // A file of a newer version is refused before the pragmas, which would already rewrite its
    // header (journal mode), so that such a file is left exactly as it was.
    auto version = read_user_version(connection);
    if (!version) return fail(std::move(version.error()));
    if (auto supported = refuse_newer(*version); !supported) return supported;
    // WAL mode is stored in the file, but the other two settings last only as long as the
    // connection, so they are repeated at each open. SQLite ignores a foreign_keys change inside a
    // transaction, so this must run before migrate begins one. Without it, deleting an activity
    // would leave its activity_laps rows behind.
    for (const std::string_view pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
        if (auto done = connection.execute(pragma); !done) return done;
    }
    return migrate(connection);
}

// A newly created database reads as 0, which migrate takes as the sign that no schema exists yet.
Result<std::int64_t> read_user_version(Connection& connection) {
    auto statement = connection.prepare("PRAGMA user_version");
    if (!statement) return fail(std::move(statement.error()));
    auto has_row = statement->step();
    if (!has_row) return fail(std::move(has_row.error()));
    if (!*has_row) return fail(AppError::database("PRAGMA user_version returned no row"));
    auto value = statement->row().value(0);
    if (!value) return fail(std::move(value.error()));
    const auto* version = std::get_if<std::int64_t>(&*value);
    if (!version) return fail(AppError::database("PRAGMA user_version is not an integer"));
    return *version;
}

Result<void> refuse_newer(std::int64_t version) {
    if (version > schema_version) {
        return fail(AppError::database(
            fmt::format("database schema version {} is newer than this app supports ({})", version, schema_version)));
    }
    return {};
}

}  // namespace

// The view points at static text, so it stays valid for the whole run.
std::string_view schema_script() { return schema_v1; }

// Only computes the path; open_read_write creates the folder and the file.
Result<fs::path> database_path() {
    auto folder = platform::local_data_dir();
    if (!folder) return fail(AppError::database("no local data directory on this system"));
    return *folder / "app.morvane.desktop" / "garmin.db";
}

Result<Connection> open_read_write(const fs::path& path) {
    if (path.has_parent_path()) {
        if (auto created = create_folder(path.parent_path()); !created) return fail(std::move(created.error()));
    }
    if (auto regular = refuse_non_regular(path); !regular) return fail(std::move(regular.error()));
    if (auto removed = remove_leftover_logs(path); !removed) return fail(std::move(removed.error()));
    if (auto touched = touch_file(path); !touched) return fail(std::move(touched.error()));

    auto connection = Connection::open(path, Connection::Mode::ReadWrite);
    if (!connection) return connection;
    // On failure the connection goes out of scope here and is closed.
    if (auto configured = configure_read_write(*connection); !configured) return fail(std::move(configured.error()));
    return connection;
}

Result<Connection> open_read_only(const fs::path& path) {
    if (auto regular = refuse_non_regular(path); !regular) return fail(std::move(regular.error()));
    auto connection = Connection::open(path, Connection::Mode::ReadOnly);
    if (!connection) return connection;
    if (auto done = connection->set_busy_timeout(busy_timeout_ms); !done) return fail(std::move(done.error()));
    if (auto done = connection->execute("PRAGMA query_only = ON"); !done) return fail(std::move(done.error()));
    return connection;
}

Result<void> migrate(Connection& connection) {
    auto version = read_user_version(connection);
    if (!version) return fail(std::move(version.error()));
    if (auto supported = refuse_newer(*version); !supported) return supported;
    // Only version 0 receives the script. A file with another supported version is returned
    // untouched, even if that version is below schema_version.
    if (*version != 0) return {};

    // One transaction: a failing statement rolls everything back, so no half schema remains.
    auto transaction = Transaction::begin(connection, "BEGIN DEFERRED");
    if (!transaction) return fail(std::move(transaction.error()));
    if (auto done = connection.execute(schema_script()); !done) return done;
    if (auto done = connection.execute(fmt::format("PRAGMA user_version = {}", schema_version)); !done) return done;
    return transaction->commit();
}

Result<bool> has_schema(Connection& connection) {
    auto version = read_user_version(connection);
    if (!version) return fail(std::move(version.error()));
    return *version != 0;
}

// Takes no lock itself: ensure_file_exists holds writer_lock_ around the call, which protects the
// test and the filling of writer_. After a failure writer_ stays empty, so the next call tries
// again.
Result<void> Db::ensure_writer() {
    if (writer_) return {};
    writer_opening_ = true;
    // Lowers the flag on every way out, including an early return or an exception. On success that
    // happens after writer_ is filled, when the migration has long been committed.
    struct Opened {
        std::atomic<bool>& flag;
        ~Opened() { flag = false; }
    } opened{writer_opening_};
    auto connection = open_read_write(path_);
    if (!connection) return fail(std::move(connection.error()));
    writer_.emplace(std::move(*connection));
    return {};
}

Result<void> Db::ensure_file_exists() {
    std::error_code code;
    // The flag is raised before the file is created, so a file seen here with the flag down
    // already holds its committed schema.
    if (const auto status = fs::status(path_, code); !code && fs::exists(status) && !writer_opening_) return {};
    // A thread that arrives during an opening waits here, then finds writer_ set and returns at
    // once.
    std::scoped_lock lock(writer_lock_);
    return ensure_writer();
}

bool Db::file_exists() const {
    std::error_code code;
    return fs::exists(path_, code);
}

Result<bool> Db::ensure_reader(bool unmigrated_ok) {
    if (reader_) return true;
    auto connection = open_read_only(path_);
    if (!connection) return fail(std::move(connection.error()));
    if (!unmigrated_ok) {
        auto ready = has_schema(*connection);
        if (!ready) return fail(std::move(ready.error()));
        if (!*ready) return false;
    }
    reader_.emplace(std::move(*connection));
    return true;
}

Result<void> Db::migrate_through_writer() {
    std::scoped_lock lock(writer_lock_);
    if (!writer_) return ensure_writer();  // the open migrates
    return migrate(*writer_);
}

}  // namespace kestova::db
