#include "core/json.hpp"

namespace kestova::core {

std::string to_compact_json(const Json& value) {
    // nlohmann already writes reals in their shortest round-trip form with ".0" where needed,
    // and non-finite reals as null; `replace` keeps dump() from throwing on invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        return fail(AppError::invalid_input(error.what()));
    }
}

}  // namespace kestova::core
