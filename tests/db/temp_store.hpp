#pragma once
// A fresh garmin.db at schema version 1 in a temporary folder, opened read-write.

#include <optional>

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

    testing::TempDir dir;
    std::optional<Connection> db;
};

}  // namespace kestova::db
