#include "core/json.hpp"

#include <algorithm>
#include <vector>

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

Result<Json> parse_json_unique_keys(std::string_view text) {
    std::vector<std::string> keys;
    bool duplicate = false;
    const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                duplicate = true;
            }
            keys.push_back(key);
        }
        return true;
    };
    try {
        Json value = Json::parse(text, check);
        if (duplicate) {
            return fail(AppError::invalid_input("a key occurs twice"));
        }
        return value;
    } catch (const Json::exception& error) {
        return fail(AppError::invalid_input(error.what()));
    }
}

}  // namespace kestova::core
