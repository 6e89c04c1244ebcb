#pragma once
// A writer that runs the bookkeeping of sync attempts over and over on a connection of its own,
// for the status readers to read against: attempt n starts at time 2n and ends at 2n + 1, a
// success when n is even, a failure when it is odd. Times are opaque texts "t" and nine digits.
//
// In every committed state the record is whole: `consistent` says why one read is not.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "db/store.hpp"
#include "db/sync_state.hpp"

namespace kestova::testing {

class BookkeepingChurn {
public:
    // Records attempt 0 (a success), then runs on its own thread once start() is called.
    explicit BookkeepingChurn(const std::filesystem::path& path) : writer_(db::open_read_write(path).value()) {
        attempt(0);
    }
    BookkeepingChurn(const BookkeepingChurn&) = delete;
    BookkeepingChurn& operator=(const BookkeepingChurn&) = delete;
    ~BookkeepingChurn() { stop(); }

    // Returns once the thread has recorded its first whole attempt.
    void start() {
        thread_ = std::jthread([this](std::stop_token stop) {
            for (std::int64_t n = 1; !stop.stop_requested(); ++n) {
                if (!attempt(n)) {
                    failed_ = true;
                    break;
                }
                attempts_ = n;
                if (n == 1) first_.count_down();
            }
            if (attempts_ == 0) first_.count_down();  // it failed, or was stopped, at once
        });
        first_.wait();
    }

    void stop() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }

    std::int64_t attempts() const { return attempts_; }
    bool failed() const { return failed_; }

    static std::string time(std::int64_t n) { return fmt::format("t{:09}", n); }

    // Empty when the values can come from one committed state; else what is wrong with them.
    // `finished` is left out by readers that do not show it.
    static std::string consistent(const std::optional<std::string>& started,
                                  const std::optional<std::optional<std::string>>& finished,
                                  const std::optional<std::string>& success,
                                  const std::optional<std::string>& error_at) {
        const auto index = [](const std::optional<std::string>& text) -> std::int64_t {
            return text && text->size() == 10 ? std::stoll(text->substr(1)) : -1;
        };
        const std::string seen =
            fmt::format("started {} finished {} success {} error at {}", started.value_or("-"),
                        finished ? finished->value_or("-") : "?", success.value_or("-"), error_at.value_or("-"));
        const std::int64_t start = index(started);
        const std::int64_t outcome = error_at ? index(error_at) : index(success);
        if (start < 0 || start % 2 != 0 || outcome < 0 || outcome % 2 != 1) return "not a recorded state: " + seen;
        const bool failure = (outcome - 1) / 2 % 2 == 1;
        if (failure != error_at.has_value()) return "the outcome does not match the last error: " + seen;
        if (error_at && index(success) != outcome - 2) return "the success is not the attempt before: " + seen;
        if (outcome != start + 1 && outcome != start - 1) return "the outcome is not the latest attempt's: " + seen;
        if (finished && index(*finished) != outcome) return "the finish is not the outcome's: " + seen;
        return {};
    }

private:
    bool attempt(std::int64_t n) {
        if (!db::record_attempt_started(writer_, time(2 * n))) return false;
        const std::optional<core::AppError> failure =
            n % 2 == 1 ? std::optional(core::AppError::http("odd attempt")) : std::nullopt;
        return db::record_attempt_finished(writer_, failure, time(2 * n + 1)).has_value();
    }

    db::Connection writer_;
    std::latch first_{1};
    std::atomic<std::int64_t> attempts_{0};
    std::atomic<bool> failed_{false};
    std::jthread thread_;
};

}  // namespace kestova::testing
