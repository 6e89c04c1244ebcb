#pragma once
// The self-update facility behind the page's fw:updater.* and fw:resources.close operations.
// check reads the release manifest at the configured endpoint and, when it offers a newer
// version for this platform, opens a handle (a resource id, "rid") for it. download fetches that
// release's archive into the handle's memory, writing nothing. install verifies the downloaded
// bytes against the configured minisign key and installs exactly those bytes beside the
// executable (installer.hpp); nothing unverified is ever unpacked. close releases a handle.
//
// Every error is AppError::Update; its text() is the plain text the page is answered with.
// Thread-safe: any thread may call any operation at any time; network transfers run without a
// lock held, and one install runs at a time.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/app_error.hpp"
#include "core/json.hpp"
#include "garmin/http_client.hpp"

namespace kestova::desktop::update {

struct UpdaterConfig {
    // The manifest's URL; empty means this build has no update endpoint.
    std::string endpoint;
    // The minisign public key (key line or whole .pub text) releases must be signed with.
    std::string public_key;
    // The installed executable to replace: the canonical path captured at start-up.
    std::filesystem::path executable;
    std::string current_version;
    std::string platform;  // the manifest's platform key, e.g. "linux-x86_64"
    garmin::HttpConfig manifest_http;
    garmin::HttpConfig download_http;
    std::size_t max_unpacked_bytes = 0;  // what the archive's two files may hold together
};

// Limits and transfer rules of the update requests: https only (redirects too, at most five),
// TLS verified, a 1 MiB manifest within 20 s, an archive of at most 256 MiB within 10 minutes,
// unpacking to at most 512 MiB. Endpoint, key and executable are left empty.
UpdaterConfig default_updater_config();

struct UpdateHandle;

class Updater {
public:
    explicit Updater(UpdaterConfig config);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // null when no newer release is offered, else
    // {"rid", "version", "currentVersion", "date", "body", "rawJson"}.
    core::Result<core::Json> check();
    // Fetches the handle's archive into memory; bytes of an earlier download of it are released.
    core::Result<void> download(std::int64_t rid);
    // Verifies and installs the handle's downloaded bytes; its bytes are released afterwards.
    core::Result<void> install(std::int64_t rid);
    // Releases the handle and its bytes; an unknown rid is no error.
    void close(std::int64_t rid);

private:
    std::shared_ptr<UpdateHandle> find(std::int64_t rid);
    core::Result<garmin::HttpClient*> client(std::unique_ptr<garmin::HttpClient>& slot,
                                             const garmin::HttpConfig& config);

    const UpdaterConfig config_;
    std::mutex mutex_;  // guards the handles and the clients
    std::map<std::int64_t, std::shared_ptr<UpdateHandle>> handles_;
    std::int64_t next_rid_ = 1;
    std::unique_ptr<garmin::HttpClient> manifest_client_;
    std::unique_ptr<garmin::HttpClient> download_client_;
    std::mutex install_mutex_;  // one install at a time
};

}  // namespace kestova::desktop::update
