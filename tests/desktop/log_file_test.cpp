#include "desktop/log_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include "support/temp_dir.hpp"

namespace kestova::desktop {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'o');
}

// A logger on the sink that writes each message as it is, with no line end, so that records
// have exact sizes.
std::shared_ptr<spdlog::logger> raw_logger(std::shared_ptr<LogFileSink> sink) {
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::utc, ""));
    return std::make_shared<spdlog::logger>("test", std::move(sink));
}

struct Case {
    const char* name;
    std::optional<std::size_t> existing;  // bytes in the file before it is opened; none: no file
    std::vector<std::size_t> records;     // sizes written in turn
    // What the file holds at the end: bytes of the earlier file still in it, then the records
    // (by index) that went into the last file.
    std::size_t kept;
    std::vector<std::size_t> last_file;
    // The file that was there at the start was deleted (and a new one begun) on the way; then
    // it held `earlier_size` bytes at the end.
    bool earlier_file_deleted;
    std::size_t earlier_size = 0;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LogFileRule : public ::testing::TestWithParam<Case> {};

TEST_P(LogFileRule, DeletesAndStartsAnewAtTheLimit) {
    const Case& c = GetParam();
    kestova::testing::TempDir dir;
    const auto path = dir / "Kestova.log";
    const auto earlier = dir / "earlier-link";
    if (c.existing) {
        write_file(path, *c.existing);
        // A second name for the earlier file: a deleted file lives on under it, a truncated one
        // would not.
        fs::create_hard_link(path, earlier);
    }
    auto sink = LogFileSink::open(path);
    ASSERT_TRUE(sink.has_value()) << sink.error();
    auto logger = raw_logger(*sink);
    std::string expected(c.kept, 'o');
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        logger->info("{}", std::string(c.records[i], static_cast<char>('a' + i)));
    }
    for (const std::size_t i : c.last_file)
        expected += std::string(c.records[i], static_cast<char>('a' + i));
    EXPECT_EQ(read_file(path), expected);
    if (c.existing) {
        EXPECT_EQ(fs::equivalent(path, earlier), !c.earlier_file_deleted);
        if (c.earlier_file_deleted) {
            EXPECT_EQ(fs::file_size(earlier), c.earlier_size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LogFileRule,
    ::testing::Values(Case{"NoFileYet", std::nullopt, {30}, 0, {0}, false},
                      Case{"FullFileDeletedAtStart", 40'000, {10}, 0, {0}, true, 40'000},
                      Case{"OverFullFileDeletedAtStart", 52'000, {10}, 0, {0}, true, 52'000},
                      Case{"OneByteShortAppended", 39'999, {1}, 39'999, {0}, false},
                      Case{"RecordThatWouldPassTheLimitStartsANewFile", 39'990, {20}, 0, {0}, true, 39'990},
                      Case{"RecordThatReachesTheLimitExactlyIsAppended", 39'980, {20}, 39'980, {0}, false},
                      Case{"AfterReachingTheLimitTheNextRecordStartsANewFile", 39'980, {20, 5}, 0, {1}, true, 40'000},
                      Case{"EmptyFileTakesAnOversizedRecordWhole", 0, {40'001}, 0, {0}, false},
                      Case{"OversizedRecordIsFollowedByANewFile", 0, {40'001, 7}, 0, {1}, true, 40'001},
                      Case{"SmallRecordsFillTheFileThenStartAgain", 39'000, {400, 400, 400}, 0, {2}, true, 39'800}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LogFileSink, FolderThatDoesNotExistIsAnError) {
    kestova::testing::TempDir dir;
    auto sink = LogFileSink::open(dir / "missing" / "Kestova.log");
    ASSERT_FALSE(sink.has_value());
    EXPECT_NE(sink.error().find("No such file"), std::string::npos) << sink.error();
}

}  // namespace
}  // namespace kestova::desktop
