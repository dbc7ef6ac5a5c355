// scan_toolkit_dir: which subfolders are tools, their summaries and cuts, order and errors.
#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "commands/toolkit/toolkit_dir.h"
#include "support/temp_folder.h"

namespace kestrune::commands::toolkit {
namespace {

using nlohmann::json;

// The kit folder mixes tools with things that must not be listed. In byte order "Zed" precedes
// "alpha", as capitals sort before small letters, and "alpha" precedes the longer "alphabet".
TEST(ToolkitDir, ListsToolFoldersInByteOrderWithSummaries) {
  kestrune::testing::TempFolder folder;
  // One byte over the limit of 120, so the summary becomes 117 bytes and three dots, 120 in all.
  const std::string long_line(121, 'x');
  folder.write("kit/beta/INSTRUCTIONS.md", "# Beta\n\n   Does beta things.   \r\nmore\n");
  // With nothing but headings, one of them indented, the summary is empty, yet the folder still
  // counts as having instructions.
  folder.write("kit/Zed/INSTRUCTIONS.md", "# only a heading\n\n  # another\n");
  folder.write("kit/alpha/readme.txt", "x");
  folder.write("kit/alphabet/INSTRUCTIONS.md", long_line);
  folder.write("kit/.hidden/INSTRUCTIONS.md", "hidden");
  folder.write("kit/top.md", "a file");
  // A folder bearing the instructions' name is not an instructions file, so dirinst is listed
  // without any.
  std::filesystem::create_directories(folder.path() / "kit/dirinst/INSTRUCTIONS.md");
  std::filesystem::create_directory_symlink(folder.path() / "kit/beta", folder.path() / "kit/linked");
  std::filesystem::create_directory_symlink(folder.path() / "kit", folder.path() / "kit-link");

  auto app = testing::make_account_shell();
  // A link is followed when it is the scanned path itself, but the link inside kit is left out of
  // the list.
  for (const auto& root : {folder.path() / "kit", folder.path() / "kit-link"}) {
    auto reply = app.invoke("scan_toolkit_dir", {{"path", root.string()}});
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(json::parse(reply.json), json::parse(R"([
      {"name":"Zed","summary":"","hasInstructions":true},
      {"name":"alpha","summary":"","hasInstructions":false},
      {"name":"alphabet","summary":")" + std::string(117, 'x') + R"(...","hasInstructions":true},
      {"name":"beta","summary":"Does beta things.","hasInstructions":true},
      {"name":"dirinst","summary":"","hasInstructions":false}])"));
  }
}

TEST(ToolkitDir, SummaryCutsAtACharacterBoundary) {
  kestrune::testing::TempFolder folder;
  const std::string exact(120, 'y');
  EXPECT_EQ(read_instructions_summary(folder.write("a.md", exact)), exact);
  // 116 ASCII bytes then a two-byte character across byte 117.
  const std::string split = std::string(116, 'a') + "\u00e9" + std::string(10, 'b');
  // The character fills bytes 116 and 117 counted from zero, so a cut after 117 bytes would split
  // it; the cut moves back to 116.
  EXPECT_EQ(read_instructions_summary(folder.write("b.md", split)), std::string(116, 'a') + "...");
  // Text that is not UTF-8, an empty file and a missing one all give no summary, not an error.
  EXPECT_EQ(read_instructions_summary(folder.write("c.md", "\xff\n")), std::nullopt);
  EXPECT_EQ(read_instructions_summary(folder.write("d.md", "")), std::nullopt);
  EXPECT_EQ(read_instructions_summary(folder.path() / "missing.md"), std::nullopt);
}

TEST(ToolkitDir, NotADirectory) {
  kestrune::testing::TempFolder folder;
  auto app = testing::make_account_shell();
  const auto file = folder.write("f.txt", "x").string();
  for (const auto& path : {file, folder.str() + "/missing"}) {
    auto reply = app.invoke("scan_toolkit_dir", {{"path", path}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(json::parse(reply.json), "Not a directory: " + path);
  }
  EXPECT_FALSE(app.invoke("scan_toolkit_dir", {{"path", nullptr}}).ok);
}

}  // namespace
}  // namespace kestrune::commands::toolkit
