#pragma once
// A table's shape, written down once: an ordered list of fields, each with its name (the
// result-column name, the upsert column and the JSON key), how a SELECT list names it, and its
// kind, which follows from the record member that holds it. The SELECT column list, the upsert,
// the row reader and the JSON row writer all run over that one list, in its order:
//
//   column(name, &Record::member)          a stored column. std::string and std::int64_t are never
//                                          NULL; std::optional of std::string, std::int64_t or double
//                                          reads NULL as absent (an integer reads as a real)
//   column(name, select, &Record::member)  the same, named otherwise in a SELECT list ("\"end\"",
//                                          "r.day AS day"); rows are still read by `name`
//   seconds(name, &Record::member, &Record::text)  not stored: hms_to_seconds of an earlier
//                                          duration text, computed when the row is read
//   seconds(name, &Record::array, &Record::text...)  the same for several texts, as one array
//   raw_json(&Record::member)              stored last, never read back nor written as JSON
//
// Each table's owner (db/tables/<table>) keeps its list in its source file and offers its
// operations by name, so that nothing outside src/db spells one of its columns.
//
// Every write runs on the caller's connection inside whatever transaction the caller holds; none
// begins or ends one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

// Optional values become NULL.
template <class T>
SqlValue sql_value(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

// INSERT INTO table (...) VALUES (...) ON CONFLICT(first column) DO UPDATE SET every other
// column. `columns` are unquoted names in schema order, key first; one value per column.
Result<void> upsert_row(Connection& connection, std::string_view table, std::span<const std::string_view> columns,
                        std::span<const SqlValue> values);

template <class Record, class T>
struct ColumnField {
    std::string_view name;
    std::string_view select;
    T Record::*member;
};

template <class Record>
struct SecondsField {
    std::string_view name;
    std::optional<std::int64_t> Record::*member;
    std::optional<std::string> Record::*text;
};

template <class Record, std::size_t N>
struct SecondsArrayField {
    std::string_view name;
    std::array<std::optional<std::int64_t>, N> Record::*member;
    std::array<std::optional<std::string> Record::*, N> texts;
};

template <class Record>
struct RawJsonField {
    std::string_view name;
    std::string Record::*member;
};

template <class Record, class T>
constexpr ColumnField<Record, T> column(std::string_view name, T Record::*member) {
    return {name, name, member};
}
template <class Record, class T>
constexpr ColumnField<Record, T> column(std::string_view name, std::string_view select, T Record::*member) {
    return {name, select, member};
}
template <class Record>
constexpr SecondsField<Record> seconds(std::string_view name, std::optional<std::int64_t> Record::*member,
                                       std::optional<std::string> Record::*text) {
    return {name, member, text};
}
template <class Record, std::size_t N, class... Texts>
requires(sizeof...(Texts) == N) constexpr SecondsArrayField<Record, N> seconds(
    std::string_view name, std::array<std::optional<std::int64_t>, N> Record::*member, Texts... texts) {
    return {name, member, {texts...}};
}
template <class Record>
constexpr RawJsonField<Record> raw_json(std::string Record::*member) {
    return {"raw_json", member};
}

namespace table_detail {

template <class Field>
inline constexpr bool is_column = false;
template <class Record, class T>
inline constexpr bool is_column<ColumnField<Record, T>> = true;

template <class Field>
inline constexpr bool is_raw_json = false;
template <class Record>
inline constexpr bool is_raw_json<RawJsonField<Record>> = true;

template <class Field>
inline constexpr bool is_seconds_array = false;
template <class Record, std::size_t N>
inline constexpr bool is_seconds_array<SecondsArrayField<Record, N>> = true;

template <class Field>
inline constexpr bool is_stored = is_column<Field> || is_raw_json<Field>;

template <class Fields>
struct StoredCount;
template <class... Field>
struct StoredCount<std::tuple<Field...>> {
    static constexpr std::size_t value = (std::size_t{0} + ... + (is_stored<Field> ? 1 : 0));
};

template <class Fields, class Visit>
constexpr void for_each(const Fields& fields, Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, fields);
}

template <const auto& Fields>
constexpr std::size_t select_list_size() {
    std::size_t size = 0;
    for_each(Fields, [&](const auto& field) {
        if constexpr (is_column<std::remove_cvref_t<decltype(field)>>) size += (size > 0 ? 2 : 0) + field.select.size();
    });
    return size;
}

template <const auto& Fields>
inline constexpr auto select_list_text = [] {
    std::array<char, select_list_size<Fields>()> text{};
    std::size_t at = 0;
    for_each(Fields, [&](const auto& field) {
        if constexpr (is_column<std::remove_cvref_t<decltype(field)>>) {
            if (at > 0) {
                text[at++] = ',';
                text[at++] = ' ';
            }
            for (const char c : field.select)
                text[at++] = c;
        }
    });
    return text;
}();

template <const auto& Fields>
inline constexpr std::size_t stored_count = StoredCount<std::remove_cvref_t<decltype(Fields)>>::value;

template <const auto& Fields>
inline constexpr auto stored_columns = [] {
    std::array<std::string_view, stored_count<Fields>> names{};
    std::size_t at = 0;
    for_each(Fields, [&](const auto& field) {
        if constexpr (is_stored<std::remove_cvref_t<decltype(field)>>) names[at++] = field.name;
    });
    return names;
}();

inline SqlValue stored_value(const std::string& value) { return value; }
inline SqlValue stored_value(std::int64_t value) { return value; }
template <class T>
SqlValue stored_value(const std::optional<T>& value) {
    return sql_value(value);
}

inline Result<std::string> read_value(const Row& row, std::string_view name, const std::string*) {
    return row.text(name);
}
Result<std::int64_t> read_value(const Row& row, std::string_view name, const std::int64_t*);
inline Result<std::optional<std::string>> read_value(const Row& row, std::string_view name,
                                                     const std::optional<std::string>*) {
    return row.optional_text(name);
}
inline Result<std::optional<std::int64_t>> read_value(const Row& row, std::string_view name,
                                                      const std::optional<std::int64_t>*) {
    return row.optional_integer(name);
}
inline Result<std::optional<double>> read_value(const Row& row, std::string_view name, const std::optional<double>*) {
    return row.optional_real(name);
}

inline std::optional<std::int64_t> seconds_of(const std::optional<std::string>& text) {
    return text ? hms_to_seconds(*text) : std::nullopt;
}

// Reads one field into `record`; false, with `error` set, when the row does not give it.
template <class Record, class Field>
bool read_field(const Row& row, const Field& field, Record& record, std::optional<AppError>& error) {
    if constexpr (is_column<Field>) {
        auto value = read_value(row, field.name, &(record.*field.member));
        if (!value) {
            error = std::move(value.error());
            return false;
        }
        record.*field.member = std::move(*value);
    } else if constexpr (is_raw_json<Field>) {
        // Kept for the writes only.
    } else if constexpr (is_seconds_array<Field>) {
        for (std::size_t i = 0; i < field.texts.size(); ++i)
            (record.*field.member)[i] = seconds_of(record.*field.texts[i]);
    } else {
        record.*field.member = seconds_of(record.*field.text);
    }
    return true;
}

template <class Record, class Field>
void write_field(core::JsonWriter& out, const Field& field, const Record& record) {
    if constexpr (is_raw_json<Field>) {
        // Never shown.
    } else if constexpr (is_seconds_array<Field>) {
        out.key(field.name);
        out.begin_array();
        for (const auto& value : record.*field.member)
            out.value(value);
        out.end_array();
    } else {
        out.member(field.name, record.*field.member);
    }
}

}  // namespace table_detail

