/*
 * Checks that the process list and file identities agree: this process must be found by its id,
 * with the identity of its own executable. Identities must follow symbolic links but differ
 * between separate files.
 */
#include "platform/process_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.hpp"

namespace kestova::platform {
namespace {

TEST(ProcessList, SeesThisProcessRunningItsExecutable) {
    const auto own = current_executable();
    ASSERT_TRUE(own) << own.error().message();
    EXPECT_TRUE(own->is_absolute());
    const auto identity = file_identity(*own);
    ASSERT_TRUE(identity);
    const auto processes = list_processes();
    ASSERT_TRUE(processes);
    const auto self = std::find_if(processes->begin(), processes->end(),
                                   [](const ProcessEntry& entry) { return entry.pid == current_process_id(); });
    // Must stop the test when nothing is found, since the next line dereferences the iterator.
    ASSERT_NE(self, processes->end());
    EXPECT_EQ(self->executable, *identity);
}

TEST(ProcessList, FileIdentityFollowsLinksAndTellsCopiesApart) {
    testing::TempDir dir;
    { std::ofstream(dir / "file") << "x"; }
    std::filesystem::copy_file(dir / "file", dir / "copy");
    std::filesystem::create_symlink(dir / "file", dir / "link");
    EXPECT_EQ(file_identity(dir / "link").value(), file_identity(dir / "file").value());
    // Both files hold the same "x", so an identity derived from the contents would wrongly make
    // them equal.
    EXPECT_NE(file_identity(dir / "copy").value(), file_identity(dir / "file").value());
    EXPECT_EQ(file_identity(dir / "missing").error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace kestova::platform
