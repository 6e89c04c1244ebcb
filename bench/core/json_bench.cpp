// Parse time of untrusted JSON of unusual shapes: one object of many keys (a Connect answer, an
// MCP request's arguments) and 12 MiB MCP lines of one wide object or one long array of objects,
// beside an ordinary document of many small objects. The time should grow with the input's size,
// not with the square of a key or element count.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "core/json.hpp"
#include "mcp/jsonrpc.hpp"

using namespace kestova;

namespace {

// {"k0000000":0,"k0000001":1,...}: 13 to 20 bytes a key.
std::string wide_object(std::int64_t keys) {
    std::string text = "{";
    for (std::int64_t i = 0; i < keys; ++i) {
        fmt::format_to(std::back_inserter(text), "{}\"k{:07}\":{}", i == 0 ? "" : ",", i, i);
    }
    text += '}';
    return text;
}

// A tools/call line of `mib` MiB whose arguments are `open`, as many `element(i)` texts as fit
// (comma-separated) and `close`.
template <class Element>
std::string tools_call_line(std::int64_t mib, std::string_view open, Element element, std::string_view close) {
    const auto bytes = static_cast<std::size_t>(mib) * 1024 * 1024;
    std::string line =
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_activities","arguments":)";
    line += open;
    for (std::int64_t i = 0; line.size() + 32 < bytes; ++i) {
        if (i > 0) line += ',';
        line += element(i);
    }
    line += close;
    line += "}}";
    return line;
}

// Arguments of as many keys as fit.
std::string mcp_line(std::int64_t mib) {
    return tools_call_line(
        mib, "{", [](std::int64_t i) { return fmt::format("\"k{:07}\":{}", i, i); }, "}");
}

// Arguments holding one array of as many small objects as fit.
std::string mcp_line_of_objects(std::int64_t mib) {
    return tools_call_line(
        mib, R"({"x":[)", [](std::int64_t i) { return fmt::format(R"({{"a":{}}})", i % 10); }, "]}");
}

// An activity list's shape: many objects of a few dozen keys each.
std::string many_small_objects(std::int64_t objects) {
    std::string text = "[";
    for (std::int64_t i = 0; i < objects; ++i) {
        text += i == 0 ? "{" : ",{";
        for (int k = 0; k < 60; ++k) {
            fmt::format_to(std::back_inserter(text), "{}\"field{}\":{}.5", k == 0 ? "" : ",", k, i + k);
        }
        text += '}';
    }
    text += ']';
    return text;
}

bool parse(std::string_view text) {
    auto parsed = core::parse_json(text);
    benchmark::DoNotOptimize(parsed);
    return parsed.has_value();
}

bool parse_unique_keys(std::string_view text) {
    auto parsed = core::parse_json_unique_keys(text);
    benchmark::DoNotOptimize(parsed);
    return parsed.has_value();
}

bool read_request(std::string_view line) {
    auto message = mcp::read_message(line);
    benchmark::DoNotOptimize(message);
    return std::holds_alternative<mcp::Request>(message);
}

// Reads the text that `make` builds from the benchmark's argument with `read` in each iteration.
template <class Make, class Read>
void read_time(benchmark::State& state, Make make, Read read) {
    const std::string text = make(state.range(0));
    for (auto _ : state) {
        if (!read(text)) state.SkipWithError("not read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK_CAPTURE(read_time, wide_object, wide_object, parse)
    ->Arg(10'000)
    ->Arg(80'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_time, wide_object_unique_keys, wide_object, parse_unique_keys)
    ->Arg(10'000)
    ->Arg(80'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_time, mcp_line_MiB, mcp_line, read_request)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_time, mcp_line_of_objects_MiB, mcp_line_of_objects, read_request)
    ->Arg(1)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_time, many_small_objects, many_small_objects, parse)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
