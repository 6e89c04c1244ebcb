/*
 * Holds three folder lookups to one set of rules: an absolute value in the XDG variable wins, else
 * the fallback is joined to an absolute HOME, else there is no folder. The tests at the end pass
 * their variable, fallback and function to check(), which runs the shared table through them by
 * changing the process's environment.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kestova::platform {
namespace {

using kestova::testing::ScopedEnv;

// For the two inputs nullopt means an unset variable, unlike an empty one; for `expected` it means
// that no folder is found.
struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> expected;
};

void check(const char* variable, const char* fallback, std::optional<std::filesystem::path> (*lookup)()) {
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg"},
        {std::nullopt, "/home/u", std::string("/home/u/") + fallback},
        {"", "/home/u", std::string("/home/u/") + fallback},
        {"relative/xdg", "/home/u", std::string("/home/u/") + fallback},  // relative values are ignored
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "relative-home", std::nullopt},
        {"/data/xdg", std::nullopt, "/data/xdg"},
    };
    for (const auto& [xdg, home, expected] : cases) {
        ScopedEnv xdg_env(variable, xdg);
        ScopedEnv home_env("HOME", home);
        const auto found = lookup();
        // Compared as text, so a doubled slash counts as a difference, which comparing paths would
        // overlook.
        EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, expected)
            << variable << "=" << xdg.value_or("<unset>") << " HOME=" << home.value_or("<unset>");
    }
}

TEST(KnownFolders, LocalDataFollowsXdgDataHome) { check("XDG_DATA_HOME", ".local/share", local_data_dir); }

TEST(KnownFolders, RoamingDataFollowsXdgConfigHome) { check("XDG_CONFIG_HOME", ".config", roaming_data_dir); }

TEST(KnownFolders, CacheFollowsXdgCacheHome) { check("XDG_CACHE_HOME", ".cache", cache_dir); }

}  // namespace
}  // namespace kestova::platform
