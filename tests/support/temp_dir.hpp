/*
 * Both types tie clean-up to a scope: the constructor makes the change and the destructor undoes
 * it. Copying is disabled because two owners would undo the same change twice. The environment is
 * shared by the whole process, so guards for the same variable have to end in the reverse order of
 * their creation.
 */
#pragma once
// Test helpers: a temporary folder removed with everything in it, and an environment variable
// set (or unset) for one scope.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestova::testing {

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer that holds the
        // final name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "kestova-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        // Tests may leave folders without write permission behind.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // Deleting entries needs write permission on their folder. It is granted as the folder
            // is visited, before the next increment descends into it.
            if (it->is_directory(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    // `value` absent unsets the variable.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // Copied at once, because the pointer from getenv may not survive the change below. If the
        // variable was unset, old_ stays empty and the destructor unsets it again.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kestova::testing
