/*
 * Takes an update from the manifest check through download to installation, with a numeric rid
 * linking the steps. check stores the offered release under a new rid, download adds the archive's
 * bytes to it, install verifies, unpacks and places them, and close forgets the rid. mutex_ guards
 * the handle map, the clients created on first use and the archive pointers, and is not held
 * during a transfer or while files are installed. install_mutex_ is held for a whole install, so
 * one runs at a time. Downloaded bytes stay unchecked until install verifies their signature.
 */
#include "desktop/update/updater.hpp"

#include <fmt/format.h>

#include "core/logging.hpp"
#include "desktop/update/installer.hpp"
#include "desktop/update/manifest.hpp"
#include "desktop/update/minisign.hpp"
#include "desktop/update/release_archive.hpp"
#include "desktop/update/semver.hpp"
#include "kestova/version.hpp"

namespace kestova::desktop::update {

using core::AppError;
using core::fail;

// The state behind one rid. `release` does not change once check has stored it, so it is read
// without a lock; `archive` is read and replaced only under mutex_. Shared ownership keeps the
// handle alive for a running download or install after close has removed it from the map.
struct UpdateHandle {
    Release release;
    // The bytes are const and shared, so install can go on reading them after a new download has
    // reset this pointer.
    std::shared_ptr<const std::string> archive;  // the downloaded bytes; none before a download
};

namespace {

constexpr const char* log_target = "kestova_lib::updater";

// read_manifest looks this name up unchanged under "platforms", so it must match the manifest's
// key exactly.
constexpr std::string_view this_platform =
#if defined(__linux__) && defined(__x86_64__)
    "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    "linux-aarch64";
#else
#error "no update platform name for this system"
#endif

AppError unknown_handle(std::int64_t rid) {
    return AppError::update(fmt::format("no update with resource id {}", rid));
}

// The body of a 200 answer to a GET of `url`.
core::Result<std::string> fetch(garmin::HttpClient& client, const std::string& url, std::string_view what) {
    auto response = client.send({garmin::HttpMethod::Get, url, {}, {}});
    if (!response)
        return fail(AppError::update(fmt::format("could not download the {}: {}", what, response.error().text)));
    // Without this check the body of an error page would be passed on as a manifest or an archive.
    if (response->status != 200) {
        return fail(
            AppError::update(fmt::format("the update server answered HTTP {} for the {}", response->status, what)));
    }
    return std::move(response->body);
}

}  // namespace

// Endpoint, public key and executable are not set here; the caller adds them.
UpdaterConfig default_updater_config() {
    UpdaterConfig config;
    config.current_version = kestova::version;
    config.platform = this_platform;
    config.manifest_http.timeout = std::chrono::seconds{20};
    config.manifest_http.max_body_bytes = 1024 * 1024;
    config.manifest_http.max_https_redirects = 5;
    config.download_http.timeout = std::chrono::minutes{10};
    config.download_http.max_body_bytes = 256 * 1024 * 1024;
    config.download_http.max_https_redirects = 5;
    // The archive is binary, and its signature holds only for the exact bytes that were signed.
    config.download_http.text_body = false;
    // The download limit applies to compressed bytes, which can unpack to far more, so the
    // unpacked size has a limit of its own.
    config.max_unpacked_bytes = 512 * 1024 * 1024;
    return config;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

Updater::~Updater() = default;

// Creates the client on first use and returns the same one afterwards. A failed creation leaves
// the slot empty, so the next call tries again. The slot keeps ownership, and the lock ends on
// return, before the caller sends anything.
core::Result<garmin::HttpClient*> Updater::client(std::unique_ptr<garmin::HttpClient>& slot,
                                                  const garmin::HttpConfig& config) {
    std::scoped_lock lock(mutex_);
    if (!slot) {
        auto created = garmin::HttpClient::create(config);
        if (!created) return fail(AppError::update(created.error().text));
        slot = std::move(*created);
    }
    return slot.get();
}

std::shared_ptr<UpdateHandle> Updater::find(std::int64_t rid) {
    std::scoped_lock lock(mutex_);
    const auto it = handles_.find(rid);
    return it == handles_.end() ? nullptr : it->second;
}

core::Result<core::Json> Updater::check() {
    if (config_.endpoint.empty()) return fail(AppError::update("updates are not configured in this build"));
    const auto running = parse_semver(config_.current_version);
    if (!running) {
        return fail(
            AppError::update(fmt::format("the running version {} is not a semantic version", config_.current_version)));
    }
    auto http = client(manifest_client_, config_.manifest_http);
    if (!http) return fail(http.error());
    auto body = fetch(**http, config_.endpoint, "update manifest");
    if (!body) return fail(body.error());
    auto release = read_manifest(*body, *running, config_.platform);
    if (!release) return fail(release.error());
    // JSON null means that there is no newer release, which keeps this case apart from a failed
    // check.
    if (!*release) return core::Json(nullptr);

    core::Json answer = core::Json::object();
    std::int64_t rid = 0;
    {
        std::scoped_lock lock(mutex_);
        // Ids only count up, so a closed rid never comes to mean a later update. The handle stays
        // in the map until close is called with its rid.
        rid = next_rid_++;
        answer["rid"] = rid;
        // The answer copies its fields from the release before the emplace below moves it into the
        // handle.
        answer["version"] = (*release)->version;
        answer["currentVersion"] = config_.current_version;
        answer["date"] = core::optional_json((*release)->pub_date);
        answer["body"] = core::optional_json((*release)->notes);
        answer["rawJson"] = (*release)->raw;
        handles_.emplace(rid, std::make_shared<UpdateHandle>(UpdateHandle{std::move(**release), nullptr}));
    }
    core::logger(log_target)
        ->info("update {} offered (running {})", answer["version"].get<std::string>(), config_.current_version);
    return answer;
}

core::Result<void> Updater::download(std::int64_t rid) {
    const auto handle = find(rid);
    if (!handle) return fail(unknown_handle(rid));
    {
        // A new download replaces the bytes of the last one; they go before the new ones arrive.
        std::scoped_lock lock(mutex_);
        handle->archive.reset();
    }
    // From here on a failure leaves the handle without bytes, and install refuses it until a
    // download succeeds.
    auto http = client(download_client_, config_.download_http);
    if (!http) return fail(http.error());
    auto bytes = fetch(**http, handle->release.url, "update");
    if (!bytes) return fail(bytes.error());
    std::scoped_lock lock(mutex_);
    // No lock was held during the transfer, so close may have removed the rid. The local pointer
    // still keeps the handle alive, but no later call could reach the bytes.
    if (!handles_.contains(rid))
        return fail(AppError::update(fmt::format("update {} was closed during its download", rid)));
    handle->archive = std::make_shared<const std::string>(std::move(*bytes));
    return {};
}

core::Result<void> Updater::install(std::int64_t rid) {
    // Taken before mutex_ and kept to the end. A second install of the same rid waits, and after a
    // successful first one it finds no archive unless the update was downloaded again.
    std::scoped_lock installing(install_mutex_);
    const auto handle = find(rid);
    if (!handle) return fail(unknown_handle(rid));
    std::shared_ptr<const std::string> archive;
    {
        std::scoped_lock lock(mutex_);
        // This copy pins one set of bytes: a download that runs meanwhile cannot change what is
        // unpacked after it was verified.
        archive = handle->archive;
    }
    if (!archive) return fail(AppError::update("the update has not been downloaded"));
    if (config_.executable.empty()) return fail(AppError::update("the installed executable is not known"));

    auto key = parse_public_key(config_.public_key);
    if (!key) return fail(key.error());
    // Only verified bytes go any further.
    if (auto verified = verify_minisign(*archive, handle->release.signature, *key); !verified) {
        return fail(verified.error());
    }
    // The same version goes to both calls, so the module is installed under the name it was
    // required to have in the archive.
    auto files = read_release_archive(*archive, handle->release.version, config_.max_unpacked_bytes);
    if (!files) return fail(files.error());
    if (auto installed = install_release(*files, config_.executable, handle->release.version); !installed) {
        return fail(installed.error());
    }
    core::logger(log_target)->info("update {} installed", handle->release.version);
    std::scoped_lock lock(mutex_);
    // Only the bytes just installed are released. If a download has stored new ones meanwhile, the
    // pointers differ and those stay.
    if (handle->archive == archive) handle->archive.reset();
    return {};
}

void Updater::close(std::int64_t rid) {
    // Locals are destroyed in reverse order, so this has to be declared before `lock` to outlive
    // it.
    std::shared_ptr<UpdateHandle> released;  // freed outside the lock
    std::scoped_lock lock(mutex_);
    // An unknown or already closed rid is ignored, so closing twice does nothing.
    if (const auto it = handles_.find(rid); it != handles_.end()) {
        released = std::move(it->second);
        handles_.erase(it);
    }
}

}  // namespace kestova::desktop::update
