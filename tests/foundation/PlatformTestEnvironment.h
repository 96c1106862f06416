/*
 * SetUp saves three environment variables before it changes them, and TearDown restores or unsets
 * each one, so the process-wide change lasts only for one test. Between the two, Root holds the
 * test's folder, and DataFolder and StoreFile derive from it the paths a test expects. Those two
 * only build paths: at the start nothing exists below "config" and "data".
 */
#pragma once
// A private home for one test: XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point into a fresh
// temporary folder, removed afterwards, so tests never touch the user's own settings or each other's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class PlatformTestEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessalune-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      // The text is copied because setenv may invalidate the pointer, and an unset variable is
      // kept apart from an empty one.
      const char* old = std::getenv(name);
      Saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    std::filesystem::create_directories(Root / "config");
    std::filesystem::create_directories(Root / "data");
    std::filesystem::create_directories(Root / "run");
    setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Root / "run").c_str(), 1);
  }

  void TearDown() override {
    for (const auto& [name, value] : Saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ignored;
    // Gives the owner access again in case a test took it away. Errors are ignored, so cleaning up
    // cannot fail a test.
    std::filesystem::permissions(Root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Root, ignored);
  }

  std::filesystem::path Root;
  std::filesystem::path DataFolder() const { return Root / "data" / "Ostrevane" / "Tessalune"; }
  std::filesystem::path StoreFile() const { return Root / "config" / "Ostrevane" / "HKEY_CURRENT_USER.json"; }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};