// The SELECT column list: every stored column but raw_json, in order, joined by ", ".
template <const auto& Fields>
constexpr std::string_view select_list() {
    return {table_detail::select_list_text<Fields>.data(), table_detail::select_list_text<Fields>.size()};
}

// The stored values of `record` in field order, raw_json last.
template <const auto& Fields, class Record>
std::array<SqlValue, table_detail::stored_count<Fields>> stored_values(const Record& record) {
    std::array<SqlValue, table_detail::stored_count<Fields>> values;
    std::size_t at = 0;
    table_detail::for_each(Fields, [&](const auto& field) {
        if constexpr (table_detail::is_stored<std::remove_cvref_t<decltype(field)>>)
            values[at++] = table_detail::stored_value(record.*field.member);
    });
    return values;
}

// Whether the first parenthesised list of `sql` names exactly the stored columns, in order: for a
// statement whose text is fixed, checked against the field list when it is compiled.
template <const auto& Fields>
constexpr bool names_stored_columns(std::string_view sql) {
    const auto open = sql.find('(');
    const auto close = sql.find(')', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    std::string_view list = sql.substr(open + 1, close - open - 1);
    const auto is_blank = [](char c) { return c == ' ' || c == '\n'; };
    for (const std::string_view column : table_detail::stored_columns<Fields>) {
        while (!list.empty() && is_blank(list.front()))
            list.remove_prefix(1);
        if (!list.starts_with(column)) return false;
        list.remove_prefix(column.size());
        if (!list.empty() && list.front() != ',' && !is_blank(list.front())) return false;
        while (!list.empty() && is_blank(list.front()))
            list.remove_prefix(1);
        if (!list.empty() && list.front() == ',') list.remove_prefix(1);
    }
    return list.empty();
}

// Inserts `record` into `table`, or replaces every column but the first of the row it matches
// (upsert_row: the first field is the key).
template <const auto& Fields, class Record>
Result<void> upsert(Connection& connection, std::string_view table, const Record& record) {
    const auto values = stored_values<Fields>(record);
    return upsert_row(connection, table, table_detail::stored_columns<Fields>, values);
}

// The record of one result row, each column by its result-column name, then its seconds.
template <class Record, class Fields>
Result<Record> read_fields(const Fields& fields, const Row& row) {
    Record record;
    std::optional<AppError> error;
    std::apply([&](const auto&... field) { (table_detail::read_field(row, field, record, error) && ...); }, fields);
    if (error) return core::fail(std::move(*error));
    return record;
}

// The JSON object of `record`: every field but raw_json, in order, null for an absent value.
// `replace(key, out)` may write a key and its value itself and answer true, in place of the
// field's own; the key keeps its place.
template <class Record, class Fields, class Replace>
void write_fields(core::JsonWriter& out, const Fields& fields, const Record& record, Replace&& replace) {
    out.begin_object();
    table_detail::for_each(fields, [&](const auto& field) {
        if (!replace(field.name, out)) table_detail::write_field(out, field, record);
    });
    out.end_object();
}
template <class Record, class Fields>
void write_fields(core::JsonWriter& out, const Fields& fields, const Record& record) {
    out.begin_object();
    table_detail::for_each(fields, [&](const auto& field) { table_detail::write_field(out, field, record); });
    out.end_object();
}

// The compact JSON array of `rows`, in their order, each written by its table's write_row.
template <class Record>
std::string rows_to_json(const std::vector<Record>& rows) {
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

// The most rows a day-range query can return when that is known (0 when it is not), for
// reserving the list: records are large, and growing it row by row costs as much as a short read.
std::size_t expected_rows(const DayRange& range);

// Prepares `sql`, binds `parameters` and reads every row with `read`. One unreadable row fails
// the whole query.
template <class Record>
Result<std::vector<Record>> collect_rows(Connection& connection, std::string_view sql,
                                         std::span<const SqlValue> parameters, Result<Record> (*read)(const Row&),
                                         std::size_t expected = 0) {
    auto statement = connection.prepare(sql);
    if (!statement) return core::fail(std::move(statement.error()));
    if (auto bound = statement->bind_all(parameters); !bound) return core::fail(std::move(bound.error()));
    std::vector<Record> records;
    records.reserve(expected);
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return core::fail(std::move(has_row.error()));
        if (!*has_row) return records;
        auto record = read(statement->row());
        if (!record) return core::fail(std::move(record.error()));
        records.push_back(std::move(*record));
    }
}

// The query shape of the per-day tables, newest day first:
// "SELECT <columns> FROM <table> WHERE <range on day> ORDER BY day DESC".
template <class Record>
Result<std::vector<Record>> query_day_range(Connection& connection, std::string_view table, std::string_view columns,
                                            const DayRange& range, Result<Record> (*read)(const Row&)) {
    const auto where = day_range_where(range, "day");
    const auto sql = fmt::format("SELECT {} FROM {} WHERE {} ORDER BY day DESC", columns, table, where.condition);
    return collect_rows(connection, sql, where.parameters, read, expected_rows(range));
}

}  // namespace kestova::db
