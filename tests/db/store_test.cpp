/*
 * Exercises the store on files in temporary folders: where the database path comes from, what the
 * open functions create, set up, migrate or refuse, and how Db shares work between a writing and a
 * read-only connection. The schema's size, object names and error texts are pinned exactly, so a
 * change to the schema script has to be matched here. Several tests depend on the moment a
 * connection closes, because SQLite keeps its -wal and -shm files beside the database while it is
 * in use.
 */
#include "db/store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <latch>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kestova::db {
namespace {

namespace fs = std::filesystem;

// Reads column 0 of the first row. A failed statement, a missing row or a value of another type
// gives -1, so the caller's comparison fails with a visible number instead of a crash.
std::int64_t integer_of(Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement) << sql;
    if (!statement || !statement->step().value_or(false)) return -1;
    auto value = statement->row().value(0);
    return value && std::holds_alternative<std::int64_t>(*value) ? std::get<std::int64_t>(*value) : -1;
}

// The markers show up in the failed comparison. A statement that does not prepare also reads as
// <no row>.
std::string text_of(Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    if (!statement || !statement->step().value_or(false)) return "<no row>";
    auto value = statement->row().value(0);
    return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value) : "<not text>";
}

std::vector<std::string> table_names(Connection& connection) {
    // sqlite_master lists indexes as well as tables, and in a new database its rowid order is the
    // order of creation.
    auto statement = connection.prepare("SELECT name FROM sqlite_master ORDER BY rowid");
    std::vector<std::string> names;
    while (statement && statement->step().value_or(false))
        names.push_back(statement->row().text("name").value());
    return names;
}

// Whole content for before and after comparisons. A file that cannot be opened reads as empty.
std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A file made with plain SQLite, outside the store's open path.
Connection raw_file(const fs::path& path, std::string_view sql) {
    auto connection = Connection::open(path, Connection::Mode::ReadWrite);
    EXPECT_TRUE(connection);
    EXPECT_TRUE(connection->execute(sql));
    // The caller receives the open connection. The tests drop it at once, which closes the file
    // before the store opens it.
    return std::move(*connection);
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Drops the file type that st_mode also holds and keeps the permission bits with setuid,
    // setgid and sticky, so the result compares directly with 0700.
    return info.st_mode & 07777;
}

// Sets the umask for one scope. The umask belongs to the whole process, so files that other
// threads create meanwhile are affected as well.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, which is what the destructor puts back.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(Schema, ScriptHasItsExactSizeAndLines) {
    const auto script = schema_script();
    // The numbers catch stray white space and changed line endings as well as changed SQL. With
    // the final newline checked below, 66 newlines mean 66 lines.
    EXPECT_EQ(script.size(), 3312u);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 66);
    EXPECT_EQ(script.back(), '\n');
    EXPECT_TRUE(
        script.starts_with("-- 0001_init.sql  (applied when PRAGMA user_version < 1; sets user_version = 1)\nCREATE "
                           "TABLE daily_summary (\n"));
    // Line comments start at the 42nd character.
    std::istringstream lines{std::string(script)};
    int comments = 0;
    for (std::string line; std::getline(lines, line);) {
        // at > 0 leaves out whole-line comments such as the header, which start at index 0. find
        // counts from 0, so the 42nd character is index 41.
        if (const auto at = line.find("-- "); at != std::string::npos && at > 0) {
            EXPECT_EQ(at, 41u) << line;
            ++comments;
        }
    }
    EXPECT_EQ(comments, 3);
}

