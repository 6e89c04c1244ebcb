/*
 * Exercises creating, keeping and replacing files, reading and syncing them, telling in-memory
 * file systems apart and finding the running executable. The file tests work in a temporary
 * directory, and inner braces end a NewFile's life so that the checks after them see what its
 * destructor left. A NewFile that is meant to stay goes through create, write, finish and keep in
 * that order. mounted_type works out the file system from the mount table, as a second source to
 * hold in_memory_file_system against.
 */
#include "platform/files.hpp"
#include "platform/process.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kestova::platform {
namespace {

namespace fs = std::filesystem;

// The type of the file system that holds `path`, by the longest mount point above it in the
// kernel's mount table.
std::string mounted_type(const fs::path& path) {
    // Links are resolved first because the mount points below are compared as plain text.
    // canonical throws when the path does not exist.
    const std::string text = fs::canonical(path).string();
    std::ifstream mounts("/proc/mounts");
    std::string line;
    std::size_t longest = 0;
    std::string type;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point, kind;
        fields >> device >> point >> kind;
        // The added slash stops a mount at /data from claiming /database. The root needs its own
        // test, since "/" plus "/" would match no canonical path.
        const bool above = text == point || point == "/" || text.starts_with(point + "/");
        // On equal length the later entry wins, as a later mount on the same point hides the
        // earlier one. For /dev/shm/x with mounts at /, /dev and /dev/shm the lengths go 1, 4, 8
        // and the last one gives the type.
        if (above && point.size() >= longest) {
            longest = point.size();
            type = kind;
        }
    }
    return type;
}

TEST(NewFile, IsPrivateAndTakesItsModeOnlyWhenAsked) {
    kestova::testing::TempDir dir;
    const fs::path path = dir / "new";
    {
        auto file = NewFile::create(path);
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(file->write("content"));
        EXPECT_TRUE(file->set_permissions(fs::perms::owner_read | fs::perms::group_read));
        EXPECT_TRUE(file->finish());
        file->keep();
    }
    EXPECT_EQ(read_file(path), "content");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
}

TEST(NewFile, IsRemovedUnlessKept) {
    kestova::testing::TempDir dir;
    {
        auto file = NewFile::create(dir / "dropped").value();
        ASSERT_TRUE(file.write("half"));
        // A finished file is still a temporary one: without keep() the end of this block removes
        // it.
        ASSERT_TRUE(file.finish());
    }
    EXPECT_FALSE(fs::exists(dir / "dropped"));
    {
        auto file = NewFile::create(dir / "kept", fs::perms::owner_all).value();
        // The length 3 carries the zero byte and the "b" after it; a string made from the literal
        // alone would end at "a".
        ASSERT_TRUE(file.write(std::string("a\0b", 3)));
        ASSERT_TRUE(file.finish());
        file.keep();
    }
    EXPECT_EQ(read_file(dir / "kept"), std::string("a\0b", 3));
    EXPECT_NE(fs::status(dir / "kept").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(NewFile, NeverOpensWhatAlreadyExists) {
    kestova::testing::TempDir dir;
    { std::ofstream(dir / "there") << "old"; }
    // The target does not exist, so an open that followed the link would create it instead of
    // failing.
    fs::create_symlink(dir / "target", dir / "link");
    for (const char* name : {"there", "link"}) {
        const auto file = NewFile::create(dir / name);
        ASSERT_FALSE(file) << name;
        EXPECT_EQ(file.error(), std::errc::file_exists) << name;
    }
    // Neither the file nor the link's target was touched or removed.
    EXPECT_EQ(read_file(dir / "there"), "old");
    EXPECT_FALSE(fs::exists(dir / "target"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

TEST(NewFile, RenameOverReplacesInOneStep) {
    kestova::testing::TempDir dir;
    { std::ofstream(dir / "program") << "old"; }
    std::ifstream held(dir / "program");  // a running program keeps its file open like this
    auto file = NewFile::create(dir / "program.new", fs::perms::owner_all).value();
    ASSERT_TRUE(file.write("new"));
    ASSERT_TRUE(file.finish());
    ASSERT_TRUE(rename_over(file.path(), dir / "program"));
    // Comes after the rename so that a failed assertion above still leaves the destructor to
    // remove the new file.
    file.keep();
    EXPECT_EQ(read_file(dir / "program"), "new");
    EXPECT_FALSE(fs::exists(dir / "program.new"));
    // The stream opened before the rename still reads the old file, which lives on without a name
    // while it is open. Overwriting the program in place would show "new" here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), "old");
    EXPECT_FALSE(rename_over(dir / "missing", dir / "program"));
}

TEST(Files, ReadTellsMissingFromOtherFailures) {
    kestova::testing::TempDir dir;
    EXPECT_EQ(read_file(dir / "missing").error(), std::errc::no_such_file_or_directory);
    // Linux lets a directory be opened for reading and fails only the read itself, so this error
    // differs from a failed open.
    EXPECT_EQ(read_file(dir.path()).error(), std::errc::is_a_directory);
    EXPECT_TRUE(sync_folder(dir.path()));
    EXPECT_EQ(sync_folder(dir / "missing").error(), std::errc::no_such_file_or_directory);
}

TEST(Files, InMemoryFileSystemsAreTold) {
    kestova::testing::TempDir dir;
    const std::string here = mounted_type(dir.path());
    EXPECT_EQ(in_memory_file_system(dir.path()), here == "tmpfs" || here == "ramfs") << here;
    // The directory check must come first, because mounted_type throws for a path that is missing.
    if (!fs::is_directory("/dev/shm") || mounted_type("/dev/shm") != "tmpfs") GTEST_SKIP() << "no tmpfs at /dev/shm";
    EXPECT_TRUE(in_memory_file_system("/dev/shm"));
}

TEST(Process, ExecutableIsTheCanonicalPathOfThisTest) {
    const auto exe = current_executable();
    ASSERT_TRUE(exe) << exe.error().message();
    EXPECT_EQ(*exe, fs::canonical(*exe));
    EXPECT_EQ(exe->filename(), "platform_tests");
    EXPECT_GT(current_process_id(), 0);
}

}  // namespace
}  // namespace kestova::platform
