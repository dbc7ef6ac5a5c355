// join_lines, the window read_file shows, and save_batch_results, the project's batch file.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "commands/agent/utilities/batch_results_file.h"
#include "tools/join_lines.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::utilities {
namespace {

TEST(JoinLines, Windows) {
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "l" + std::to_string(i) + "\n";
  struct Case {
    std::string text;
    std::uint64_t start;
    std::optional<std::uint64_t> count;
    bool numbers;
    std::string expected;
  };
  const Case cases[] = {
      {"a\nb\nc\n", 2, std::nullopt, true, "2 | b\n3 | c"},
      {twelve, 9, 3, true, " 9 | l9\n10 | l10\n11 | l11"},
      {"a\nb\n", 5, std::nullopt, true, ""},
      {"a\r\nb", 1, std::nullopt, false, "a\nb"},
      {"a\nb\nc", 0, std::nullopt, false, ""},
      {"a\nb\nc", 2, std::numeric_limits<std::uint64_t>::max(), false, "b\nc"},
      {"a\n\nc\n", 1, 2, false, "a\n"},
      {"", 1, std::nullopt, true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(join_lines(c.text, c.start, c.count, c.numbers), c.expected) << c.text << " from " << c.start;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SaveBatchResults, AppendsOneLinePerRowAndKeepsEarlierLines) {
  kestrune::testing::TempFolder project;
  const batch::BatchResult rows[] = {
      {"r1", nlohmann::json{{"content", "hi"}}, std::nullopt, "succeeded"},
      {"r2", std::nullopt, "rate limited", "failed"},
  };
  const auto first = save_batch_results(project.str(), "batch_1", rows);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (project.path() / ".kestrune/batches/batch_1_results.jsonl").string());
  const auto second = save_batch_results(project.str(), "batch_1", std::span(rows, 1));
  ASSERT_TRUE(second);
  EXPECT_EQ(file_text(*first),
            "{\"batchRequestId\":\"r1\",\"response\":{\"content\":\"hi\"},\"error\":null,\"status\":\"succeeded\"}\n"
            "{\"batchRequestId\":\"r2\",\"response\":null,\"error\":\"rate limited\",\"status\":\"failed\"}\n"
            "{\"batchRequestId\":\"r1\",\"response\":{\"content\":\"hi\"},\"error\":null,\"status\":\"succeeded\"}\n");
}

TEST(SaveBatchResults, HostileIdsAndUnwritableFolders) {
  kestrune::testing::TempFolder project;
  const batch::BatchResult rows[] = {{"r1", std::nullopt, std::nullopt, "succeeded"}};
  for (const std::string& id : {std::string("../../escape"), std::string("a/b"), std::string("x\0y", 3),
                                std::string("/etc/passwd")}) {
    const auto saved = save_batch_results(project.str(), id, rows);
    ASSERT_FALSE(saved) << id;
    EXPECT_TRUE(saved.error().starts_with("Failed to open results file: Path '")) << saved.error();
    EXPECT_TRUE(saved.error().ends_with("' is outside allowed directories")) << saved.error();
  }
  EXPECT_FALSE(std::filesystem::exists(project.path().parent_path() / "escape_results.jsonl"));
  // A file where the folder should be: the open fails with the system's text.
  std::ofstream(project.path() / ".kestrune") << "not a folder";
  const auto blocked = save_batch_results(project.str(), "b", rows);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Failed to open results file: Not a directory");
}

}  // namespace
}  // namespace kestrune::commands::agent::utilities
