#include "db/connection.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kestova::db {

namespace {

AppError sqlite_error(sqlite3* handle) { return AppError::database(handle ? sqlite3_errmsg(handle) : "out of memory"); }

std::string_view type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "integer";
        case SQLITE_FLOAT:
            return "real";
        case SQLITE_TEXT:
            return "text";
        case SQLITE_BLOB:
            return "blob";
        default:
            return "null";
    }
}

}  // namespace

// ---- Connection

Result<Connection> Connection::open(const std::filesystem::path& path, Mode mode) {
    // SQLITE_OPEN_URI makes SQLite read a path that starts with "file:" as a URI, with its query
    // parameters.
    const int flags = mode == Mode::ReadWrite
                          ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
                          : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    Connection connection(handle);  // closes the handle on every path, also after a failed open
    if (rc != SQLITE_OK) {
        // The message is read while connection still holds the handle; the handle is closed only
        // as the function returns.
        return fail(sqlite_error(handle));
    }
    return connection;
}

// The source keeps null, which its destructor takes as nothing to close.
Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this test, assigning an object to itself would close the very handle it goes on
    // holding.
    if (this != &other) {
        if (handle_) sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    // sqlite3_close_v2 puts off the real close while statements are still unfinalized, so a
    // Statement destroyed after its Connection can still be finalized.
    if (handle_) sqlite3_close_v2(handle_);
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
    // Zero or less turns waiting off, and a locked database is then reported at once.
    if (sqlite3_busy_timeout(handle_, milliseconds) != SQLITE_OK) {
        return fail(sqlite_error(handle_));
    }
    return {};
}

Result<void> Connection::execute(std::string_view sql) {
    // sqlite3_exec needs a terminated text.
    const std::string text(sql);
    char* message = nullptr;
    // Execution stops at the first error. Statements before it keep their effect unless a
    // surrounding transaction is rolled back.
    const int rc = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // Copied into a string before the buffer is freed. SQLite may fail to allocate the buffer,
        // and then the connection's own message serves.
        std::string error = message ? message : sqlite3_errmsg(handle_);
        sqlite3_free(message);
        return fail(AppError::database(std::move(error)));
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The byte count is passed along, so unlike execute this needs no terminated copy of the text.
    const int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return fail(sqlite_error(handle_));
    }
    if (!statement) {
        // Only blanks or comments: SQLite prepares nothing and reports success.
        return fail(AppError::database("not an SQL statement"));
    }
    // The statement borrows the connection handle to fetch error messages; it never closes it.
    return Statement(statement, handle_);
}

Result<PreparedFirst> Connection::prepare_first(std::string_view sql) {
    if (sql.size() > static_cast<std::size_t>(INT32_MAX)) return fail(AppError::database("statement too long"));
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return fail(sqlite_error(handle_));
    }
    const std::size_t used = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
    PreparedFirst prepared{std::nullopt, sql.substr(used)};
    if (statement) prepared.statement.emplace(Statement(statement, handle_));
    return prepared;
}

std::string Connection::last_error_message() const { return sqlite3_errmsg(handle_); }

// ---- Row

int Row::column_count() const { return sqlite3_column_count(statement_); }

// Takes the name from the statement's cache when there is one, else from SQLite. The view points
// into that storage, so copy it if it must outlast the statement or a reset.
std::string_view Row::column_name(int index) const {
    if (names_ && index >= 0 && static_cast<std::size_t>(index) < names_->size()) {
        return (*names_)[static_cast<std::size_t>(index)];
    }
    const char* name = sqlite3_column_name(statement_, index);
    return name ? std::string_view(name) : std::string_view();
}

std::optional<int> Row::column_index(std::string_view name) const {
    // Readers ask for the columns in statement order, so the search starts where the last one
    // was found: one comparison per column instead of a scan each time.
    const int count = column_count();
    for (int step = 0; step < count; ++step) {
        // With 4 columns and next_ at 3 the order is 3, 0, 1, 2. After a hit on the last column
        // next_ equals count, and the remainder wraps it to 0. A name that occurs twice gives the
        // first match from next_ onwards.
        const int index = (next_ + step) % count;
        if (column_name(index) == name) {
            next_ = index + 1;
            return index;
        }
    }
    return std::nullopt;
}