// SQLite returns each statement's own text from sqlite_master, which the MCP schema resource
// shows: every CREATE statement of the script must come back character for character.
TEST(Schema, SqliteMasterHoldsEachStatementAsWritten) {
    testing::TempDir dir;
    auto connection = open_read_write(dir / "garmin.db");
    ASSERT_TRUE(connection) << connection.error().message();

    // The expected texts are rebuilt from the script: lines are joined up to one that ends in a
    // semicolon, and the semicolon is cut off because sqlite_master stores the statement without
    // it.
    std::vector<std::string> expected;
    std::istringstream lines{std::string(schema_script())};
    std::string statement;
    for (std::string line; std::getline(lines, line);) {
        // A comment line is skipped only between statements. Inside a statement it is part of the
        // text SQLite keeps.
        if (statement.empty() && line.starts_with("-- ")) continue;
        statement += statement.empty() ? line : "\n" + line;
        // This relies on the semicolon being the last character of its line; a comment after it
        // would join two statements into one.
        if (line.ends_with(";")) {
            expected.push_back(statement.substr(0, statement.size() - 1));
            statement.clear();
        }
    }
    // Eight tables and the index activities_start_time.
    ASSERT_EQ(expected.size(), 9u);

    // Indexes that SQLite makes itself, for primary keys and unique constraints, have NULL as
    // their sql. The filter drops them here, while table_names below lists them: 9 written objects
    // and 8 automatic ones.
    auto select = connection->prepare("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    ASSERT_TRUE(select);
    std::vector<std::string> stored;
    while (select->step().value_or(false))
        stored.push_back(select->row().text("sql").value());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(table_names(*connection),
              (std::vector<std::string>{"daily_summary", "sqlite_autoindex_daily_summary_1", "sleep",
                                        "sqlite_autoindex_sleep_1", "resting_hr", "sqlite_autoindex_resting_hr_1",
                                        "hrv", "sqlite_autoindex_hrv_1", "activities", "sqlite_autoindex_activities_1",
                                        "activities_start_time", "activity_laps", "sqlite_autoindex_activity_laps_1",
                                        "sync_days", "sqlite_autoindex_sync_days_1", "sync_state",
                                        "sqlite_autoindex_sync_state_1"}));
}

TEST(DatabasePath, FollowsTheLocalDataFolder) {
    testing::TempDir dir;
    {
        testing::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
        EXPECT_EQ(database_path().value(), dir / "app.morvane.desktop" / "garmin.db");
    }
    {
        // HOME has to go as well, because the XDG default folder, .local/share, lies below it.
        testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        testing::ScopedEnv home("HOME", std::nullopt);
        auto path = database_path();
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().debug_text(), "Database(\"no local data directory on this system\")");
    }
    EXPECT_FALSE(fs::exists(dir / "app.morvane.desktop"));  // creates nothing
}

