#include "desktop/shell/bridge_message.hpp"

namespace kestova::desktop::shell {
namespace {

constexpr std::int64_t largest_page_integer = (std::int64_t{1} << 53) - 1;

std::optional<std::int64_t> read_id(const core::Json& id) {
    if (id.is_number_unsigned()) {
        const auto value = id.get<std::uint64_t>();
        if (value >= 1 && value <= static_cast<std::uint64_t>(largest_page_integer)) {
            return static_cast<std::int64_t>(value);
        }
    } else if (id.is_number_integer()) {
        const auto value = id.get<std::int64_t>();
        if (value >= 1 && value <= largest_page_integer) return value;
    }
    return std::nullopt;
}

}  // namespace

std::expected<BridgeRequest, BridgeFault> parse_bridge_message(std::string_view text) {
    auto parsed = core::parse_json(text);
    if (!parsed) return std::unexpected(BridgeFault{std::nullopt, "the message is not JSON: " + parsed.error().text()});
    if (!parsed->is_object()) return std::unexpected(BridgeFault{std::nullopt, "the message is not a JSON object"});
    const auto id_member = parsed->find("id");
    const auto id = id_member != parsed->end() ? read_id(*id_member) : std::nullopt;
    if (!id) return std::unexpected(BridgeFault{std::nullopt, "the message has no positive integer id"});
    const auto cmd = parsed->find("cmd");
    if (cmd == parsed->end() || !cmd->is_string()) {
        return std::unexpected(BridgeFault{id, "invalid message: cmd must be a string"});
    }
    const auto args = parsed->find("args");
    if (args == parsed->end() || !args->is_object()) {
        return std::unexpected(BridgeFault{id, "invalid message: args must be an object"});
    }
    return BridgeRequest{*id, cmd->get<std::string>(), std::move(*args)};
}

}  // namespace kestova::desktop::shell
