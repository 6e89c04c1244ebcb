/*
 * Runs an httplib server on a background thread and answers each GET from a table of canned
 * answers keyed by exact path. The constructors pick plain http or TLS and hand the server to
 * Impl::start, which returns once it is listening. serve() and redirect() may change the table
 * while requests come in, so the table and the request log share one mutex.
 */
#include "fakes/fake_release_server.hpp"

#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

namespace kestova::fakes {

struct FakeReleaseServer::Impl {
    struct Answer {
        int status = 200;
        std::string body;
        std::string location;
    };

    std::unique_ptr<httplib::Server> server;
    std::string scheme;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::vector<std::string> requested;

    void start(std::unique_ptr<httplib::Server> created, std::string url_scheme) {
        server = std::move(created);
        scheme = std::move(url_scheme);
        // The path is logged before the lookup, so requests that end in 404 show up in
        // requested_paths() too.
        server->Get(R"(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::scoped_lock lock(mutex);
            requested.push_back(request.path);
            const auto it = answers.find(request.path);
            if (it == answers.end()) {
                response.status = 404;
                return;
            }
            response.status = it->second.status;
            if (!it->second.location.empty()) response.set_header("Location", it->second.location);
            response.set_content(it->second.body, "application/octet-stream");
        });
        // Binding before the thread starts makes the port known by the time the constructor
        // returns, so base_url() reads it without a lock.
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
};

FakeReleaseServer::FakeReleaseServer() : impl_(std::make_unique<Impl>()) {
    impl_->start(std::make_unique<httplib::Server>(), "http");
}

FakeReleaseServer::FakeReleaseServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
    : impl_(std::make_unique<Impl>()) {
    auto server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    // Checked before start(), so a bad certificate throws while there is no thread to join.
    if (!server->is_valid()) throw std::runtime_error("the test certificate does not load");
    impl_->start(std::move(server), "https");
}

FakeReleaseServer::~FakeReleaseServer() {
    // listen_after_bind() returns only after stop(), so joining first would hang.
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeReleaseServer::base_url() const { return fmt::format("{}://127.0.0.1:{}", impl_->scheme, impl_->port); }

void FakeReleaseServer::serve(const std::string& path, int status, std::string body) {
    std::scoped_lock lock(impl_->mutex);
    // Replaces whatever answer the path had, a redirect included; with an empty location no
    // Location header is sent.
    impl_->answers[path] = {status, std::move(body), {}};
}

void FakeReleaseServer::redirect(const std::string& path, int status, const std::string& location) {
    std::scoped_lock lock(impl_->mutex);
    impl_->answers[path] = {status, {}, location};
}

std::vector<std::string> FakeReleaseServer::requested_paths() const {
    std::scoped_lock lock(impl_->mutex);
    return impl_->requested;
}

}  // namespace kestova::fakes
