#pragma once
// The JSON objects of the shared row records, written straight to text: every key of the record
// in its fixed order (each duration text followed by its *_seconds companion), null for an
// absent value, reals always with a point or an exponent, a non-finite real as null. The MCP
// tools and the desktop's read commands write their rows through these, so a row has one shape.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "db/queries.hpp"

namespace kestova::db {

void write_row(core::JsonWriter& out, const DailySummaryRow& row);
void write_row(core::JsonWriter& out, const SleepRow& row);
void write_row(core::JsonWriter& out, const HeartRow& row);
// 40 keys: the activity columns with elapsed_seconds and moving_seconds after their texts, and
// hrz_seconds (five values, zone 1 first) last.
void write_row(core::JsonWriter& out, const ActivityRow& row);

// The compact JSON array of `rows`, in their order.
template <class Row>
std::string rows_to_json(const std::vector<Row>& rows) {
    core::JsonWriter out;
    out.begin_array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        write_row(out, rows[i]);
        // Rows of one table are of much the same length: room for all of them after the first.
        if (i == 0) out.reserve(out.size() * rows.size() * 5 / 4 + 2);
    }
    out.end_array();
    return out.take();
}

}  // namespace kestova::db
