#include "garmin/http_client.hpp"

#include <algorithm>
#include <mutex>

#include <strings.h>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/utf8.hpp"
#include "garmin/url.hpp"

namespace kestova::garmin {
namespace {

void global_init_once() {
    // Clients may be created on several threads, and call_once makes the later ones wait until the
    // first has finished curl's process-wide setup.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // Together with letters and digits these are the characters HTTP allows in a header name. A
    // colon or space is not among them, so a name cannot run over into the value.
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return extra.find(c) != std::string_view::npos;
}

bool is_valid_header_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (!is_token_char(c)) {
            return false;
        }
    }
    return true;
}

bool is_loopback_host(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// curl does not copy the header list, so it must live until the transfer is over; the guard frees
// it on the early returns as well. Freeing a null list is allowed.
struct SlistGuard {
    curl_slist* list = nullptr;
    ~SlistGuard() { curl_slist_free_all(list); }
};

struct Sink {
    std::size_t limit;
    std::string body;
    bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // With a limit of 100 and 90 bytes held, a chunk of 20 is refused whole, while a chunk of 10
    // still fits. The flag lets send tell this case from other write errors.
    if (sink->body.size() + bytes > sink->limit) {
        sink->too_large = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

// True when `value` may go into a header: no CR, LF or NUL.
bool is_valid_header_value(std::string_view value) {
    // The explicit length of 3 is needed, as a view made from the bare literal would end before
    // the NUL and not search for it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

struct HttpClient::Handle {
    CURL* easy = nullptr;
    ~Handle() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
};

HttpClient::HttpClient(HttpConfig config) : config_(config) {}

HttpClient::~HttpClient() = default;

std::expected<std::unique_ptr<HttpClient>, HttpFailure> HttpClient::create(HttpConfig config) {
    global_init_once();
    std::unique_ptr<HttpClient> client(new HttpClient(config));
    // Build the first handle now, so a client that cannot work fails at creation.
    auto handle = std::make_unique<Handle>();
    handle->easy = curl_easy_init();
    if (handle->easy == nullptr) {
        return std::unexpected(HttpFailure{"could not create an HTTP handle"});
    }
    // The test handle goes to the idle list, so the first send uses it.
    client->give_back(std::move(handle));
    return client;
}

std::unique_ptr<HttpClient::Handle> HttpClient::borrow() {
    {
        std::scoped_lock lock(idle_mutex_);
        if (!idle_.empty()) {
            // The handle given back last is taken first, as its connection is the most likely to
            // be still open.
            auto handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    auto handle = std::make_unique<Handle>();
    // Made outside the lock, and possibly null, which send checks. There is no upper bound: the
    // list grows to the highest number of sends that ran at once.
    handle->easy = curl_easy_init();
    return handle;
}

void HttpClient::give_back(std::unique_ptr<Handle> handle) {
    std::scoped_lock lock(idle_mutex_);
    idle_.push_back(std::move(handle));
}

std::expected<HttpResponse, HttpFailure> HttpClient::send(const HttpRequest& request) {
    const auto url = parse_url(request.url);
    if (!url) {
        return std::unexpected(HttpFailure{"the request URL is not valid"});
    }
    const bool plain_allowed = config_.allow_loopback_http && is_loopback_host(url->host);
    if (url->scheme != "https" && !(url->scheme == "http" && plain_allowed)) {
        return std::unexpected(HttpFailure{fmt::format("the URL scheme {} is not allowed", url->scheme)});
    }

    SlistGuard headers;
    for (const auto& header : request.headers) {
        if (!is_valid_header_name(header.name)) {
            return std::unexpected(HttpFailure{"a header name is not valid"});
        }
        if (!is_valid_header_value(header.value)) {
            return std::unexpected(HttpFailure{fmt::format("the value of header {} is not valid", header.name)});
        }
        // "Name;" is curl's way of sending a header with an empty value.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        curl_slist* grown = curl_slist_append(headers.list, line.c_str());
        if (grown == nullptr) {
            return std::unexpected(HttpFailure{"out of memory"});
        }
        headers.list = grown;
    }
    // "Name:" with nothing after it removes a header curl would add of its own: no
    // "Expect: 100-continue", and no "Accept: */*" unless the caller sent an accept header.
    const bool has_accept = std::any_of(request.headers.begin(), request.headers.end(), [](const HttpHeader& h) {
        return h.name.size() == 6 && strncasecmp(h.name.c_str(), "accept", 6) == 0;
    });
    for (const char* removal : {"Expect:", has_accept ? nullptr : "Accept:"}) {
        if (removal == nullptr) {
            continue;
        }
        curl_slist* grown = curl_slist_append(headers.list, removal);
        if (grown == nullptr) {
            return std::unexpected(HttpFailure{"out of memory"});
        }
        headers.list = grown;
    }

    std::unique_ptr<Handle> handle = borrow();
    if (handle->easy == nullptr) {
        return std::unexpected(HttpFailure{"could not create an HTTP handle"});
    }
    CURL* easy = handle->easy;
    curl_easy_reset(easy);  // keeps the connection cache
    char error_text[CURL_ERROR_SIZE] = {};
    Sink sink{config_.max_body_bytes, {}, false};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, plain_allowed ? "http,https" : "https");
    if (config_.max_https_redirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(config_.max_https_redirects));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (!config_.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, config_.ca_file.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    if (request.method == HttpMethod::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Nothing of this request may linger in the handle while it waits for the next one.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    give_back(std::move(handle));

    if (code != CURLE_OK) {
        if (sink.too_large) {
            return std::unexpected(HttpFailure{"the response body is too large"});
        }
        const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        return std::unexpected(HttpFailure{detail});
    }
    if (!config_.text_body) {
        return HttpResponse{static_cast<std::uint16_t>(status), std::move(sink.body)};
    }
    return HttpResponse{static_cast<std::uint16_t>(status), core::to_valid_utf8(sink.body)};
}

}  // namespace kestova::garmin
