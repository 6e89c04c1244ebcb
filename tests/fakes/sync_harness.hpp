#pragma once
// What sync tests start from: the fake Garmin on loopback with the real clients pointed at it,
// a fake clock in virtual time (every wait returns at once and moves the clock on), tokens in
// an in-memory credential store, a garmin.db in a temporary folder and a recording event sink.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "db/table.hpp"
#include "fakes/fake_garmin_server.hpp"
#include "fakes/memory_credential_store.hpp"
#include "fakes/recording_event_sink.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"
#include "sync/manager.hpp"

namespace kestova::fakes {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestova-sync-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// 2025-03-01 12:00 UTC; the local time zone is UTC unless a test says otherwise.
inline const std::chrono::sys_seconds sync_test_start =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{12};

struct SyncHarness {
    explicit SyncHarness(std::chrono::minutes local_offset = std::chrono::minutes{0})
        : clock(std::make_shared<core::FakeClock>(sync_test_start, true, local_offset)) {}

    TempDir dir;
    FakeGarminServer server;
    std::shared_ptr<core::FakeClock> clock;
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<garmin::KeychainTokenStore> token_store = std::make_shared<garmin::KeychainTokenStore>(credentials);
    garmin::HttpConfig http{std::chrono::milliseconds{5000}, true};
    std::shared_ptr<garmin::DiAuthClient> di_auth =
        garmin::DiAuthClient::create({server.base_url(), http, clock}).value();
    std::shared_ptr<garmin::GarminApi> api = garmin::GarminApi::create({server.api_base_url(), http, clock}).value();
    std::shared_ptr<garmin::Session> session = std::make_shared<garmin::Session>(clock);
    std::filesystem::path db_path = dir.path() / "garmin.db";
    std::shared_ptr<db::Db> db = std::make_shared<db::Db>(db_path);
    std::shared_ptr<RecordingEventSink> events = std::make_shared<RecordingEventSink>();
    sync::SyncManager manager;

    sync::SyncServices services() const { return {db, token_store, di_auth, api, session, events, clock}; }

    void sign_in() {
        const auto guard = session->lock();
        token_store->save(di_auth->exchange_service_ticket("ST-0123456-abcdefghij-cas").value()).value();
    }

    std::chrono::year_month_day today() const { return clock->local_date(); }

    // Starts a sync and waits for its end; the status the start returned.
    core::Result<sync::SyncStatus> sync_to_end() {
        auto started = manager.start(services());
        manager.wait();
        return started;
    }

    // The one value of a single-value query, as text ("" for NULL).
    std::string scalar(std::string_view sql) {
        auto value = db->write([&](db::Connection& connection) -> core::Result<std::string> {
            auto statement = connection.prepare(sql);
            if (!statement) {
                return core::fail(statement.error());
            }
            auto row = statement->step();
            if (!row) {
                return core::fail(row.error());
            }
            if (!*row) {
                return std::string();
            }
            auto text = statement->row().value(0);
            if (!text) {
                return core::fail(text.error());
            }
            if (const auto* s = std::get_if<std::string>(&*text)) {
                return *s;
            }
            if (const auto* i = std::get_if<std::int64_t>(&*text)) {
                return std::to_string(*i);
            }
            return std::string();
        });
        return value ? *value : "<error: " + value.error().message() + ">";
    }

    std::int64_t count(std::string_view table) {
        return std::stoll(scalar("SELECT count(*) FROM " + std::string(table)));
    }

    std::optional<std::string> state(std::string_view key) {
        auto value = db->write([&](db::Connection& connection) { return db::get_sync_state(connection, key); });
        return value ? *value : std::nullopt;
    }
};

}  // namespace kestova::fakes
