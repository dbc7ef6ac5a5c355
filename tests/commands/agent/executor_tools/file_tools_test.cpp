// read_file, write_file, list_directory and search_code in a temporary project, the project the
// toolkits' only allowed root.
#include "commands/agent/executor_tools/file_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;

struct Project {
  testing::TempFolder folder;
  fs::path root = fs::canonical(folder.path()) / "project";
  tools::ExecutorContext context;
  Project() {
    fs::create_directories(root);
    context.sandbox_path = root.string();
  }
  fs::path write(const std::string& name, const std::string& text) const {
    const auto file = root / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::string path(const std::string& name) const { return (root / name).string(); }
};

constexpr std::string_view kNote = "\n [indent: spaces size=4 endings=lf]";

TEST(ExecutorFileTools, ReadFileRangesAndNumbers) {
  Project project;
  std::string lines;
  for (int i = 1; i <= 102; ++i) lines += "line " + std::to_string(i) + "\n";
  project.write("long.txt", lines);
  project.write("two.txt", "a\r\nb");
  project.write("empty.txt", "");
  const std::string two = "── " + project.path("two.txt");
  const std::string empty = "── " + project.path("empty.txt");
  const std::string long_file = "── " + project.path("long.txt");
  const std::string long_size = std::to_string(lines.size());
  struct Case {
    nlohmann::json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {{{"path", "two.txt"}}, two + " (4 bytes)\n [indent: spaces size=4 endings=crlf] ──\na\nb"},
      {{{"path", " \"two.txt\" "}, {"offset", 0}},
       two + " (4 bytes)\n [indent: spaces size=4 endings=crlf] ──\na\nb"},
      {{{"path", "two.txt"}, {"offset", 1}}, two + " (4 bytes)\n [indent: spaces size=4 endings=crlf] ──\na\nb"},
      {{{"path", "two.txt"}, {"limit", 1}},
       two + " (lines 1-1 of 2, 4 bytes total)\n [indent: spaces size=4 endings=crlf] ──\na"},
      {{{"path", "two.txt"}, {"offset", 9}},
       two + " (lines 3-2 of 2, 4 bytes total)\n [indent: spaces size=4 endings=crlf] ──\n"},
      {{{"path", "two.txt"}, {"limit", "5"}}, two + " (4 bytes)\n [indent: spaces size=4 endings=crlf] ──\na\nb"},
      {{{"path", "empty.txt"}}, empty + " (0 bytes)" + std::string(kNote) + " ──\n"},
      {{{"path", "long.txt"}, {"offset", 98}, {"limit", 5}, {"line_numbers", true}},
       long_file + " (lines 98-102 of 102, " + long_size + " bytes total)" + std::string(kNote) +
           " ──\n 98 | line 98\n 99 | line 99\n100 | line 100\n101 | line 101\n102 | line 102"},
      {{{"path", "long.txt"}, {"offset", 101}, {"limit", std::uint64_t(-1)}},
       long_file + " (lines 101-102 of 102, " + long_size + " bytes total)" + std::string(kNote) +
           " ──\nline 101\nline 102"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_file_tool(c.arguments, project.context), c.answer) << c.arguments;
}

TEST(ExecutorFileTools, WriteFileCreatesParentsAndReplaces) {
  Project project;
  EXPECT_EQ(write_file_tool({{"path", "a/b/c.txt"}, {"content", "hello"}}, project.context),
            "Wrote 5 bytes to " + project.path("a/b/c.txt"));
  EXPECT_EQ(write_file_tool({{"path", "a/b/c.txt"}, {"content", "x"}}, project.context),
            "Wrote 1 bytes to " + project.path("a/b/c.txt"));
  std::ifstream in(project.root / "a/b/c.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST(ExecutorFileTools, ListDirectoryShowsSizesAndLeavesOutBuildFolders) {
  Project project;
  project.write("small.txt", std::string(1023, 'a'));
  project.write("kib.txt", std::string(1024, 'a'));
  project.write("mib.bin", std::string(1048576, 'a'));
  project.write("node_modules/x.js", "x");
  project.write("app.min.js", "x");
  fs::create_directories(project.root / "src");
  const auto answer = list_directory_tool(nlohmann::json::object(), project.context);
  EXPECT_TRUE(answer.starts_with(project.root.string() + "  (4 entries)\n")) << answer;
  EXPECT_NE(answer.find("\n  f  small.txt  1023B"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\n  f  kib.txt  1.0KB"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\n  f  mib.bin  1.0MB"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\n  d  src/"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("node_modules"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("app.min.js"), std::string::npos) << answer;
  EXPECT_TRUE(list_directory_tool({{"path", "small.txt"}}, project.context).starts_with("Error listing directory: "));
  EXPECT_TRUE(list_directory_tool({{"path", "missing"}}, project.context).starts_with("Error listing directory: "));
}

TEST(ExecutorFileTools, ListingSizes) {
  EXPECT_EQ(listing_size(0), "0B");
  EXPECT_EQ(listing_size(1023), "1023B");
  EXPECT_EQ(listing_size(1024), "1.0KB");
  EXPECT_EQ(listing_size(1048575), "1024.0KB");
  EXPECT_EQ(listing_size(1048576), "1.0MB");
}

TEST(ExecutorFileTools, SearchCodeReportsMatchesWithContext) {
  Project project;
  project.write("src/a.cpp", "one\ntwo\nneedle here\nthree\nfour\n");
  project.write("src/b.py", "Needle\n");
  const auto answer = search_code_tool({{"pattern", "needle"}, {"context_lines", 1}}, project.context);
  EXPECT_EQ(answer,
            "1 matches in 1 files (searched 2)\n  src/a.cpp:2- two\n  src/a.cpp:3:  needle here\n  src/a.cpp:4- three");
  const auto folded = search_code_tool({{"pattern", "needle"}, {"case_insensitive", true}, {"context_lines", 0},
                                        {"extensions", {"py", 3}}},
                                       project.context);
  EXPECT_EQ(folded, "1 matches in 1 files (searched 1)\n  src/b.py:1:  Needle");
  const auto globbed =
      search_code_tool({{"pattern", "(?i)needle"}, {"file_glob", "*.py"}, {"context_lines", 0}}, project.context);
  EXPECT_EQ(globbed, "1 matches in 1 files (searched 1)\n  src/b.py:1:  Needle");
  EXPECT_TRUE(search_code_tool({{"pattern", "("}}, project.context).starts_with("Error searching code: "));
}

TEST(ExecutorFileTools, SearchCodeCapsContextAndResults) {
  Project project;
  std::string many;
  for (int i = 0; i < 150; ++i) many += "hit\n";
  project.write("many.txt", many);
  const auto answer = search_code_tool({{"pattern", "hit"}, {"context_lines", 50}}, project.context);
  EXPECT_NE(answer.find("\n(results truncated)\n"), std::string::npos);
  // Ten context lines at most: match 20 shows lines 10 to 19 before it.
  EXPECT_NE(answer.find("  many.txt:10- hit\n  many.txt:11- hit"), std::string::npos);
  EXPECT_EQ(answer.find("  many.txt:0- "), std::string::npos);
}

// Paths out of the project: absolute, traversal, a symlink out, a protected file.
TEST(ExecutorFileTools, NothingOutsideTheProject) {
  Project project;
  const auto outside = project.folder.path() / "outside.txt";
  std::ofstream(outside) << "secret";
  fs::create_directory_symlink(project.folder.path(), project.root / "link");
  project.write(".env", "KEY=1");
  // A NUL ends the path the system opens: "notes.md\0../x" would be checked as "x" and opened as
  // notes.md.
  const std::vector<std::string> hostile = {outside.string(),       "../outside.txt", "link/outside.txt", ".env",
                                            "sub/../../outside.txt", std::string("notes.md\0../x", 14)};
  for (const auto& path : hostile) {
    EXPECT_TRUE(
        read_file_tool({{"path", path}}, project.context).starts_with("Error reading file: Permission denied: "))
        << path;
    EXPECT_TRUE(write_file_tool({{"path", path}, {"content", "x"}}, project.context)
                    .starts_with("Error writing file: Permission denied: "))
        << path;
  }
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
  EXPECT_FALSE(fs::exists(project.root / "notes.md"));
  const std::string nul_folder("sub\0/..", 8);
  EXPECT_TRUE(list_directory_tool({{"path", nul_folder}}, project.context).starts_with("Error listing directory: "));
  EXPECT_TRUE(search_code_tool({{"pattern", "KEY"}, {"path", nul_folder}}, project.context)
                  .starts_with("Error searching code: Permission denied: Path "));
  EXPECT_TRUE(list_directory_tool({{"path", ".."}}, project.context).starts_with("Error listing directory: "));
  EXPECT_TRUE(search_code_tool({{"pattern", "secret"}, {"path", ".."}}, project.context)
                  .starts_with("Error searching code: Permission denied: Path "));
  EXPECT_TRUE(search_code_tool({{"pattern", "secret"}, {"path", "link"}}, project.context)
                  .starts_with("Error searching code: Permission denied: Path "));
}

// A file of several names whose other names may lie outside the project or be protected: read_file
// refuses it and search_code leaves it out, saying so; a second name inside the project reads.
TEST(ExecutorFileTools, AFileOfSeveralNamesIsNoReadOfTheProject) {
  Project project;
  const auto outside = project.folder.path() / "outside.txt";
  std::ofstream(outside) << "needle secret\n";
  fs::create_hard_link(outside, project.root / "h.txt");
  project.write(".env", "needle KEY\n");
  fs::create_hard_link(project.root / ".env", project.root / "e.txt");
  project.write("a.txt", "needle inside\n");
  fs::create_hard_link(project.root / "a.txt", project.root / "b.txt");
  const std::string refused =
      "': it is a hard link, and the same file may have a name outside the project or a protected one";
  for (const char* name : {"h.txt", "e.txt"})
    EXPECT_EQ(read_file_tool({{"path", name}}, project.context),
              "Error reading file: Cannot read '" + project.path(name) + refused)
        << name;
  EXPECT_NE(read_file_tool({{"path", "b.txt"}}, project.context).find("needle inside"), std::string::npos);
  const auto found = search_code_tool({{"pattern", "needle"}, {"context_lines", 0}}, project.context);
  EXPECT_EQ(found.find("secret"), std::string::npos) << found;
  EXPECT_EQ(found.find("KEY"), std::string::npos) << found;
  EXPECT_NE(found.find("b.txt:1:  needle inside"), std::string::npos) << found;
  EXPECT_NE(found.find("Left out, as hard links whose file may have a name outside the project or a protected one: "),
            std::string::npos)
      << found;
  EXPECT_NE(found.find("'h.txt'"), std::string::npos) << found;
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
