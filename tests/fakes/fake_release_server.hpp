#pragma once
// A maker's update server on 127.0.0.1 for tests: fixed answers by path (a manifest, an
// archive, a redirect), over plain http or, given a PEM certificate and key, over https; with a
// log of the requested paths. Unknown paths get 404.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestova::fakes {

class FakeReleaseServer {
public:
    // Plain http.
    FakeReleaseServer();
    // https with this certificate (for 127.0.0.1) and key.
    FakeReleaseServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
    ~FakeReleaseServer();
    FakeReleaseServer(const FakeReleaseServer&) = delete;
    FakeReleaseServer& operator=(const FakeReleaseServer&) = delete;

    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string base_url() const;

    void serve(const std::string& path, int status, std::string body);
    // Answers `status` (301, 302, 307, ...) with a Location header.
    void redirect(const std::string& path, int status, const std::string& location);
    std::vector<std::string> requested_paths() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestova::fakes
