#pragma once
// The text of every statement SQLite runs in this process while a StatementLog lives, from every
// connection opened meanwhile: SQLite's auto-extension hook puts a trace on each new connection.
// Connections opened before the log are traced only when attached. One log at a time: a traced
// connection writes to the log that lives when a statement runs, and to none after the last one.

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kestova::testing {

class StatementLog {
public:
    StatementLog() {
        active_.store(this);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&attach));
    }
    ~StatementLog() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&attach));
        active_.store(nullptr);
    }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Puts the trace on a connection opened before the log.
    void attach_to(sqlite3* connection) { sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &trace, nullptr); }

    // The texts in the order they ran, each run of a statement once, the connections' set-up
    // (PRAGMA statements) left out.
    std::vector<std::string> statements() const {
        std::scoped_lock lock(mutex_);
        return texts_;
    }
    void clear() {
        std::scoped_lock lock(mutex_);
        texts_.clear();
    }

private:
    static int attach(sqlite3* connection, char**, const sqlite3_api_routines*) {
        if (auto* log = active_.load()) log->attach_to(connection);
        return SQLITE_OK;
    }

    static int trace(unsigned, void*, void* statement, void*) {
        auto* log = active_.load();
        if (!log) return 0;
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        const std::string text = sql ? sql : "";
        if (text.starts_with("PRAGMA")) return 0;
        std::scoped_lock lock(log->mutex_);
        log->texts_.push_back(text);
        return 0;
    }

    static inline std::atomic<StatementLog*> active_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

}  // namespace kestova::testing
