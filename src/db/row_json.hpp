#pragma once
// The JSON objects of the shared row records, written straight to text: every key of the record
// in its fixed order (each duration text followed by its *_seconds companion), null for an
// absent value, reals always with a point or an exponent, a non-finite real as null. The MCP
// tools and the desktop's read commands write their rows through these, so a row has one shape.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "db/queries.hpp"
#include "db/table.hpp"

namespace kestova::db {

void write_row(core::JsonWriter& out, const DailySummaryRow& row);
void write_row(core::JsonWriter& out, const SleepRow& row);
void write_row(core::JsonWriter& out, const HeartRow& row);
}  // namespace kestova::db