Result<std::string> Row::text_at(int index) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    const std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    // SQLite stores whatever bytes it is given as TEXT; readers must not pass broken UTF-8 on.
    if (!core::is_valid_utf8(text)) {
        return fail(
            AppError::database(fmt::format("invalid UTF-8 text at index {}, name {}", index, column_name(index))));
    }
    return std::string(text);
}

Result<SqlValue> Row::value(int index) const {
    // SQLite leaves the result undefined for a column index out of range, so it must not get that
    // far.
    if (index < 0 || index >= column_count()) {
        return fail(AppError::database(fmt::format("column index {} out of range", index)));
    }
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_INTEGER:
            return SqlValue(static_cast<std::int64_t>(sqlite3_column_int64(statement_, index)));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(statement_, index));
        case SQLITE_TEXT: {
            auto text = text_at(index);
            if (!text) return fail(std::move(text.error()));
            return SqlValue(std::move(*text));
        }
        case SQLITE_BLOB: {
            // SQLite returns a null pointer for a blob of length zero; that becomes an empty Blob,
            // distinct from the monostate that stands for NULL.
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, index));
            return SqlValue(data ? Blob(data, data + size) : Blob());
        }
        default:
            return SqlValue();
    }
}

Result<SqlValue> Row::stored_value(int index) const {
    if (index < 0 || index >= column_count()) {
        return fail(AppError::database(fmt::format("column index {} out of range", index)));
    }
    if (sqlite3_column_type(statement_, index) != SQLITE_TEXT) return value(index);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    if (!text && sqlite3_errcode(sqlite3_db_handle(statement_)) == SQLITE_NOMEM) {
        return fail(sqlite_error(sqlite3_db_handle(statement_)));
    }
    return SqlValue(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, index))));
}

namespace {

AppError no_such_column(std::string_view name) {
    return AppError::database(fmt::format("no such column in the result: {}", name));
}

AppError wrong_type(int index, std::string_view name, int type, std::string_view expected) {
    return AppError::database(fmt::format("invalid column type {} at index {}, name {} (expected {})", type_name(type),
                                          index, name, expected));
}

}  // namespace

Result<std::optional<std::string>> Row::optional_text(std::string_view name) const {
    const auto index = column_index(name);
    if (!index) return fail(no_such_column(name));
    const int type = sqlite3_column_type(statement_, *index);
    // A success with nothing inside: the Result reports errors, the inner optional reports NULL.
    if (type == SQLITE_NULL) return std::optional<std::string>();
    if (type != SQLITE_TEXT) return fail(wrong_type(*index, name, type, "text"));
    auto text = text_at(*index);
    if (!text) return fail(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

Result<std::string> Row::text(std::string_view name) const {
    const auto index = column_index(name);
    if (!index) return fail(no_such_column(name));
    const int type = sqlite3_column_type(statement_, *index);
    // NULL is refused here as well, and the message then names the type "null".
    if (type != SQLITE_TEXT) return fail(wrong_type(*index, name, type, "text"));
    return text_at(*index);
}

Result<std::optional<std::int64_t>> Row::optional_integer(std::string_view name) const {
    const auto index = column_index(name);
    if (!index) return fail(no_such_column(name));
    const int type = sqlite3_column_type(statement_, *index);
    if (type == SQLITE_NULL) return std::optional<std::int64_t>();
    // A stored real is refused even when it is whole, such as 3.0, rather than cut to an integer.
    if (type != SQLITE_INTEGER) return fail(wrong_type(*index, name, type, "integer"));
    return std::optional<std::int64_t>(sqlite3_column_int64(statement_, *index));
}

Result<std::optional<double>> Row::optional_real(std::string_view name) const {
    const auto index = column_index(name);
    if (!index) return fail(no_such_column(name));
    const int type = sqlite3_column_type(statement_, *index);
    if (type == SQLITE_NULL) return std::optional<double>();
    if (type == SQLITE_INTEGER)
        return std::optional<double>(static_cast<double>(sqlite3_column_int64(statement_, *index)));
    if (type != SQLITE_FLOAT) return fail(wrong_type(*index, name, type, "real"));
    return std::optional<double>(sqlite3_column_double(statement_, *index));
}

// ---- Statement

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      connection_(std::exchange(other.connection_, nullptr)),
      names_(std::exchange(other.names_, {})) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The old statement must be finalized before its pointer is overwritten, or it would leak.
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        connection_ = std::exchange(other.connection_, nullptr);
        names_ = std::exchange(other.names_, {});
    }
    return *this;
}