TEST(OpenReadWrite, CreatesAPrivateFolderAndFileWhateverTheUmask) {
    testing::TempDir dir;
    testing::ScopedEnv data("XDG_DATA_HOME", (dir / "share").string());
    // A umask of 0 takes nothing away from a requested mode, so the 0700 and 0600 below must come
    // from the store itself.
    ScopedUmask umask(0);
    const auto path = database_path().value();

    auto connection = open_read_write(path);
    ASSERT_TRUE(connection) << connection.error().message();
    EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);

    // WAL mode and user_version are kept in the file. synchronous, foreign_keys and busy_timeout
    // belong to the connection, so every open has to set them again.
    EXPECT_EQ(text_of(*connection, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(integer_of(*connection, "PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(integer_of(*connection, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(integer_of(*connection, "PRAGMA busy_timeout"), 5000);
    EXPECT_EQ(integer_of(*connection, "PRAGMA user_version"), 1);
}

TEST(OpenReadWrite, LeavesTheModeOfAnExistingFolderAlone) {
    testing::TempDir dir;
    fs::create_directory(dir / "mine");
    // Set explicitly, because the mode that create_directory gives depends on the umask of whoever
    // runs the test.
    fs::permissions(dir / "mine", fs::perms(0755), fs::perm_options::replace);
    ASSERT_TRUE(open_read_write(dir / "mine" / "garmin.db"));
    EXPECT_EQ(mode_of(dir / "mine"), 0755u);
}

TEST(OpenReadWrite, OpensVersionOneWithoutRunningTheScript) {
    testing::TempDir dir;
    { raw_file(dir / "garmin.db", "PRAGMA user_version = 1"); }
    auto connection = open_read_write(dir / "garmin.db");
    ASSERT_TRUE(connection) << connection.error().message();
    // The file claims version 1 but has no tables. The list staying empty shows that the number
    // alone decides whether the script runs.
    EXPECT_TRUE(table_names(*connection).empty());
}

TEST(OpenReadWrite, RefusesANewerVersionAndChangesNothing) {
    testing::TempDir dir;
    const auto path = dir / "garmin.db";
    { raw_file(path, "CREATE TABLE later (x); PRAGMA user_version = 2"); }
    const auto before = file_bytes(path);

    auto connection = open_read_write(path);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message(),
              "Database error: database schema version 2 is newer than this app supports (1)");
    // Turning on WAL mode rewrites the file header, so unchanged bytes and no -wal file mean that
    // the version is checked before any such setting is applied.
    EXPECT_EQ(file_bytes(path), before);
    EXPECT_FALSE(fs::exists(dir / "garmin.db-wal"));
}

TEST(OpenReadWrite, FailedMigrationLeavesNoTableBehind) {
    testing::TempDir dir;
    const auto path = dir / "garmin.db";
    { raw_file(path, "CREATE TABLE hrv (day TEXT)"); }

    // The script creates daily_summary, sleep and resting_hr before it reaches hrv and fails.
    // Finding hrv alone afterwards shows that the whole script is rolled back, not just its
    // failing statement.
    auto connection = open_read_write(path);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message(), "Database error: table hrv already exists");

    // Opened through Connection directly, so that looking at the file cannot migrate it.
    auto check = Connection::open(path, Connection::Mode::ReadOnly);
    ASSERT_TRUE(check);
    EXPECT_EQ(table_names(*check), std::vector<std::string>{"hrv"});
    EXPECT_EQ(integer_of(*check, "PRAGMA user_version"), 0);
}

TEST(OpenReadWrite, ForeignFileIsNotADatabase) {
    testing::TempDir dir;
    const auto path = dir / "garmin.db";
    // SQLite takes an empty file for a new database, so a foreign file needs content without the
    // SQLite header. The temporary stream closes at the end of this statement, before the bytes
    // are read back.
    std::ofstream(path) << std::string(4096, 'x');
    const auto before = file_bytes(path);

    auto writer = open_read_write(path);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().message(), "Database error: file is not a database");

    // The same text must come out of Db's read path, and neither attempt may alter the file.
    Db db(path);
    auto read = db.read([](Connection& connection) { return connection.execute("SELECT * FROM sqlite_master"); });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "Database error: file is not a database");
    EXPECT_EQ(file_bytes(path), before);
}

TEST(OpenReadWrite, FolderThatCannotBeCreatedIsADatabaseError) {
    testing::TempDir dir;
    std::ofstream(dir / "plain-file") << "x";
    // A plain file stands where the path needs a folder, so creating the folders fails and the
    // system's own text is passed on.
    auto connection = open_read_write(dir / "plain-file" / "app" / "garmin.db");
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), AppError::Kind::Database);
    EXPECT_EQ(connection.error().text(), "Not a directory");
}

TEST(OpenReadWrite, ReadOnlyFolderIsADatabaseError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    testing::TempDir dir;
    fs::create_directory(dir / "locked");
    // 0500 lets the owner list and enter the folder but create nothing in it.
    fs::permissions(dir / "locked", fs::perms(0500), fs::perm_options::replace);
    auto connection = open_read_write(dir / "locked" / "garmin.db");
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().text(), "Permission denied");
}

