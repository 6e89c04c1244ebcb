// sync-driver: one sync through SyncManager against the given Garmin hosts, for whole-program
// tests. Built with the tests, never installed.
//
//   sync-driver --connect-base URL --diauth-base URL --tokens FILE --db FILE [--virtual-time]
//
// FILE holds {"access_token","refresh_token","client_id","expires_at"[,"refresh_expires_at"]}
// (times in RFC 3339); the tokens go into an in-memory token store. The final SyncStatus JSON
// is printed as one line on standard output, every sync event as one JSON line on standard
// error. Exit status 0 once a sync ran to its end, whatever its outcome; 2 when the driver
// itself could not run. With --virtual-time every wait returns at once and the clock moves on
// by the time waited.

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/time.hpp"
#include "db/store.hpp"
#include "fakes/memory_credential_store.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"
#include "sync/manager.hpp"

namespace {

using namespace kestova;

struct Options {
    std::string connect_base;
    std::string diauth_base;
    std::string tokens_file;
    std::string db_file;
    bool virtual_time = false;
};

int usage(std::string_view problem) {
    std::fprintf(stderr, "sync-driver: %.*s\n", static_cast<int>(problem.size()), problem.data());
    std::fputs("usage: sync-driver --connect-base URL --diauth-base URL --tokens FILE --db FILE [--virtual-time]\n",
               stderr);
    return 2;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--virtual-time") {
            options.virtual_time = true;
            continue;
        }
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (arg == "--connect-base") {
            options.connect_base = value;
        } else if (arg == "--diauth-base") {
            options.diauth_base = value;
        } else if (arg == "--tokens") {
            options.tokens_file = value;
        } else if (arg == "--db") {
            options.db_file = value;
        } else {
            return std::nullopt;
        }
    }
    if (options.connect_base.empty() || options.diauth_base.empty() || options.tokens_file.empty() ||
        options.db_file.empty()) {
        return std::nullopt;
    }
    return options;
}

std::optional<garmin::Tokens> read_tokens(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto json = core::parse_json(text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const auto text_of = [&](const char* key) -> std::optional<std::string> {
        const auto found = json->find(key);
        return found != json->end() && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
    };
    const auto access = text_of("access_token");
    const auto refresh = text_of("refresh_token");
    const auto client = text_of("client_id");
    const auto expires = text_of("expires_at");
    const auto expires_at = expires ? core::parse_rfc3339(*expires) : std::nullopt;
    if (!access || !refresh || !client || !expires_at) {
        return std::nullopt;
    }
    garmin::Tokens tokens{*access, *refresh, *client, *expires_at, std::nullopt};
    if (const auto refresh_expires = text_of("refresh_expires_at")) {
        tokens.refresh_expires_at = core::parse_rfc3339(*refresh_expires);
        if (!tokens.refresh_expires_at) {
            return std::nullopt;
        }
    }
    return tokens;
}

// The machine's offset from UTC now, so that virtual time keeps the local date.
std::chrono::minutes local_utc_offset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return std::chrono::minutes{0};
    }
    return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::seconds{local.tm_gmtoff});
}

class StderrEvents final : public sync::EventSink {
public:
    void emit(std::string_view event, const core::Json& payload) noexcept override {
        try {
            const std::string line =
                core::to_compact_json(core::Json{{"event", std::string(event)}, {"payload", payload}}) + "\n";
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        } catch (...) {
            // A lost event line only makes the trace shorter.
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        return usage("missing or unknown arguments");
    }
    const auto tokens = read_tokens(options->tokens_file);
    if (!tokens) {
        return usage("the tokens file is missing or malformed");
    }

    std::shared_ptr<const core::Clock> clock = core::system_clock();
    if (options->virtual_time) {
        clock = std::make_shared<core::FakeClock>(std::chrono::system_clock::now(), true, local_utc_offset());
    }
    const garmin::HttpConfig http{.allow_loopback_http = true};

    auto token_store = std::make_shared<garmin::KeychainTokenStore>(std::make_shared<fakes::MemoryCredentialStore>());
    if (auto saved = token_store->save(*tokens); !saved) {
        return usage(saved.error().message());
    }
    auto di_auth = garmin::DiAuthClient::create(garmin::DiAuthConfig{options->diauth_base, http, clock});
    if (!di_auth) {
        return usage(di_auth.error().message());
    }
    auto api = garmin::GarminApi::create(garmin::GarminApiConfig{options->connect_base, http, clock});
    if (!api) {
        return usage(api.error().message());
    }

    const sync::SyncServices services{
        .db = std::make_shared<db::Db>(options->db_file),
        .token_store = token_store,
        .di_auth = *di_auth,
        .api = *api,
        .session = std::make_shared<garmin::Session>(clock),
        .events = std::make_shared<StderrEvents>(),
        .clock = clock,
    };
    sync::SyncManager manager;
    if (auto started = manager.start(services); !started) {
        return usage(started.error().message());
    }
    manager.wait();
    auto status = manager.status(*services.db);
    if (!status) {
        return usage(status.error().message());
    }
    std::puts(status->serialize().c_str());
    return 0;
}
