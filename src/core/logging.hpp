#pragma once
// Loggers named by module target ("kestova_lib::session", ...). Every logger writes to one shared
// set of sinks, which is empty until a caller adds one: the desktop start-up adds standard output
// and the log file, tests add a capturing sink, and MCP mode adds none and so logs nothing.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace kestova::core {

// The logger of `target`, created on first use; it passes every level down to trace and leaves
// filtering to the sinks.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

void add_log_sink(spdlog::sink_ptr sink);
void remove_log_sink(const spdlog::sink_ptr& sink);

}  // namespace kestova::core