// Opening a FIFO blocks until someone writes to it, and SQLite would wait there for ever. Every
// kind of open refuses what is not a regular file once a symbolic link is followed, before it
// touches the file; a link to a real database still opens.
TEST(OpenReadWrite, APathThatIsNoRegularFileIsRefusedBeforeAnyOpen) {
    testing::TempDir dir;
    const auto fifo = dir / "fifo.db";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "link-to-fifo.db");
    fs::create_directory(dir / "folder.db");
    for (const auto& bad : {fifo, dir / "link-to-fifo.db", dir / "folder.db"}) {
        SCOPED_TRACE(bad.string());
        // The message names the path as it was given: for the link that is link-to-fifo.db, not
        // the FIFO it leads to.
        const std::string expected = bad.string() + " is not a regular file";
        const auto noop = [](Connection&) -> Result<void> { return {}; };
        // Building a Db on a bad path succeeds, since nothing is opened yet; the error appears in
        // read and write.
        Db db(bad);
        const auto error_of = [](const auto& result) {
            return result ? std::string("opened") : result.error().message();
        };
        EXPECT_EQ(error_of(open_read_write(bad)), "Database error: " + expected);
        EXPECT_EQ(error_of(open_read_only(bad)), "Database error: " + expected);
        EXPECT_EQ(error_of(db.read(noop)), "Database error: " + expected);
        EXPECT_EQ(error_of(db.write(noop)), "Database error: " + expected);
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

    // The returned connection is dropped at the end of this statement, leaving a closed, complete
    // database for the link to point to.
    ASSERT_TRUE(open_read_write(dir / "garmin.db"));
    fs::create_symlink(dir / "garmin.db", dir / "link.db");
    EXPECT_TRUE(open_read_write(dir / "link.db"));
    EXPECT_TRUE(open_read_only(dir / "link.db"));
}

TEST(OpenReadOnly, NeverCreatesAndNeverWrites) {
    testing::TempDir dir;
    const auto path = dir / "app.morvane.desktop" / "garmin.db";
    // Neither the folder nor the file exists here, and a read-only open must leave it so.
    auto missing = open_read_only(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Database error: unable to open database file");
    EXPECT_FALSE(fs::exists(path.parent_path()));

    ASSERT_TRUE(open_read_write(path));
    auto reader = open_read_only(path);
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ(integer_of(*reader, "PRAGMA query_only"), 1);
    EXPECT_EQ(integer_of(*reader, "PRAGMA busy_timeout"), 5000);
    // The row itself is valid for sync_state, so only the read-only connection can be the reason
    // for the failure.
    auto write = reader->execute("INSERT INTO sync_state VALUES ('k', 'v', 'u')");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().text(), "attempt to write a readonly database");
}

// A second process holding the write lock: our writer waits out the 5 s busy timeout, then fails
// with SQLite's text; readers go on meanwhile (write-ahead log).
TEST(OpenReadWrite, LockedDatabaseFailsAfterTheBusyTimeout) {
    testing::TempDir dir;
    const auto path = dir / "garmin.db";
    auto writer = open_read_write(path);
    ASSERT_TRUE(writer);
    auto other = open_read_write(path);
    ASSERT_TRUE(other);
    // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open, so this
    // connection holds the lock until the test ends. SQLite locks work between connections, so a
    // second one in this process can play the other process.
    ASSERT_TRUE(other->execute("BEGIN IMMEDIATE; INSERT INTO sync_state VALUES ('k', 'v', 'u')"));

    auto blocked = writer->execute("INSERT INTO sync_state VALUES ('x', 'y', 'z')");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message(), "Database error: database is locked");

    auto reader = open_read_only(path);
    ASSERT_TRUE(reader);
    // The row from `other` is not committed and the blocked one was not written, so the reader
    // sees 0 rows.
    EXPECT_EQ(integer_of(*reader, "SELECT count(*) FROM sync_state"), 0);
}

TEST(Db, FirstReadCreatesAndMigratesTheFile) {
    testing::TempDir dir;
    const auto path = dir / "app.morvane.desktop" / "garmin.db";
    Db db(path);
    EXPECT_FALSE(fs::exists(path));  // nothing opened at construction

    // The callback gets a read-only connection, which cannot create tables, so the writer has to
    // create and migrate the file before the callback runs.
    auto count = db.read([](Connection& connection) -> Result<std::int64_t> {
        return integer_of(connection, "SELECT count(*) FROM daily_summary");
    });
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 0);
    auto reader = open_read_only(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(integer_of(*reader, "PRAGMA user_version"), 1);

    // The read went through the read-only connection.
    auto write = db.read([](Connection& connection) { return connection.execute("DELETE FROM sync_state"); });
    ASSERT_FALSE(write);
}

