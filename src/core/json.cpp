#include "core/json.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace kestova::core {

std::string to_compact_json(const Json& value) {
    // nlohmann already writes reals in their shortest round-trip form with ".0" where needed,
    // and non-finite reals as null; `replace` keeps dump() from throwing on invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Deeper documents are refused: nlohmann's tree overflows the stack on a few hundred thousand
// levels (a 2 MB answer), and nothing the program reads comes near this.
constexpr int max_depth = 128;

Result<Json> parse_checked(std::string_view text, bool unique_top_level_keys) {
    std::vector<std::string> keys;
    bool duplicate = false;
    bool too_deep = false;
    const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth > max_depth) {
            too_deep = true;
            return false;  // not kept, so the tree never grows that deep
        }
        if (unique_top_level_keys && event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            duplicate = duplicate || std::find(keys.begin(), keys.end(), key) != keys.end();
            keys.push_back(key);
        }
        return true;
    };
    try {
        Json value = Json::parse(text, check);
        if (too_deep) {
            return fail(AppError::invalid_input(fmt::format("nesting is deeper than {} levels", max_depth)));
        }
        if (duplicate) {
            return fail(AppError::invalid_input("a key occurs twice"));
        }
        return value;
    } catch (const Json::exception& error) {
        return fail(AppError::invalid_input(error.what()));
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text) { return parse_checked(text, false); }

Result<Json> parse_json_unique_keys(std::string_view text) { return parse_checked(text, true); }

}  // namespace kestova::core
