/*
 * Builds two sinks with the same record format, standard output and the log file, and registers
 * them with the core logger only after the folder and the file are ready, so a failed step returns
 * its error with no sink added.
 */
#include "desktop/desktop_log.hpp"

#include <fmt/format.h>

#include <spdlog/sinks/stdout_sinks.h>

#include "core/logging.hpp"
#include "desktop/log_file.hpp"
#include "desktop/log_record.hpp"

namespace kestova::desktop {
namespace {

constexpr std::string_view log_file_name = "Kestova.log";

}  // namespace

std::expected<void, std::string> install_desktop_log(const AppFolders& folders) {
    if (auto created = create_app_folder(folders, folders.logs); !created) return created;
    const auto path = folders.logs / log_file_name;
    auto file = LogFileSink::open(path);
    if (!file) {
        return std::unexpected(fmt::format("cannot open the log file {}: {}", path.string(), file.error()));
    }
    (*file)->set_formatter(std::make_unique<LogRecordFormatter>());
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    // A formatter is owned by its sink through a unique_ptr, so each sink needs an instance of its
    // own.
    out->set_formatter(std::make_unique<LogRecordFormatter>());
    core::add_log_sink(std::move(out));
    core::add_log_sink(std::move(*file));
    return {};
}

}  // namespace kestova::desktop
