#pragma once
// What the window's update operations (fw:updater.check, .download, .install, fw:resources.close)
// call. Each call runs on a task thread, never on the main thread, and may take as long as the
// network does. The error is the text the page is rejected with.
//
//   check()       null when no newer release is offered, else {"rid","version","currentVersion",
//                 "date","body","rawJson"}; the rid names the offered update in later calls
//   download(rid) null; keeps the release's bytes with the handle (a new download of the same rid
//                 releases the earlier bytes)
//   install(rid)  null after a verified install
//   close(rid)    null; releases the handle and its bytes (an unknown rid is no error)

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace kestova::desktop {

class UpdateService {
public:
    virtual ~UpdateService() = default;
    virtual std::expected<core::Json, std::string> check() = 0;
    virtual std::expected<core::Json, std::string> download(std::int64_t rid) = 0;
    virtual std::expected<core::Json, std::string> install(std::int64_t rid) = 0;
    virtual std::expected<core::Json, std::string> close(std::int64_t rid) = 0;
};

inline constexpr std::string_view updates_unavailable_text = "updates are not available in this build";

// A service without an update source: check, download and install fail with
// updates_unavailable_text; close has nothing to release and answers null.
std::shared_ptr<UpdateService> unavailable_update_service();

}  // namespace kestova::desktop
