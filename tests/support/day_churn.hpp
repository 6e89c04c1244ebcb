#pragma once
// A writer that stores days over and over on a connection of its own, as the sync stores them:
// day n's daily_summary row and its provisional sync_days row in one transaction, which also
// makes every day before n - 1 final; day 0 is 2000-01-01 and each next day the one after. In
// every committed state days 0 to n are in, each in both tables, and only the last two are
// provisional, so a status read from one state agrees with itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/connection.hpp"
#include "db/days.hpp"
#include "db/store.hpp"

namespace kestova::testing {

class DayChurn {
public:
    // Stores day 0, then runs on its own thread once start() is called.
    explicit DayChurn(const std::filesystem::path& path) : writer_(db::open_read_write(path).value()) {
        failed_ = !store(0);
    }
    DayChurn(const DayChurn&) = delete;
    DayChurn& operator=(const DayChurn&) = delete;
    ~DayChurn() { stop(); }

    // Returns once the thread has stored its first day.
    void start() {
        thread_ = std::jthread([this](std::stop_token stop) {
            for (std::int64_t n = 1; !stop.stop_requested(); ++n) {
                if (!store(n)) {
                    failed_ = true;
                    break;
                }
                days_ = n + 1;
                if (n == 1) first_.count_down();
            }
            if (days_ == 1) first_.count_down();  // it failed, or was stopped, at once
        });
        first_.wait();
    }

    void stop() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }

    // Days stored so far, and whether a write failed.
    std::int64_t days() const { return days_; }
    bool failed() const { return failed_; }

    static std::string day(std::int64_t n) {
        using namespace std::chrono;
        return db::format_day(year_month_day{sys_days{year(2000) / 1 / 1} + std::chrono::days{n}});
    }

private:
    bool store(std::int64_t n) {
        auto transaction = db::Transaction::begin(writer_, "BEGIN IMMEDIATE");
        if (!transaction) return false;
        const std::vector<db::SqlValue> today{day(n)};
        const std::vector<db::SqlValue> yesterday{day(n - 1)};
        for (const auto& [sql, values] : {
                 std::pair{"INSERT INTO daily_summary (day, raw_json) VALUES (?1, '{}')", &today},
                 std::pair{"INSERT INTO sync_days (day, status, fetched_at) VALUES (?1, 'provisional', 't')", &today},
                 std::pair{"UPDATE sync_days SET status = 'final' WHERE day < ?1", &yesterday},
             }) {
            auto statement = writer_.prepare(sql);
            if (!statement || !statement->bind_all(*values) || !statement->run()) return false;
        }
        return transaction->commit().has_value();
    }

    db::Connection writer_;
    std::latch first_{1};
    std::atomic<std::int64_t> days_{1};
    std::atomic<bool> failed_{false};
    std::jthread thread_;
};

}  // namespace kestova::testing
