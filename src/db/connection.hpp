#pragma once
// A thin RAII layer over SQLite's C API: Connection (closes in its destructor), Statement
// (finalizes in its destructor), Row (a view of the current result row, read by column name or
// position) and Transaction (rolls back unless committed). Every failure is
// AppError::Database carrying SQLite's own message.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace kestova::db {

using core::AppError;
using core::Result;

using Blob = std::vector<std::uint8_t>;
// The value bound to one placeholder or read from one result column.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

class Statement;
struct PreparedFirst;

class Connection {
public:
    // Neither kind takes SQLite's own mutex: one connection is only ever used by one thread at a
    // time (Db's slot locks, or the MCP mode's connection per call).
    enum class Mode {
        ReadWrite,  // read-write, create, URI names, no mutex
        ReadOnly,   // read-only, URI names, no mutex
    };

    // Opens the SQLite connection only; pragmas and the busy timeout are the caller's.
    static Result<Connection> open(const std::filesystem::path& path, Mode mode);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Result<void> set_busy_timeout(int milliseconds);
    // Runs every statement of `sql` in order, discarding result rows.
    Result<void> execute(std::string_view sql);
    // Prepares the first statement of `sql`; text after it is ignored. No statement cache.
    Result<Statement> prepare(std::string_view sql);
    // Prepares the first statement of `sql` and gives the text after it; no statement when
    // `sql` holds only blanks and comments. For callers that must look at what follows.
    Result<PreparedFirst> prepare_first(std::string_view sql);

    sqlite3* handle() const { return handle_; }
    std::string last_error_message() const;

private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    sqlite3* handle_ = nullptr;
};

// The current result row of a statement. Valid until the statement steps again.
class Row {
public:
    // `names`, when given, are the statement's result-column names (looked up once per statement).
    explicit Row(sqlite3_stmt* statement, const std::vector<std::string>* names = nullptr)
        : statement_(statement), names_(names) {}

    int column_count() const;
    std::string_view column_name(int index) const;
    std::optional<int> column_index(std::string_view name) const;
    // Any column as it is stored (text must be valid UTF-8 to be read as text).
    Result<SqlValue> value(int index) const;
    // Any column exactly as it is stored: text as its bytes, whether valid UTF-8 or not.
    Result<SqlValue> stored_value(int index) const;

    // Typed reads by result-column name. NULL is absent for the optional reads and an error
    // for `text`; an integer reads as a real, nothing else converts; a missing column is an error.
    Result<std::string> text(std::string_view name) const;
    Result<std::optional<std::string>> optional_text(std::string_view name) const;
    Result<std::optional<std::int64_t>> optional_integer(std::string_view name) const;
    Result<std::optional<double>> optional_real(std::string_view name) const;

private:
    Result<std::string> text_at(int index) const;  // the column must hold text

    sqlite3_stmt* statement_;
    const std::vector<std::string>* names_;
    mutable int next_ = 0;  // where the next name lookup starts
};

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    int parameter_count() const;
    // True when the statement makes no direct change to the database file.
    bool is_read_only() const;
    // The result columns: how many, and the name of each in order.
    int column_count() const;
    Result<std::vector<std::string>> column_names() const;

    // Binds one value to the placeholder numbered `index` (from 1).
    Result<void> bind(int index, const SqlValue& value);
    // Binds `values` to placeholders 1..n; their count must equal parameter_count(), since SQLite
    // would otherwise bind NULL to the rest without a word.
    Result<void> bind_all(std::span<const SqlValue> values);

    // Advances to the next row: true when there is one, false when the statement is done.
    Result<bool> step();
    // Runs the statement to its end, discarding rows.
    Result<void> run();
    Row row() const;
    // Makes the statement ready to run again; the bindings stay until they are bound anew.
    void reset();

private:
    friend class Connection;
    Statement(sqlite3_stmt* statement, sqlite3* connection) : statement_(statement), connection_(connection) {}
    sqlite3_stmt* statement_ = nullptr;
    sqlite3* connection_ = nullptr;
    mutable std::vector<std::string> names_;  // result-column names, filled by the first row()
};

struct PreparedFirst {
    std::optional<Statement> statement;  // none when the text held no statement
    std::string_view rest;               // the text after it, a view of the caller's text
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    // Runs `begin_sql` ("BEGIN DEFERRED", "BEGIN IMMEDIATE").
    static Result<Transaction> begin(Connection& connection, std::string_view begin_sql = "BEGIN IMMEDIATE");

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Result<void> commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

}  // namespace kestova::db
