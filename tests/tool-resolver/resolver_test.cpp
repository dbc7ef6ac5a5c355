#include "tool_resolver/resolver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tool_resolver/executable_lookup.h"

namespace tool_resolver {
namespace {

namespace fs = std::filesystem;

// A folder of its own with executable stand-ins; PATH and the variables each case sets are put
// back when it ends.
class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("resolver-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
  }
  void TearDown() override {
    fs::remove_all(folder_);
    if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
    for (const auto& name : set_variables_) ::unsetenv(name.c_str());
  }
  fs::path tool(const std::string& relative, bool executable = true) {
    const auto path = folder_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
  void set(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    set_variables_.push_back(name);
  }

  fs::path folder_;
  std::optional<std::string> saved_path_;
  std::vector<std::string> set_variables_;
};

TEST_F(ResolverTest, EnvironmentVariableOfTheCanonicalNameWins) {
  const auto python = tool("custom/python");
  set("TOOL_PYTHON_PATH", python.string());
  set("TOOL_PYTHON3_PATH", "/nowhere");
  auto resolved = resolve_toolchain(ToolResolver::with_defaults(), "python3");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, python.string());
  EXPECT_EQ(resolved->name, "python3");
  EXPECT_EQ(resolved->source, ResolveSource::EnvironmentVariable);
}

TEST_F(ResolverTest, MissingOrNotExecutableVariablesFallThroughAndFoldersWithExecuteBitsCount) {
  set("TOOL_SH_PATH", (folder_ / "missing").string());
  auto resolved = resolve_toolchain(ToolResolver::with_defaults(), "sh");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->source, ResolveSource::SystemPath);
  set("TOOL_SH_PATH", tool("plain", false).string());
  EXPECT_EQ(resolve_toolchain(ToolResolver::with_defaults(), "sh")->source, ResolveSource::SystemPath);
  set("TOOL_SH_PATH", folder_.string());
  EXPECT_EQ(resolve_toolchain(ToolResolver::with_defaults(), "sh")->source, ResolveSource::EnvironmentVariable);
}

TEST_F(ResolverTest, SearchPathCanonicalThenRequestedNameThenLegacyCandidates) {
  const auto node = tool("bin/node");
  ::setenv("PATH", (folder_ / "bin").c_str(), 1);
  auto alias = resolve_toolchain(ToolResolver::with_defaults(), "node");
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->path, node.string());
  EXPECT_EQ(alias->source, ResolveSource::SystemPath);

  tool("bin/nodejs");
  EXPECT_EQ(resolve_toolchain(ToolResolver::with_defaults(), "node")->path, (folder_ / "bin/nodejs").string());

  ::setenv("PATH", "", 1);
  auto resolver = ToolResolver::with_defaults();
  resolver.add_legacy_paths("node", {(folder_ / "nope").string(), node.string()});
  auto legacy = resolve_toolchain(resolver, "node");
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->path, node.string());
  EXPECT_EQ(legacy->source, ResolveSource::LegacyPath);
}

// A version manager's shim first on the search path gives way to a system copy, and is kept
// when there is none.
TEST_F(ResolverTest, AVersionManagerShimGivesWayToTheSystemCopy) {
  const auto shim = tool(".pyenv/shims/python");
  const auto system = tool("usr/bin/python3");
  ::setenv("PATH", shim.parent_path().c_str(), 1);
  ToolResolver resolver;
  resolver.add_alias("python3", "python");
  resolver.add_legacy_paths("python", {(folder_ / "nope").string(), system.string()});
  auto preferred = resolve_toolchain(resolver, "python3");
  ASSERT_TRUE(preferred);
  EXPECT_EQ(preferred->path, system.string());
  EXPECT_EQ(preferred->source, ResolveSource::LegacyPath);

  auto only_shim = resolve_toolchain(ToolResolver(), "python");
  ASSERT_TRUE(only_shim);
  EXPECT_EQ(only_shim->path, shim.string());
  EXPECT_EQ(only_shim->source, ResolveSource::SystemPath);
}

TEST_F(ResolverTest, TildeEntriesAndUnsetPath) {
  set("HOME", folder_.string());
  tool("bin/kestrune-tool");
  ::setenv("PATH", "/nonexistent:~/bin", 1);
  EXPECT_EQ(find_executable("kestrune-tool"), (folder_ / "bin/kestrune-tool").string());
  ::unsetenv("PATH");
  EXPECT_FALSE(find_executable("kestrune-tool"));
  EXPECT_EQ(find_executable((folder_ / "bin/kestrune-tool").string()), (folder_ / "bin/kestrune-tool").string());
}

TEST_F(ResolverTest, NotFoundCarriesNameAndStem) {
  auto missing = resolve_toolchain(ToolResolver::with_defaults(), "kestrune-nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().tool, "kestrune-nothing");
  EXPECT_EQ(missing.error().env_stem, "KESTRUNE_NOTHING");
  EXPECT_EQ(env_stem("g++"), "G++");
}

TEST_F(ResolverTest, DefaultsHoldTheAliasesAndTheUsersCargo) {
  set("HOME", "/home/someone");
  auto resolver = ToolResolver::with_defaults();
  EXPECT_EQ(resolver.aliases().at("node"), "nodejs");
  EXPECT_EQ(resolver.aliases().at("python3"), "python");
  EXPECT_EQ(resolver.aliases().at("pip3"), "pip");
  EXPECT_EQ(resolver.legacy_paths().at("cargo"),
            (std::vector<std::string>{"/usr/local/bin/cargo", "/home/someone/.cargo/bin/cargo"}));
}

}  // namespace
}  // namespace tool_resolver
