#pragma once
// A fresh garmin.db at schema version 1 in a temporary folder, opened read-write, and its rows
// as stored.

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "db/store.hpp"
#include "support/temp_dir.hpp"

namespace kestova::db {

class TempStore : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_read_write(dir / "garmin.db");
        ASSERT_TRUE(opened) << opened.error().message();
        db.emplace(std::move(*opened));
    }

    // Every row of `sql` with each value as stored; a failed prepare or step fails the test.
    std::vector<std::vector<SqlValue>> rows(std::string_view sql) {
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement) << sql;
        std::vector<std::vector<SqlValue>> result;
        while (statement) {
            auto stepped = statement->step();
            EXPECT_TRUE(stepped) << sql;
            if (!stepped.value_or(false)) break;
            auto& row = result.emplace_back();
            for (int i = 0; i < statement->row().column_count(); ++i)
                row.push_back(statement->row().value(i).value());
        }
        return result;
    }

    testing::TempDir dir;
    std::optional<Connection> db;
};

}  // namespace kestova::db
