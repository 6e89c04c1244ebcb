#include "desktop/sync_commands.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "desktop/ipc_args.hpp"
#include "desktop/tasks.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"

namespace kestova::desktop {
namespace {

using core::AppError;

// Clears the shared website data through window "main", else "garmin-login"; the errors are Http
// with "signed out, but ..." texts.
core::Result<void> clear_website_data(Host& host) {
    for (const std::string_view label : {"main", "garmin-login"}) {
        if (!host.has_window(label)) continue;
        auto cleared = host.clear_browsing_data(label);
        if (!cleared) {
            return core::fail(AppError::http(
                fmt::format("signed out, but clearing Garmin's website data failed: {}", cleared.error())));
        }
        return {};
    }
    return core::fail(AppError::http("signed out, but no window could clear Garmin's website data"));
}

// Closes both connections of `db` and, holding both their locks, deletes the database file, then
// its -wal, then its -shm; a missing file is skipped. The first other failure stops there with
// AppError::Database and the system's text; the next use of `db` opens a new, empty store.
core::Result<void> delete_database_files(db::Db& db) {
    return db.with_closed_connections([&]() -> core::Result<void> {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::path file = db.path();
            file += suffix;
            std::error_code code;
            std::filesystem::remove(file, code);  // a missing file is no error
            if (code) return core::fail(AppError::database(code.message()));
        }
        return {};
    });
}

// A status read or start run on this task thread, its failures as the command's rejection.
template <class Work>
CommandAnswer status_answer(std::string_view task, Work&& work) {
    auto status = run_guarded(std::forward<Work>(work));
    if (!status)
        return std::unexpected(
            reject_with_app_error(AppError::database(fmt::format("{} task failed: {}", task, status.error()))));
    if (!*status) return std::unexpected(reject_with_app_error(status->error()));
    return (*status)->to_json();
}

DeletionOutcome delete_data(db::Db& db) {
    auto deleted = run_guarded([&] { return delete_database_files(db); });
    if (!deleted) return {false, fmt::format("deleting the data failed: {}", deleted.error())};
    if (!*deleted) return {false, deleted->error().message()};
    return {true, std::nullopt};
}

}  // namespace

CommandAnswer sync_status(const AppHandle& app, const core::Json&) {
    return status_answer("status", [&] { return app->sync.status(*app->db); });
}

CommandAnswer sync_now(const AppHandle& app, const core::Json&) {
    sync::SyncManager manager = app->sync;
    return status_answer("sync start", [&] { return manager.start(app->sync_services()); });
}

CommandAnswer sign_out(const AppHandle& app, const core::Json& args) {
    const auto delete_asked = required_bool(args, "sign_out", "deleteData");
    if (!delete_asked) return std::unexpected(core::Json(delete_asked.error()));

    sync::SyncManager manager = app->sync;
    const sync::SyncHold hold = manager.hold();
    manager.stop();
    core::Result<void> cleared;
    {
        const garmin::RefreshGuard session = app->session->lock();
        cleared = app->token_store->clear();
    }
    if (!cleared) return std::unexpected(reject_with_app_error(cleared.error()));
    app->api->reset_profile();

    const auto website = clear_website_data(*app->host);
    const DeletionOutcome deletion = *delete_asked ? delete_data(*app->db) : DeletionOutcome{};
    app->host->emit(signed_out_event, nullptr);
    auto outcome = sign_out_outcome(website, deletion);
    if (!outcome) return std::unexpected(reject_with_app_error(outcome.error()));
    return outcome->to_json();
}

core::Json SignOutResult::to_json() const {
    core::Json json = core::Json::object();
    json["dataDeleted"] = data_deleted;
    json["message"] = core::optional_json(message);
    return json;
}

core::Result<SignOutResult> sign_out_outcome(const core::Result<void>& website, const DeletionOutcome& deletion) {
    if (website) return SignOutResult{deletion.deleted, deletion.failure};
    if (deletion.deleted) return SignOutResult{true, website.error().message()};
    // A user who asked for the deletion is told that the data is still there.
    if (deletion.failure)
        return core::fail(AppError::http(fmt::format("{}; {}", website.error().text(), *deletion.failure)));
    return core::fail(website.error());
}

}  // namespace kestova::desktop