TEST(Db, ReadsSeeCommittedWritesAndReopenAfterClosing) {
    testing::TempDir dir;
    const auto path = dir / "garmin.db";
    Db db(path);
    const auto insert = [](Connection& connection) {
        return connection.execute("INSERT INTO sync_state VALUES ('k', 'v', 'u')");
    };
    const auto count = [](Connection& connection) -> Result<std::int64_t> {
        return integer_of(connection, "SELECT count(*) FROM sync_state");
    };
    ASSERT_TRUE(db.write(insert));
    EXPECT_EQ(db.read(count).value(), 1);

    // With both connections closed the file can go away; the next read starts afresh.
    db.with_closed_connections([&] {
        // Removal has to happen inside the callback. A connection still open would go on using the
        // deleted file, and its old rows would still be read.
        fs::remove(path);
        fs::remove(dir / "garmin.db-wal");
        fs::remove(dir / "garmin.db-shm");
    });
    // 0 means a new file with the schema: the old file would give 1, and a missing table -1.
    EXPECT_EQ(db.read(count).value(), 0);
}

TEST(Db, ReadDuringTheFirstWriteOpenWaitsForTheSchema) {
    // The writer creates the file before it migrates it; a read that arrives in between must not
    // find a file without tables.
    // The read starts a little later on each attempt, to sweep the window between the two.
    for (int attempt = 0; attempt < 200; ++attempt) {
        testing::TempDir dir;
        Db db(dir / "garmin.db");
        std::atomic<bool> go{false};
        // The thread is declared after db and go, so it is joined before they are destroyed, even
        // when an assertion leaves the loop early.
        std::jthread writer([&] {
            // Spinning on go keeps the time to start the thread out of the delay being swept.
            while (!go)
                std::this_thread::yield();
            EXPECT_TRUE(db.write([](Connection&) -> Result<void> { return {}; }));
        });
        go = true;
        // attempt % 40 gives delays of 0 to 195 microseconds in steps of 5, and 200 attempts run
        // through them five times. The sleep may last longer than asked.
        std::this_thread::sleep_for(std::chrono::microseconds{5 * (attempt % 40)});
        auto count = db.read([](Connection& connection) -> Result<std::int64_t> {
            // A missing table already fails in prepare. The error is passed on instead of going
            // through integer_of, so the assertion can print it.
            auto statement = connection.prepare("SELECT count(*) FROM daily_summary");
            if (!statement) return fail(std::move(statement.error()));
            auto row = statement->step();
            if (!row) return fail(std::move(row.error()));
            return 0;
        });
        ASSERT_TRUE(count) << "attempt " << attempt << ": " << count.error().message();
    }
}

// A file that exists without the schema: left empty by a run that hit a full disk, or created by
// another process's writer that has not committed its migration yet. The handle's reads migrate
// it through the writer instead of finding no tables.
TEST(Db, AReadMigratesAFileThatHasNoSchemaYet) {
    testing::TempDir dir;
    const auto empty = dir / "empty.db";
    std::ofstream(empty).close();
    const auto unmigrated = dir / "unmigrated.db";
    { raw_file(unmigrated, "PRAGMA journal_mode = WAL; CREATE TABLE notes (x)"); }
    // Both files are at user_version 0. The notes table shares no name with the schema, so the
    // migration succeeds beside it, unlike with the hrv table in
    // FailedMigrationLeavesNoTableBehind.
    for (const auto& path : {empty, unmigrated}) {
        SCOPED_TRACE(path.string());
        Db db(path);
        auto count = db.read([](Connection& connection) -> Result<std::int64_t> {
            auto statement = connection.prepare("SELECT count(*) FROM sync_state");
            if (!statement) return fail(std::move(statement.error()));
            if (auto row = statement->step(); !row) return fail(std::move(row.error()));
            return std::get<std::int64_t>(statement->row().value(0).value());
        });
        ASSERT_TRUE(count) << count.error().message();
        EXPECT_EQ(*count, 0);
        auto check = open_read_only(path);
        ASSERT_TRUE(check);
        EXPECT_EQ(integer_of(*check, "PRAGMA user_version"), 1);
    }
}

