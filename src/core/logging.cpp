/*
 * Hands out named spdlog loggers that all write through one shared set of sinks, so adding or
 * removing a sink takes effect at once for loggers created earlier too.
 */
#include "core/logging.hpp"

#include <mutex>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

namespace kestova::core {
namespace {

// The one set of sinks behind every logger; empty until a caller adds one.
const std::shared_ptr<spdlog::sinks::dist_sink_mt>& shared_sinks() {
    static const auto sinks = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        dist->set_level(spdlog::level::trace);
        return dist;
    }();
    return sinks;
}

std::mutex& creation_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    const std::string name(target);
    // Held over lookup and registration together: spdlog throws when a name is registered twice,
    // so two threads asking first for the same target must not both create it.
    std::scoped_lock lock(creation_mutex());
    if (auto existing = spdlog::get(name)) {
        return existing;
    }
    auto created = std::make_shared<spdlog::logger>(name, shared_sinks());
    created->set_level(spdlog::level::trace);
    created->flush_on(spdlog::level::warn);
    spdlog::register_logger(created);
    return created;
}

void add_log_sink(spdlog::sink_ptr sink) { shared_sinks()->add_sink(std::move(sink)); }

void remove_log_sink(const spdlog::sink_ptr& sink) { shared_sinks()->remove_sink(sink); }

}  // namespace kestova::core
