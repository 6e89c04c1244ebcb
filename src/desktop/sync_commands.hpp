#pragma once
// The sync commands and sign-out, all run as tasks.
//
// sync_status answers the status record; sync_now asks the manager to start a run and answers
// the status whether or not one started (NotSignedIn when no tokens are stored).
//
// sign_out {deleteData} ends the session, in this order: hold the manager (no run starts until
// the answer), stop a running sync and wait for its end (its sync://finished reaches the page
// first), clear the tokens under the session's refresh lock (a failure answers that error and
// changes nothing else), forget the cached profile, clear the website data of the web views
// (through window "main", else "garmin-login"), delete the synced data when asked, emit
// auth://signed-out, and answer {"dataDeleted": bool, "message": text or null}:
//   website data cleared            -> {"dataDeleted": deleted, "message": the deletion's failure or null}
//   not cleared, data deleted       -> {"dataDeleted": true, "message": the website failure}
//   not cleared, deletion failed    -> rejected: the website failure, the deletion's failure appended
//   not cleared, nothing to delete  -> rejected: the website failure (kind Http)

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "db/store.hpp"
#include "desktop/command.hpp"
#include "desktop/host.hpp"

namespace kestova::desktop {

inline constexpr std::string_view signed_out_event = "auth://signed-out";

CommandAnswer sync_status(const AppHandle& app, const core::Json& args);
CommandAnswer sync_now(const AppHandle& app, const core::Json& args);
CommandAnswer sign_out(const AppHandle& app, const core::Json& args);

struct SignOutResult {
    bool data_deleted = false;
    std::optional<std::string> message;

    // {"dataDeleted", "message"}
    core::Json to_json() const;
};

// What the data deletion came to; not asked for is {false, none}.
struct DeletionOutcome {
    bool deleted = false;
    std::optional<std::string> failure;  // the text to show the user
};

// The answer from the website clearing and the deletion (the table above).
core::Result<SignOutResult> sign_out_outcome(const core::Result<void>& website, const DeletionOutcome& deletion);

}  // namespace kestova::desktop
