#include "commands/system_snapshot/system_snapshot.h"

#include <gtest/gtest.h>

#include "commands/system_snapshot/snapshot_document.h"
#include "commands/system_snapshot/tool_probes.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::system_snapshot {
namespace {

using namespace std::chrono_literals;
using process::InstalledTool;

TEST(SystemSnapshot, ParseRules) {
  struct Case {
    std::string output;
    std::string first_line;
  };
  const Case cases[] = {
      {"rustc 1.80.0", "rustc 1.80.0"},
      {"openjdk 21\nRuntime Environment", "openjdk 21"},
      {"windows line\r\nsecond", "windows line"},
      {"a\r\r\nb", "a\r"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_line_version(c.output), c.first_line);
    EXPECT_EQ(whole_output_version(c.output), c.output);
  }
}

TEST(SystemSnapshot, ProbeTableHoldsTheThirtyNineToolsInOrder) {
  const auto table = tool_probe_table();
  ASSERT_EQ(table.size(), 39u);
  EXPECT_EQ(table.front().display_name, "Rust");
  EXPECT_EQ(table[16].display_name, "Erlang");
  ASSERT_EQ(table[16].args.size(), 2u);
  EXPECT_EQ(table[16].args[1].size(), 64u);
  EXPECT_EQ(table[16].args[1], R"(io:format("~s~n", [erlang:system_info(system_version)]), halt().)");
  EXPECT_EQ(table[21].args, (std::vector<std::string>{"version", "--client", "--short"}));
  // The desktop-application build tool: a subcommand, then --version, kept whole.
  ASSERT_EQ(table[34].args.size(), 2u);
  EXPECT_EQ(table[34].args[1], "--version");
  EXPECT_EQ(table[34].parse, &whole_output_version);
  EXPECT_EQ(table.back().display_name, "Git");
  EXPECT_EQ(table.back().parse, &whole_output_version);
  for (const auto& row : table) EXPECT_GT(row.timeout.count(), 0) << row.display_name;
}

TEST(SystemSnapshot, MinuteStamp) {
  using std::chrono::system_clock;
  struct Case {
    std::int64_t seconds;
    std::string stamp;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00Z"},
      {-1, "1970-01-01T00:00Z"},                 // before 1970
      {-86400 * 400, "1970-01-01T00:00Z"},
      {1775133419, "2026-04-02T12:36Z"},         // seconds are dropped, not rounded
      {951782400, "2000-02-29T00:00Z"},
      {4102444799, "2099-12-31T23:59Z"},
      {4102444800, "2100-01-01T00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utc_minute_stamp(system_clock::time_point(std::chrono::seconds(c.seconds))), c.stamp);
  }
}

TEST(SystemSnapshot, DocumentLayout) {
  SnapshotFacts facts;
  facts.os = "macOS 14.2 (Darwin 23.2.0 arm64)";
  facts.shell = "/bin/zsh";
  facts.homebrew_prefix = "/opt/homebrew";
  facts.generated = "2026-04-02T12:36Z";
  facts.tools = {{"Node.js", "v20.1.0"}, {"Odd", "a|b||c\\d"}, {"Multi", "line 1\nline 2"}};
  facts.notable_path_entries = {"/opt/homebrew/bin", "/Users/ann/.cargo/bin"};
  EXPECT_EQ(snapshot_document(facts),
            "## System Environment Snapshot\n\n"
            "**OS:** macOS 14.2 (Darwin 23.2.0 arm64)\n"
            "**Shell:** /bin/zsh\n"
            "**Homebrew:** /opt/homebrew\n"
            "**Generated:** 2026-04-02T12:36Z\n\n"
            "### Installed Tools\n\n"
            "| Tool | Version |\n"
            "|------|--------|\n"
            "| Node.js | v20.1.0 |\n"
            "| Odd | a\\|b\\|\\|c\\d |\n"
            "| Multi | line 1\nline 2 |\n"
            "\n### Notable PATH Entries\n\n"
            "- `/opt/homebrew/bin`\n"
            "- `/Users/ann/.cargo/bin`\n");

  // No Homebrew line, no tools, no PATH section: the document ends with the table head.
  SnapshotFacts bare{"Unknown", "unknown", std::nullopt, "1970-01-01T00:00Z", {}, {}};
  EXPECT_EQ(snapshot_document(bare),
            "## System Environment Snapshot\n\n"
            "**OS:** Unknown\n"
            "**Shell:** unknown\n"
            "**Generated:** 1970-01-01T00:00Z\n\n"
            "### Installed Tools\n\n"
            "| Tool | Version |\n"
            "|------|--------|\n");
}

// The whole command against a PATH that holds only small stand-in programs.
class SnapshotOnFakeMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("PATH", bin_.str()).unset("SHELL");
  }
  std::string generate() {
    result_ = generate_system_snapshot();
    return result_.markdown;
  }

