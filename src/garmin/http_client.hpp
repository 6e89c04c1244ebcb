#pragma once
// A small blocking HTTPS client over libcurl. Its rules hold for every Garmin request:
// - a total timeout per request (20 s unless a test sets less);
// - redirects are never followed (a followed 307/308 would resend a ticket or token elsewhere),
//   unless the config asks for a few, and then only to https (the update manifest and archive);
// - https only; plain http only to a loopback host, and only when the config allows it (tests);
// - TLS peer and host verification always on, never verbose output (it would print tokens);
// - no `Expect:` header and no user agent or default headers of its own;
// - a header value holding CR, LF or NUL is refused before anything is sent.
// Idle connections are kept and reused. Any number of threads may send at once: each request
// borrows an idle curl handle (or makes one) and gives it back afterwards.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestova::garmin {

struct HttpConfig {
    std::chrono::milliseconds timeout{20'000};
    // Allows http:// to 127.0.0.1, ::1 and localhost, for a fake server in tests.
    bool allow_loopback_http = false;
    // Bodies beyond this are refused rather than held in memory.
    std::size_t max_body_bytes = 64 * 1024 * 1024;
    // Redirects followed per request, each only to an https URL (a plain-http target is refused,
    // loopback or not). 0 answers a redirect with its own status.
    int max_https_redirects = 0;
    // False keeps the body's bytes exactly as they came (a binary download); true makes it text.
    bool text_body = true;
    // A PEM file of trust anchors used instead of the system's (a test's own CA); empty: the
    // system's. Verification stays on either way.
    std::string ca_file{};
};

struct HttpHeader {
    std::string name;
    std::string value;
};

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers;  // sent in this order
    std::string body;                 // POST only
};

struct HttpResponse {
    std::uint16_t status = 0;
    // The whole body as text, ill-formed UTF-8 replaced by U+FFFD (as bytes when !text_body).
    std::string body;
};

// Why a request got no answer: the client's own error text (never holds a header value).
struct HttpFailure {
    std::string text;
};

class HttpClient {
public:
    static std::expected<std::unique_ptr<HttpClient>, HttpFailure> create(HttpConfig config = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // One exchange; any status is a successful result.
    std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request);

private:
    struct Handle;
    explicit HttpClient(HttpConfig config);
    std::unique_ptr<Handle> borrow();
    void give_back(std::unique_ptr<Handle> handle);

    HttpConfig config_;
    std::mutex idle_mutex_;
    std::vector<std::unique_ptr<Handle>> idle_;
};

}  // namespace kestova::garmin
