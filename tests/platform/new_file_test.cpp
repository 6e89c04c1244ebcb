/*
 * Tests the life of a NewFile made with a true or false flag, and the rename_over and sync_folder
 * calls used to put it in place. Leaving an inner block destroys the NewFile, and the checks that
 * follow look at the disk through the standard library.
 */
#include "platform/new_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/temp_dir.hpp"

namespace kestova::platform {
namespace {

// Gives an empty string both for an empty file and for one that cannot be opened, so expect
// non-empty text where the file must exist.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NewFile, IsRemovedUnlessKept) {
    testing::TempDir dir;
    {
        auto file = NewFile::create(dir / "dropped", false).value();
        ASSERT_TRUE(file.write("half"));
        ASSERT_TRUE(file.finish());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "dropped"));
    {
        // The true asks for a file its owner may execute, which the permission check at the end
        // confirms.
        auto file = NewFile::create(dir / "kept", true).value();
        ASSERT_TRUE(file.write(std::string("a\0b", 3)));
        ASSERT_TRUE(file.finish());
        file.keep();
    }
    EXPECT_EQ(contents(dir / "kept"), std::string("a\0b", 3));
    const auto perms = std::filesystem::status(dir / "kept").permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST(NewFile, NeverOpensWhatAlreadyExists) {
    testing::TempDir dir;
    { std::ofstream(dir / "there") << "old"; }
    // Left dangling on purpose: following the link would create the target, which the check after
    // the loop would find.
    std::filesystem::create_symlink(dir / "target", dir / "link");
    for (const char* name : {"there", "link"}) {
        const auto file = NewFile::create(dir / name, false);
        ASSERT_FALSE(file) << name;
        EXPECT_EQ(file.error(), std::errc::file_exists) << name;
    }
    // Neither the file nor the link's target was touched or removed.
    EXPECT_EQ(contents(dir / "there"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
}

TEST(NewFile, RenameOverReplacesInOneStep) {
    testing::TempDir dir;
    { std::ofstream(dir / "program") << "old"; }
    std::ifstream held(dir / "program");  // a running program keeps its file open like this
    auto file = NewFile::create(dir / "program.new", true).value();
    ASSERT_TRUE(file.write("new"));
    ASSERT_TRUE(file.finish());
    ASSERT_TRUE(rename_over(file.path(), dir / "program"));
    // Only after the rename has worked is the file given up; a failed assertion before this lets
    // the destructor clean up.
    file.keep();
    EXPECT_EQ(contents(dir / "program"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "program.new"));
    // `held` was opened on the old file and keeps reading it, which shows that the name moved to
    // another file and the old bytes were not overwritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), "old");
    EXPECT_TRUE(sync_folder(dir.path()));
    EXPECT_FALSE(rename_over(dir / "missing", dir / "program"));
}

}  // namespace
}  // namespace kestova::platform