  testing::TempFolder bin_;
  testing::ScopedEnv env_;
  commands::system_snapshot::SystemSnapshotResult result_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(SnapshotOnFakeMachine, OnlyGitInstalled) {
  bin_.script("git", R"(test "$1" = --version && printf 'git version 2.39.2\nbuilt here\n')");
  const std::string doc = generate();
  EXPECT_EQ(result_.tool_count, 1u);
  EXPECT_TRUE(contains(doc, "|------|--------|\n| Git | git version 2.39.2\nbuilt here |\n")) << doc;
  EXPECT_TRUE(contains(doc, "**OS:** Unknown\n")) << doc;
  EXPECT_TRUE(contains(doc, "**Shell:** unknown\n")) << doc;
  EXPECT_FALSE(contains(doc, "Homebrew")) << doc;
  // The fake tools' own folder is the one notable PATH entry.
  EXPECT_TRUE(doc.ends_with("\n### Notable PATH Entries\n\n- `" + bin_.str() + "`\n")) << doc;
}

TEST_F(SnapshotOnFakeMachine, ToolsAreListedInTableOrderWithTheirRules) {
  bin_.script("git", "echo 'git version 2.1'");
  bin_.script("rustc", "/bin/sleep 0.3; printf 'rustc 1.80.0\\nextra\\n'");  // finishes last, listed first
  bin_.script("node", "echo 'a|b'");
  bin_.script("cargo", R"(if [ "$1" = --version ]; then echo 'cargo 1.80'; else echo 'no such command' >&2; exit 101; fi)");
  bin_.script("python3", "echo 'Python 3.11.2' >&2");  // standard error only: not listed
  bin_.script("make", "echo 'GNU Make 4.3'; exit 2");    // failing: not listed
  bin_.script("ninja", "printf '  \\n'");                // blank: not listed
  const std::string doc = generate();
  EXPECT_EQ(result_.tool_count, 4u);
  EXPECT_TRUE(contains(doc,
                       "| Rust | rustc 1.80.0 |\n"
                       "| Cargo | cargo 1.80 |\n"
                       "| Node.js | a\\|b |\n"
                       "| Git | git version 2.1 |\n"))
      << doc;
}

TEST_F(SnapshotOnFakeMachine, HostFacts) {
  bin_.script("uname", R"(test "$1" = -srm && echo 'Darwin 23.2.0 arm64')");
  bin_.script("sw_vers", R"(test "$1" = -productVersion && echo ' 14.2 ')");
  bin_.script("brew", R"(test "$1" = --prefix && echo /opt/homebrew)");
  env_.set("SHELL", "/bin/zsh");
  const std::string doc = generate();
  EXPECT_TRUE(contains(doc,
                       "## System Environment Snapshot\n\n"
                       "**OS:** macOS 14.2 (Darwin 23.2.0 arm64)\n"
                       "**Shell:** /bin/zsh\n"
                       "**Homebrew:** /opt/homebrew\n"
                       "**Generated:** "))
      << doc;
  EXPECT_EQ(result_.tool_count, 0u);
}

TEST_F(SnapshotOnFakeMachine, UnameWithoutSwVersAndInvalidShell) {
  bin_.script("uname", "echo 'Linux 6.1.0 x86_64'");
  env_.set("SHELL", "/bin/\xFF");
  const std::string doc = generate();
  EXPECT_TRUE(contains(doc, "**OS:** Linux 6.1.0 x86_64\n**Shell:** unknown\n**Generated:** ")) << doc;
}

TEST_F(SnapshotOnFakeMachine, AtMostTwentyNotablePathEntries) {
  std::string path = bin_.str() + ":/usr/bin/kestrune-none:/bin/kestrune-none:";  // system prefixes
  for (int i = 1; i < 25; ++i) path += ":/opt/tool" + std::to_string(i) + "/bin";
  env_.set("PATH", path);
  const std::string doc = generate();
  std::string expected = "\n### Notable PATH Entries\n\n- `" + bin_.str() + "`\n";
  for (int i = 1; i < 20; ++i) expected += "- `/opt/tool" + std::to_string(i) + "/bin`\n";
  EXPECT_TRUE(doc.ends_with(expected)) << doc;
}

}  // namespace
}  // namespace kestrune::commands::system_snapshot
