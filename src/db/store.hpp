#pragma once
// The database file garmin.db: where it lives, how its two kinds of connection are opened and
// configured, its schema (version 1) and the desktop application's Db handle.
//
// Read-write connections (created with their folder when missing; busy timeout 5000 ms;
// journal_mode WAL, synchronous NORMAL, foreign_keys ON; migrated) are the writers'; read-only
// connections (busy timeout 5000 ms; query_only ON) never create anything. Both refuse an existing
// path that is not a regular file once links are followed ("<path> is not a regular file").

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>

#include "db/connection.hpp"

namespace kestova::db {

// The schema script of version 1, exactly as SQLite keeps it in sqlite_master.
std::string_view schema_script();

// <local application data>/app.morvane.desktop/garmin.db. Creates nothing.
// AppError::Database("no local data directory on this system") when there is no such folder.
Result<std::filesystem::path> database_path();

Result<Connection> open_read_write(const std::filesystem::path& path);
Result<Connection> open_read_only(const std::filesystem::path& path);
// Brings a file at version 0 to version 1 in one transaction; refuses a newer version.
Result<void> migrate(Connection& connection);
// False while the file is at version 0: just created and not migrated yet, or left empty.
Result<bool> has_schema(Connection& connection);

// The desktop application's handle on the store: one read-write and one read-only connection,
// each opened on first use and kept, each behind its own lock held for the caller's whole work.
// Lock order: writer before reader; read() never holds both.
class Db {
public:
    explicit Db(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // Runs `work(Connection&)` on the read-write connection. `work` returns a Result<T>.
    template <class Work>
    auto write(Work&& work) -> std::invoke_result_t<Work, Connection&>;

    // Runs `work(Connection&)` on the read-only connection, creating and migrating the database
    // first when the file does not exist or has no schema yet.
    template <class Work>
    auto read(Work&& work) -> std::invoke_result_t<Work, Connection&>;

    // Closes both connections (reader, then writer) and runs `work()` while holding both locks,
    // so that nothing can use the file meanwhile; the next read or write opens it afresh.
    template <class Work>
    auto with_closed_connections(Work&& work) -> std::invoke_result_t<Work>;

private:
    // Fills the writer slot when it is empty; the writer lock must be held.
    Result<void> ensure_writer();
    // Creates the file through the writer when it does not exist yet.
    Result<void> ensure_file_exists();
    bool file_exists() const;
    // Fills the reader slot when it is empty; the reader lock must be held. False, with the slot
    // left empty, when the file has no schema yet and `unmigrated_ok` is not set.
    Result<bool> ensure_reader(bool unmigrated_ok);
    // Migrates the file through the writer (opening it when its slot is empty).
    Result<void> migrate_through_writer();

    std::filesystem::path path_;
    // Set while the writer slot is being filled: the file may then exist before its schema is
    // committed, and a read must wait for the writer instead of finding no tables.
    std::atomic<bool> writer_opening_{false};
    std::mutex writer_lock_;
    std::optional<Connection> writer_;
    std::mutex reader_lock_;
    std::optional<Connection> reader_;
};

template <class Work>
auto Db::write(Work&& work) -> std::invoke_result_t<Work, Connection&> {
    std::scoped_lock lock(writer_lock_);
    if (auto opened = ensure_writer(); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return work(*writer_);
}

template <class Work>
auto Db::read(Work&& work) -> std::invoke_result_t<Work, Connection&> {
    for (bool migrated = false;;) {
        if (auto created = ensure_file_exists(); !created) {
            return std::unexpected(std::move(created.error()));
        }
        std::unique_lock lock(reader_lock_);
        // A deletion between the check and the lock (with_closed_connections) leaves no file:
        // create it again rather than fail to open it.
        if (!reader_ && !file_exists()) continue;
        auto opened = ensure_reader(migrated);
        if (!opened) {
            return std::unexpected(std::move(opened.error()));
        }
        if (!*opened) {
            // The writer migrates; the reader lock is not held meanwhile (lock order). Once is
            // enough: a file that still has no schema then is read as it is.
            lock.unlock();
            if (auto done = migrate_through_writer(); !done) {
                return std::unexpected(std::move(done.error()));
            }
            migrated = true;
            continue;
        }
        return work(*reader_);
    }
}

template <class Work>
auto Db::with_closed_connections(Work&& work) -> std::invoke_result_t<Work> {
    std::scoped_lock writer(writer_lock_);
    std::scoped_lock reader(reader_lock_);
    reader_.reset();
    writer_.reset();
    return work();
}

}  // namespace kestova::db
