/*
 * Runs an HTTP server on a background thread and answers token grants and Connect reads from
 * in-memory state that tests set up. Each GET or POST reaches Impl::handle, which logs it, runs
 * the test's hook, then tries the scripted faults, the raw answers, and last the token or Connect
 * endpoint. Granted tokens land in the sets that the Connect endpoint checks, so a sign-in on one
 * side opens the other. Server threads and test threads share Impl under one mutex, which is
 * released while the hook runs and while a fault's delay is waited out.
 */
#include "fakes/fake_garmin_server.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <sodium.h>

#include "db/days.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/hosts.hpp"

namespace kestova::fakes {
namespace {

constexpr const char* json_type = "application/json;charset=UTF-8";
constexpr std::int64_t fake_profile_id = 91'234'567;

// The length macro counts a terminating NUL, which sodium_bin2base64 writes into the buffer; the
// final resize drops it so that it does not end up inside the text.
std::string base64(std::string_view bytes, int variant) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.resize(out.size() - 1);
    return out;
}

// Decoded bytes are fewer than the base64 characters, so a buffer of the text's size is enough and
// is cut to the real length afterwards. No characters are ignored and no end pointer is passed, so
// a stray space or trailing text makes the whole decode fail and gives nullopt.
std::optional<std::string> base64_decode(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::string lower(std::string text) {
    // Taking unsigned char matters: std::tolower is undefined for negative values, which a plain
    // char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Splits after the leading slash, so "/hrv-service/hrv/2025-01-02" gives three parts. Empty parts
// are kept: "/a/" gives "a" and "", which makes a path with a trailing slash differ in size from
// one without.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t pos = 1;
    while (pos <= path.size()) {
        const std::size_t next = path.find('/', pos);
        parts.push_back(path.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return parts;
}

}  // namespace

// The result depends on exp alone, so two calls with the same second give the same text;
// issue_tokens adds a suffix for that reason. The unpadded URL-safe variant keeps "=" out of the
// segments.
std::string make_jwt(std::int64_t exp) {
    const std::string header = base64(R"({"alg":"RS256","typ":"JWT"})", sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    const std::string payload =
        base64(fmt::format(R"({{"scope":["CONNECT_READ"],"iss":"https://diauth.garmin.com","exp":{}}})", exp),
               sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return header + "." + payload + ".c2lnbmF0dXJl";
}

// The lookup is exact, and handle() stores names in lower case, so "Authorization" finds nothing
// where "authorization" does. For a repeated header one of its values is returned.
std::optional<std::string> RecordedRequest::header(const std::string& lower_case_name) const {
    const auto it = headers.find(lower_case_name);
    return it == headers.end() ? std::nullopt : std::optional<std::string>{it->second};
}

struct FakeGarminServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Guards every member below it. The port needs no lock, as it is written before the server
    // thread starts and not changed afterwards.
    mutable std::mutex mutex;
    std::condition_variable_any stopping_cv;
    bool stopping = false;
    std::function<void(const RecordedRequest&)> hook;

    // Token authority.
    std::optional<std::set<std::string>> accepted_client_ids;
    // No set means the default rule; an empty set is different and refuses every ticket. The
    // client id set above works the same way.
    std::optional<std::set<std::string>> accepted_tickets;
    std::set<std::string> used_tickets;
    std::optional<std::uint64_t> expires_in = 3600;
    std::optional<std::uint64_t> refresh_expires_in = 7'776'000;
    bool keep_old_tokens = false;
    // These two sets decide which tokens are honoured. The current_ texts below merely remember
    // the last pair issued, and keep their value after that pair has been revoked.
    std::set<std::string> valid_access;
    std::set<std::string> valid_refresh;
    std::string current_access;
    std::string current_refresh;
    int issued = 0;
    int token_request_count = 0;
    int echo_status = 400;
    std::function<std::string(const std::string&)> echo_secret;

    // Connect data.
    Json profile = Json{{"id", 1001},
                        {"profileId", fake_profile_id},
                        {"garminGUID", "6f1c2f6e-0000-4000-8000-00000000cafe"},
                        {"displayName", "fake-runner"},
                        {"fullName", "Fake Runner"},
                        {"userName", "fake.runner@example.com"},
                        {"location", nullptr}};
    std::vector<Json> activities;
    std::map<std::string, Json> splits;
    std::map<std::string, Json> summaries, sleeps, hrvs;
    std::map<std::string, std::optional<double>> resting;
    // Keyed by the decoded path without its query, so one entry answers that path whatever the
    // parameters.
    std::map<std::string, std::pair<int, std::string>> raw;

    std::vector<Fault> faults;
    std::vector<RecordedRequest> log;

    void handle(const httplib::Request& request, httplib::Response& response);
    void issue_tokens(httplib::Response& response);
    void token_endpoint(const httplib::Request& request, httplib::Response& response);
    void connect_endpoint(const httplib::Request& request, httplib::Response& response);
    bool apply_fault(const httplib::Request& request, httplib::Response& response, std::unique_lock<std::mutex>& lock);
};

// Order matters here: log, hook, faults, raw answers, endpoints. A request answered by a fault or
// a raw entry is therefore still in the log, but a token request answered that way does not raise
// token_requests().
void FakeGarminServer::Impl::handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest record;
    record.arrived = std::chrono::steady_clock::now();
    record.method = request.method;
    record.path = request.path;
    record.raw_target = request.target;
    // httplib also puts the fields of a URL-encoded form body into params, so for a token POST the
    // recorded query holds grant_type, client_id and the like.
    for (const auto& [key, value] : request.params) {
        record.query.emplace(key, value);
    }
    for (const auto& [key, value] : request.headers) {
        record.headers.emplace(lower(key), value);
    }
    record.body = request.body;
    record.peer_port = request.remote_port;

    // The hook is copied under the lock and called without it. It can thus call the server's own
    // setters, which take the same non-recursive mutex, and on_request() can replace it while it
    // runs.
    std::function<void(const RecordedRequest&)> current_hook;
    {
        std::scoped_lock lock(mutex);
        log.push_back(record);
        current_hook = hook;
    }
    if (current_hook) {
        current_hook(record);
    }
    // Faults and tokens are looked at after the hook, so a hook that calls revoke_access_tokens()
    // makes the very request it was called for end in 401.
    std::unique_lock lock(mutex);
    if (apply_fault(request, response, lock)) {
        return;
    }
    // Raw answers come before any authorization check, so they are given without a bearer token
    // too.
    if (const auto it = raw.find(request.path); it != raw.end()) {
        response.status = it->second.first;
        response.set_content(it->second.second, json_type);
        return;
    }
    if (request.path == garmin::token_path) {
        token_endpoint(request, response);
    } else {
        connect_endpoint(request, response);
    }
}

// Returns true when the response is complete and false when normal handling should go on. The
// caller passes its held lock so that the delay can release it.
bool FakeGarminServer::Impl::apply_fault(const httplib::Request& request, httplib::Response& response,
                                         std::unique_lock<std::mutex>& lock) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (request.path.rfind(it->path_prefix, 0) != 0) {
            continue;
        }
        // A copy is needed because the entry may be erased just below, and because other threads
        // can change the vector while the delay has the lock released.
        const Fault fault = *it;
        // The use is counted before the wait, so a second request arriving during the delay cannot
        // take the same one-time fault. With times = 2 the first match leaves 1 and the second
        // erases the entry; a count that is not positive is left alone, and the fault stays until
        // clear_faults().
        if (it->times > 0 && --it->times == 0) {
            faults.erase(it);
        }
        if (fault.delay.count() > 0) {
            // Waiting releases the mutex, so other requests and setters go on meanwhile. The
            // destructor sets stopping to end the wait early.
            stopping_cv.wait_for(lock, fault.delay, [&] { return stopping; });
        }
        switch (fault.kind) {
            case Fault::Kind::Status:
                response.status = fault.status;
                response.set_content(fmt::format(R"({{"message":"scripted {}","error":"Scripted"}})", fault.status),
                                     json_type);
                return true;
            case Fault::Kind::MalformedJson:
                response.status = 200;
                response.set_content(R"({"displayName": "half)", json_type);
                return true;
            case Fault::Kind::EmptyBody:
                response.status = 200;
                response.set_content("", json_type);
                return true;
            case Fault::Kind::NoContent:
                response.status = 204;
                return true;
            case Fault::Kind::Body:
                response.status = fault.status;
                response.set_content(fault.body, json_type);
                return true;
            case Fault::Kind::Slow:
                // Returning here also skips later faults for this request: with a Slow and then a
                // Status fault on one path, the first request is delayed and answered normally,
                // and the next one gets the status.
                return false;  // the wait is over: now the normal answer
        }
    }
    return false;
}

// The caller must hold the mutex. Both grants end here, and each call makes a new pair, so a
// refresh rotates the refresh token as well.
void FakeGarminServer::Impl::issue_tokens(httplib::Response& response) {
    ++issued;
    // Clearing also drops pairs registered through add_valid_tokens(), not just those issued here.
    if (!keep_old_tokens) {
        valid_access.clear();
        valid_refresh.clear();
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The payload's exp follows expires_in when there is one, and a day otherwise.
    current_access =
        make_jwt(now + static_cast<std::int64_t>(expires_in.value_or(86'400))) + "." + std::to_string(issued);
    // The number tells pairs of one server apart; the random part, 0 to 999999, makes it unlikely
    // that two servers, which both start at 1, issue the same text.
    current_refresh = fmt::format("refresh-{}-{}", issued, randombytes_uniform(1'000'000));
    valid_access.insert(current_access);
    valid_refresh.insert(current_refresh);
    Json body = Json::object();
    body["scope"] = "CONNECT_READ CONNECT_WRITE";
    body["jti"] = fmt::format("jti-{}", issued);
    body["access_token"] = current_access;
    body["token_type"] = "bearer";
    body["refresh_token"] = current_refresh;
    if (expires_in) body["expires_in"] = *expires_in;
    if (refresh_expires_in) body["refresh_token_expires_in"] = *refresh_expires_in;
    response.status = 200;
    response.set_content(body.dump(), json_type);
}

// Checks run from method to client to grant: 405, then 401, then 400. The counter goes up first,
// so refused requests count as well.
void FakeGarminServer::Impl::token_endpoint(const httplib::Request& request, httplib::Response& response) {
    ++token_request_count;
    const auto unauthorized_client = [&] {
        response.status = 401;
        response.set_content(R"({"error":"unauthorized_client","error_description":"client not recognised"})",
                             json_type);
    };
    if (request.method != "POST") {
        response.status = 405;
        return;
    }
    const std::string authorization = request.get_header_value("Authorization");
    if (authorization.rfind("Basic ", 0) != 0) {
        return unauthorized_client();
    }
    const auto credentials = base64_decode(std::string_view(authorization).substr(6));
    // The Basic credentials must be a client id with an empty password: "abc:" gives the id "abc",
    // while "abc:x" is refused because it does not end in a colon.
    if (!credentials || credentials->empty() || credentials->back() != ':') {
        return unauthorized_client();
    }
    const std::string client_id = credentials->substr(0, credentials->size() - 1);
    // A configured set replaces the CLIENT_IDS list instead of adding to it. The id in the form
    // must also equal the one in the header.
    const bool known = accepted_client_ids ? accepted_client_ids->contains(client_id)
                                           : std::find(garmin::CLIENT_IDS.begin(), garmin::CLIENT_IDS.end(),
                                                       client_id) != garmin::CLIENT_IDS.end();
    if (!known || request.get_param_value("client_id") != client_id) {
        return unauthorized_client();
    }
    const std::string grant = request.get_param_value("grant_type");
    // The echo comes after the client check and before the grant is handled, so no ticket is used
    // up and no token issued. The function runs with the mutex held, so it must not call back into
    // the server.
    if (echo_secret) {
        response.status = echo_status;
        response.set_content(
            echo_secret(request.get_param_value(grant == "refresh_token" ? "refresh_token" : "service_ticket")),
            json_type);
        return;
    }
    if (grant == garmin::service_ticket_grant_type) {
        const std::string ticket = request.get_param_value("service_ticket");
        const bool ok = request.get_param_value("service_url") == garmin::connect_app_url &&
                        !used_tickets.contains(ticket) &&
                        (accepted_tickets ? accepted_tickets->contains(ticket) : ticket.rfind("ST-", 0) == 0);
        if (!ok) {
            response.status = 400;
            response.set_content(R"({"error":"invalid_grant","error_description":"Invalid service ticket"})",
                                 json_type);
            return;
        }
        // A ticket is spent only once it has been accepted: one sent with a wrong service_url can
        // be sent again. Spent tickets stay refused even after set_accepted_tickets() names them.
        used_tickets.insert(ticket);
        return issue_tokens(response);
    }
    if (grant == "refresh_token") {
        // Unless old tokens are kept, the grant below empties this set before adding the new
        // token, so a second use of the same refresh token gets 400.
        if (!valid_refresh.contains(request.get_param_value("refresh_token"))) {
            response.status = 400;
            response.set_content(R"({"error":"invalid_grant","error_description":"Invalid refresh token"})", json_type);
            return;
        }
        return issue_tokens(response);
    }
    response.status = 400;
    response.set_content(R"({"error":"unsupported_grant_type"})", json_type);
}

void FakeGarminServer::Impl::connect_endpoint(const httplib::Request& request, httplib::Response& response) {
    const std::string authorization = request.get_header_value("Authorization");
    // Membership in the set is the whole check; the token's exp is not read. A token issued with a
    // lifetime of one second still works later, so tests bring about expiry with
    // revoke_access_tokens(). Since this comes first, an unknown path without a valid token gets
    // 401, not 404.
    if (authorization.rfind("Bearer ", 0) != 0 || !valid_access.contains(authorization.substr(7))) {
        response.status = 401;
        return;
    }
    if (request.method != "GET") {
        response.status = 405;
        return;
    }
    const auto json = [&](const Json& value) {
        response.status = 200;
        response.set_content(value.dump(), json_type);
    };
    const auto parts = split_path(request.path);
    // The per-user paths below must carry this name, so replacing the profile also changes which
    // paths answer and which get 403.
    const std::string display_name = profile.value("displayName", std::string());
    // Matches the leading parts and the exact part count; parts beyond the prefix are left for the
    // caller to read. The prefix must not be longer than size, because parts is indexed without a
    // further check.
    const auto is = [&](std::initializer_list<const char*> prefix, std::size_t size) {
        if (parts.size() != size) return false;
        std::size_t i = 0;
        for (const char* part : prefix) {
            if (parts[i++] != part) return false;
        }
        return true;
    };
    const auto forbidden = [&] {
        response.status = 403;
        response.set_content(R"({"message":"Forbidden"})", json_type);
    };

    if (request.path == "/userprofile-service/socialProfile") {
        return json(profile);
    }
    if (request.path == "/activitylist-service/activities/search/activities") {
        // Sorts a copy, so activities keeps the order of registration, which the stable sort then
        // uses for equal start times. Times are compared as text, so entries need one common
        // format with the largest unit first; an entry without a start time goes last.
        std::vector<Json> sorted = activities;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
            return a.value("startTimeLocal", std::string()) > b.value("startTimeLocal", std::string());
        });
        const std::size_t start = std::stoul(request.has_param("start") ? request.get_param_value("start") : "0");
        const std::size_t limit = std::stoul(request.has_param("limit") ? request.get_param_value("limit") : "20");
        Json page = Json::array();
        // With start 20 and limit 20 this yields entries 20 to 39. A start past the end gives an
        // empty array, which is how a paging client sees that it is done.
        for (std::size_t i = start; i < sorted.size() && i < start + limit; ++i) {
            page.push_back(sorted[i]);
        }
        return json(page);
    }
    if (is({"activity-service", "activity"}, 4) && parts[3] == "splits") {
        const auto it = splits.find(parts[2]);
        if (it == splits.end()) {
            response.status = 404;
            response.set_content(R"({"message":"Activity not found"})", json_type);
            return;
        }
        return json(it->second);
    }
    if (is({"usersummary-service", "usersummary", "daily"}, 4)) {
        if (parts[3] != display_name) return forbidden();
        const auto it = summaries.find(request.get_param_value("calendarDate"));
        // A day without data is still a 200, with an empty object; the sleep endpoint does the
        // same, whereas HRV answers 204.
        return json(it != summaries.end() ? it->second : Json::object());
    }
    if (is({"wellness-service", "wellness", "dailySleepData"}, 4)) {
        if (parts[3] != display_name) return forbidden();
        const auto it = sleeps.find(request.get_param_value("date"));
        return json(it != sleeps.end() ? it->second : Json::object());
    }
    if (is({"hrv-service", "hrv"}, 3)) {
        const auto it = hrvs.find(parts[2]);
        if (it == hrvs.end()) {
            response.status = 204;
            return;
        }
        return json(it->second);
    }
    if (is({"userstats-service", "wellness", "daily"}, 4)) {
        if (parts[3] != display_name) return forbidden();
        const std::string from = request.get_param_value("fromDate");
        const std::string until = request.get_param_value("untilDate");
        Json values = Json::array();
        for (const auto& [day, value] : resting) {
            // Both ends are included, and days compare as text, which is date order for keys like
            // 2025-01-02. A day registered without a value appears with null, while an
            // unregistered day is left out.
            if (day >= from && day <= until) {
                values.push_back(Json{{"value", value ? Json(*value) : Json(nullptr)}, {"calendarDate", day}});
            }
        }
        return json(Json{{"userProfileId", profile.value("profileId", fake_profile_id)},
                         {"statisticsStartDate", from},
                         {"statisticsEndDate", until},
                         {"allMetrics", {{"metricsMap", {{"WELLNESS_RESTING_HEART_RATE", values}}}}},
                         {"groupedMetrics", nullptr}});
    }
    response.status = 404;
}

// Both patterns match any path, so routing is left to handle(); methods such as PUT and DELETE
// have no handler and do not reach the log.
FakeGarminServer::FakeGarminServer() : impl_(std::make_unique<Impl>()) {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response);
    };
    impl_->server.Get(R"(.*)", handler);
    impl_->server.Post(R"(.*)", handler);
    // Answers go out at once (no Nagle delay on the split header and body writes), so that tests
    // and benchmarks measure the client, not the fake.
    impl_->server.set_tcp_nodelay(true);
    // Binding before the thread starts means the port is known here, whichever one the system
    // picked.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // Waits for the accept loop, since stop() has an effect only on a running server; a fake
    // destroyed at once could otherwise hang in join().
    while (!impl_->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
}

// The flag is set under the mutex so that a handler about to wait cannot miss the wake-up. Waiters
// are woken before the join because the server thread ends only after its handlers do; a long
// fault delay would otherwise hold up the destructor.
FakeGarminServer::~FakeGarminServer() {
    {
        std::scoped_lock lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

std::string FakeGarminServer::base_url() const { return fmt::format("http://127.0.0.1:{}", impl_->port); }
std::string FakeGarminServer::api_base_url() const { return base_url() + "/"; }

void FakeGarminServer::set_accepted_client_ids(std::set<std::string> ids) {
    std::scoped_lock lock(impl_->mutex);
    impl_->accepted_client_ids = std::move(ids);
}

void FakeGarminServer::set_accepted_tickets(std::set<std::string> tickets) {
    std::scoped_lock lock(impl_->mutex);
    impl_->accepted_tickets = std::move(tickets);
}

// Applies to pairs issued from now on; tokens already handed out are unaffected.
void FakeGarminServer::set_token_lifetimes(std::optional<std::uint64_t> expires_in,
                                           std::optional<std::uint64_t> refresh_expires_in) {
    std::scoped_lock lock(impl_->mutex);
    impl_->expires_in = expires_in;
    impl_->refresh_expires_in = refresh_expires_in;
}

void FakeGarminServer::set_keep_old_tokens(bool keep) {
    std::scoped_lock lock(impl_->mutex);
    impl_->keep_old_tokens = keep;
}

void FakeGarminServer::revoke_refresh_tokens() {
    std::scoped_lock lock(impl_->mutex);
    impl_->valid_refresh.clear();
}

void FakeGarminServer::revoke_access_tokens() {
    std::scoped_lock lock(impl_->mutex);
    impl_->valid_access.clear();
}

// The status matters only together with a function; passing an empty function restores normal
// grants.
void FakeGarminServer::set_token_error_echo(int status, std::function<std::string(const std::string&)> body) {
    std::scoped_lock lock(impl_->mutex);
    impl_->echo_status = status;
    impl_->echo_secret = std::move(body);
}

// Leaves current_access_token() and current_refresh_token() as they were.
void FakeGarminServer::add_valid_tokens(const std::string& access_token, const std::string& refresh_token) {
    std::scoped_lock lock(impl_->mutex);
    impl_->valid_access.insert(access_token);
    impl_->valid_refresh.insert(refresh_token);
}

std::string FakeGarminServer::current_access_token() const {
    std::scoped_lock lock(impl_->mutex);
    return impl_->current_access;
}

std::string FakeGarminServer::current_refresh_token() const {
    std::scoped_lock lock(impl_->mutex);
    return impl_->current_refresh;
}

int FakeGarminServer::token_requests() const {
    std::scoped_lock lock(impl_->mutex);
    return impl_->token_request_count;
}

void FakeGarminServer::set_social_profile(Json profile) {
    std::scoped_lock lock(impl_->mutex);
    impl_->profile = std::move(profile);
}

void FakeGarminServer::add_activity(Json entry, std::optional<Json> splits) {
    std::scoped_lock lock(impl_->mutex);
    // This refers into entry, so entry may be moved only after the last use of id. A numeric id 42
    // becomes the key "42" through dump(); a string is taken with get, as dump() would add quotes
    // that the path does not have.
    const Json& id = entry["activityId"];
    const std::string key = id.is_string() ? id.get<std::string>() : id.dump();
    // Without splits the activity gets an empty lap list, so its splits request answers 200, not
    // 404. Adding an id again replaces its splits but lists the activity twice.
    impl_->splits[key] = splits ? std::move(*splits) : Json{{"activityId", id}, {"lapDTOs", Json::array()}};
    impl_->activities.push_back(std::move(entry));
}

void FakeGarminServer::set_activity_splits(const std::string& activity_id, Json splits) {
    std::scoped_lock lock(impl_->mutex);
    impl_->splits[activity_id] = std::move(splits);
}

void FakeGarminServer::set_daily_summary(Date day, Json summary) {
    std::scoped_lock lock(impl_->mutex);
    impl_->summaries[db::format_day(day)] = std::move(summary);
}

void FakeGarminServer::set_sleep(Date day, Json sleep) {
    std::scoped_lock lock(impl_->mutex);
    impl_->sleeps[db::format_day(day)] = std::move(sleep);
}

void FakeGarminServer::set_hrv(Date day, Json hrv) {
    std::scoped_lock lock(impl_->mutex);
    impl_->hrvs[db::format_day(day)] = std::move(hrv);
}

void FakeGarminServer::set_resting_heart_rate(Date day, std::optional<double> value) {
    std::scoped_lock lock(impl_->mutex);
    impl_->resting[db::format_day(day)] = value;
}

void FakeGarminServer::set_raw(const std::string& path, int status, std::string body) {
    std::scoped_lock lock(impl_->mutex);
    impl_->raw[path] = {status, std::move(body)};
}

// Faults are tried in the order added, so an earlier one for "/" is used before a later one for a
// longer prefix.
void FakeGarminServer::add_fault(Fault fault) {
    std::scoped_lock lock(impl_->mutex);
    impl_->faults.push_back(std::move(fault));
}

// A request that has already copied the previous hook can still call it after this returns, so
// what that hook captures must outlive such requests.
void FakeGarminServer::on_request(std::function<void(const RecordedRequest&)> hook) {
    std::scoped_lock lock(impl_->mutex);
    impl_->hook = std::move(hook);
}

// A request already waiting out a delay has its own copy of the fault and still finishes with it.
void FakeGarminServer::clear_faults() {
    std::scoped_lock lock(impl_->mutex);
    impl_->faults.clear();
}

// Returns a copy, so a test can go through it while the server keeps logging.
std::vector<RecordedRequest> FakeGarminServer::requests() const {
    std::scoped_lock lock(impl_->mutex);
    return impl_->log;
}

std::vector<RecordedRequest> FakeGarminServer::requests(const std::string& path_prefix) const {
    std::scoped_lock lock(impl_->mutex);
    std::vector<RecordedRequest> matching;
    for (const auto& record : impl_->log) {
        if (record.path.rfind(path_prefix, 0) == 0) {
            matching.push_back(record);
        }
    }
    return matching;
}

// Empties the log alone; token_requests() goes on counting from where it was.
void FakeGarminServer::clear_requests() {
    std::scoped_lock lock(impl_->mutex);
    impl_->log.clear();
}

}  // namespace kestova::fakes
