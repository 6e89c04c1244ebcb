/*
 * Lists the days still marked provisional, reading each row down to its `day` text and letting SQL
 * do the ordering.
 */
#include "db/tables/sync_days.hpp"

#include "db/table.hpp"

namespace kestova::db {
namespace {

Result<std::string> read_day(const Row& row) { return row.text("day"); }

}  // namespace

Result<std::vector<std::string>> query_provisional_days(Connection& connection) {
    return collect_rows(connection, "SELECT day FROM sync_days WHERE status = 'provisional' ORDER BY day", {},
                        &read_day);
}

}  // namespace kestova::db
