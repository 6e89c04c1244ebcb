#pragma once
// Builds the desktop App the one way that both the desktop start-up and kestova-ipc use: the DI
// OAuth2 client and the Connect API client (each with its own HTTP client and the 20 s timeout),
// the database path, then the six managed values in their order (Db, the token store, the two
// clients, Session, SyncManager). Nothing here makes a request, opens a database connection or
// reads a credential.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "core/clock.hpp"
#include "desktop/app.hpp"
#include "desktop/endpoints.hpp"
#include "desktop/host.hpp"

namespace kestova::platform {
class CredentialStore;
}

namespace kestova::desktop {

struct AppSetup {
    Endpoints endpoints;
    std::filesystem::path executable;  // canonical
    std::shared_ptr<Host> host;
    std::shared_ptr<platform::CredentialStore> credentials;
    std::shared_ptr<const core::Clock> clock = core::system_clock();
};

// A step that failed: the start-up's fixed message and the error after it.
struct StartFailure {
    std::string message;  // "HTTP client builds", "constant URL parses", ...
    std::string error;    // the error's debug form
    std::string text() const { return message + ": " + error; }
};

std::expected<AppHandle, StartFailure> make_app(AppSetup setup);

}  // namespace kestova::desktop