// sqlite3_finalize ignores null, so a moved-from statement needs no test.
Statement::~Statement() { sqlite3_finalize(statement_); }

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(statement_); }

bool Statement::is_read_only() const { return sqlite3_stmt_readonly(statement_) != 0; }

int Statement::column_count() const { return sqlite3_column_count(statement_); }

Result<std::vector<std::string>> Statement::column_names() const {
    const int count = column_count();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        // SQLite gives no name only when it runs out of memory.
        const char* name = sqlite3_column_name(statement_, index);
        if (!name) return fail(AppError::database("out of memory"));
        names.emplace_back(name);
    }
    return names;
}

// Picks the SQLite call by the alternative the variant holds. SQLite refuses an index outside the
// placeholders, and also a statement that has been stepped and not reset.
Result<void> Statement::bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(statement_, index);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(statement_, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement_, index, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's value
        // need not live until the statement runs.
        rc = sqlite3_bind_text64(statement_, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        const auto& blob = std::get<Blob>(value);
        rc = sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return fail(sqlite_error(connection_));
    return {};
}

Result<void> Statement::bind_all(std::span<const SqlValue> values) {
    // SQLite reports the highest placeholder number, not how many are written: a statement using
    // only ?3 expects three values, and a named placeholder used twice counts once.
    const int expected = parameter_count();
    if (values.size() != static_cast<std::size_t>(expected)) {
        return fail(AppError::database(
            fmt::format("wrong number of parameters: the statement has {}, {} were given", expected, values.size())));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // values[0] goes to placeholder 1. A failure stops the loop and leaves the earlier
        // placeholders bound.
        if (auto bound = bind(static_cast<int>(i) + 1, values[i]); !bound) return bound;
    }
    return {};
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Anything but a row or the end is an error, including SQLITE_BUSY once the busy timeout has
    // run out.
    return fail(sqlite_error(connection_));
}

// Steps until no row is left, since a statement that yields rows is not finished after its first
// step. It does not reset the statement, so call reset() before binding new values.
Result<void> Statement::run() {
    for (;;) {
        auto more = step();
        if (!more) return fail(std::move(more.error()));
        if (!*more) return {};
    }
}

Row Statement::row() const {
    // Every reader looks columns up by name; SQLite's own lookup is dear enough per row to keep
    // the names once per statement.
    if (names_.empty()) {
        // Filled on the first call after construction or reset. A statement without result columns
        // leaves the cache empty, and the loop then has nothing to do.
        const int count = sqlite3_column_count(statement_);
        names_.reserve(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            const char* name = sqlite3_column_name(statement_, index);
            // A missing name is kept as an empty one, so positions in the cache still match column
            // indexes.
            names_.emplace_back(name ? name : "");
        }
    }
    // The row points at this object's own cache, so it must not outlive the statement.
    return Row(statement_, &names_);
}

// sqlite3_reset repeats the last step's error, which step() has already reported.
void Statement::reset() {
    (void)sqlite3_reset(statement_);
    names_.clear();  // a statement that SQLite prepares again may name its columns anew
}

// ---- Transaction

Result<Transaction> Transaction::begin(Connection& connection, std::string_view begin_sql) {
    // The object is built only after BEGIN succeeds. If it fails because a transaction is already
    // open, nothing here rolls that outer one back.
    if (auto begun = connection.execute(begin_sql); !begun) return fail(std::move(begun.error()));
    return Transaction(connection);
}

// Clearing the source leaves one owner, so the moved-from object's destructor cannot roll back the
// live transaction.
Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    // Some errors end the transaction inside SQLite already; roll back only what is still open.
    if (connection_ && sqlite3_get_autocommit(connection_->handle()) == 0) {
        (void)connection_->execute("ROLLBACK");
    }
}

Result<void> Transaction::commit() {
    // Reached on a second commit or on a moved-from object; no SQL is sent.
    if (!connection_) return fail(AppError::database("transaction already ended"));
    // When COMMIT fails, connection_ stays set: the caller may try again, and otherwise the
    // destructor rolls back what is still open.
    if (auto committed = connection_->execute("COMMIT"); !committed) return committed;
    connection_ = nullptr;
    return {};
}

}  // namespace kestova::db
