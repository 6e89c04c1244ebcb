#include "platform/files.hpp"
#include "platform/own_process.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kestova::platform {
namespace {

namespace fs = std::filesystem;

// The type of the file system that holds `path`, by the longest mount point above it in the
// kernel's mount table.
std::string mounted_type(const fs::path& path) {
    const std::string text = fs::canonical(path).string();
    std::ifstream mounts("/proc/mounts");
    std::string line;
    std::size_t longest = 0;
    std::string type;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point, kind;
        fields >> device >> point >> kind;
        const bool above = text == point || point == "/" || text.starts_with(point + "/");
        if (above && point.size() >= longest) {
            longest = point.size();
            type = kind;
        }
    }
    return type;
}

TEST(Files, NewFilesArePrivateAndNeverTakeAnExistingName) {
    kestova::testing::TempDir dir;
    const fs::path path = dir / "new";
    {
        auto file = create_new_file(path);
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(file->write_all("content"));
        EXPECT_FALSE(file->set_permissions(fs::perms::owner_read | fs::perms::group_read));
        EXPECT_FALSE(file->sync());
        EXPECT_FALSE(file->close());
    }
    EXPECT_EQ(read_file(path), "content");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);

    EXPECT_EQ(create_new_file(path).error(), std::errc::file_exists);
    fs::create_symlink(dir / "target", dir / "link");
    EXPECT_EQ(create_new_file(dir / "link").error(), std::errc::file_exists);
    EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(Files, ReadTellsMissingFromOtherFailures) {
    kestova::testing::TempDir dir;
    EXPECT_EQ(read_file(dir / "missing").error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_file(dir.path()).error(), std::errc::is_a_directory);
    EXPECT_FALSE(sync_folder(dir.path()));
    EXPECT_EQ(sync_folder(dir / "missing"), std::errc::no_such_file_or_directory);
}

TEST(Files, InMemoryFileSystemsAreTold) {
    kestova::testing::TempDir dir;
    const std::string here = mounted_type(dir.path());
    EXPECT_EQ(in_memory_file_system(dir.path()), here == "tmpfs" || here == "ramfs") << here;
    if (!fs::is_directory("/dev/shm") || mounted_type("/dev/shm") != "tmpfs") GTEST_SKIP() << "no tmpfs at /dev/shm";
    EXPECT_TRUE(in_memory_file_system("/dev/shm"));
}

TEST(OwnProcess, ExecutableIsTheCanonicalPathOfThisTest) {
    const auto exe = own_executable_path();
    ASSERT_TRUE(exe) << exe.error().message();
    EXPECT_EQ(*exe, fs::canonical(*exe));
    EXPECT_EQ(exe->filename(), "platform_tests");
    EXPECT_GT(own_process_id(), 0);
}

}  // namespace
}  // namespace kestova::platform
