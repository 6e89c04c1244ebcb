#pragma once
// Reading one message the page posts to the bridge: the JSON text {"id":N,"cmd":NAME,"args":{...}}
// with N a positive integer (at most 2^53 - 1, so the page can hold it exactly), NAME a text and
// args an object. A message without a readable id cannot be answered and is dropped; one with a
// readable id but another fault is answered with a rejection.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kestova::desktop::shell {

struct BridgeRequest {
    std::int64_t id = 0;
    std::string cmd;
    core::Json args;  // an object
};

struct BridgeFault {
    std::optional<std::int64_t> id;  // present: answer with `reason` as the rejection
    std::string reason;
};

std::expected<BridgeRequest, BridgeFault> parse_bridge_message(std::string_view text);

}  // namespace kestova::desktop::shell