TEST(Db, FailedOpenIsNotCached) {
    testing::TempDir dir;
    std::ofstream(dir / "app") << "x";
    Db db(dir / "app" / "garmin.db");
    const auto noop = [](Connection&) -> Result<void> { return {}; };
    EXPECT_FALSE(db.write(noop));
    EXPECT_FALSE(db.read(noop));
    // The same Db is used again once the obstacle is gone. Had it kept the failed result, the next
    // two calls would fail too.
    fs::remove(dir / "app");
    EXPECT_TRUE(db.write(noop));
    EXPECT_TRUE(db.read(noop));
}

TEST(OpenReadWrite, ALogLeftBehindByADeletedFileIsNotRecovered) {
    testing::TempDir dir;
    const auto path = dir / "garmin.db";
    {
        // Closing the last connection normally moves the log into the database and deletes it, so
        // the copies must be made inside this scope, and put back only after the file is gone.
        auto writer = open_read_write(path);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->execute("INSERT INTO sync_state VALUES ('owner_profile_id', '1', 'u')"));
        // While the connection is open the row lives in the log; keep a copy of it.
        fs::copy_file(dir / "garmin.db-wal", dir / "saved-wal");
        fs::copy_file(dir / "garmin.db-shm", dir / "saved-shm");
    }
    // A deletion that removed the file and stopped before its -wal and -shm.
    fs::remove(path);
    fs::rename(dir / "saved-wal", dir / "garmin.db-wal");
    fs::rename(dir / "saved-shm", dir / "garmin.db-shm");

    auto fresh = open_read_write(path);
    ASSERT_TRUE(fresh) << fresh.error().message();
    // Replaying the old log would bring back the owner_profile_id row, and the new store would
    // then refuse any other account.
    EXPECT_EQ(integer_of(*fresh, "SELECT count(*) FROM sync_state"), 0);
}

TEST(Db, AReadRacingADeletionFindsANewEmptyStore) {
    // The deletion closes both connections and removes the files while it holds both locks. A
    // read that found the file just before must wait for it and then create a new store, not
    // fail to open the old one. The deletion lingers before it removes anything, so that the
    // read is waiting on its lock by then.
    testing::TempDir dir;
    const auto path = dir / "garmin.db";
    Db db(path);
    const auto count = [](Connection& connection) -> Result<std::int64_t> {
        return integer_of(connection, "SELECT count(*) FROM sync_state");
    };
    ASSERT_TRUE(db.write([](Connection& c) { return c.execute("INSERT INTO sync_state VALUES ('k', 'v', 'u')"); }));
    // The write and this read leave both connections open, so the deletion has something to close
    // and the later read cannot pass just because nothing was open.
    ASSERT_EQ(db.read(count).value(), 1);
    // Counted down inside with_closed_connections, so the read below starts only when the deletion
    // is already under way.
    std::latch holding(1);
    std::jthread deletion([&] {
        db.with_closed_connections([&] {
            holding.count_down();
            std::this_thread::sleep_for(std::chrono::milliseconds{50});
            // += extends the file name itself, giving garmin.db-wal, where / would add a folder
            // level. The empty suffix is the database file, which goes first.
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(fs::path(path) += suffix);
        });
    });
    holding.wait();
    const auto after = db.read(count);
    ASSERT_TRUE(after) << after.error().message();
    // A read of the old file would have counted 1.
    EXPECT_EQ(*after, 0);
}

}  // namespace
}  // namespace kestova::db
