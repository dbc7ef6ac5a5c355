#include <gtest/gtest.h>

#include "knowledge/tool_summaries.h"

namespace kestrune::knowledge {
namespace {

TEST(SessionLogTruncate, TrimsAndCutsOnCharacterBoundaries) {
  EXPECT_EQ(session_log_truncate("  hello \n", 300), "hello");
  EXPECT_EQ(session_log_truncate(std::string(300, 'a'), 300), std::string(300, 'a'));
  EXPECT_EQ(session_log_truncate(std::string(301, 'a'), 300), std::string(300, 'a') + "... [truncated]");
  EXPECT_EQ(session_log_truncate("\xE2\x80\x83wide space\xE3\x80\x80", 300), "wide space");
  // "é" is two bytes; a cut at byte 3 falls inside the second one and moves back.
  EXPECT_EQ(session_log_truncate("a\xC3\xA9\xC3\xA9", 4), "a\xC3\xA9... [truncated]");
  EXPECT_EQ(session_log_truncate("", 10), "");
}

TEST(ToolSummary, ArgumentRulesPerTool) {
  struct Case {
    const char* tool;
    std::string args;
    std::string summary;
  };
  const Case cases[] = {
      {"read_file", R"({"path":"src/a.rs"})", "path: src/a.rs"},
      {"read_full_file", R"({})", "path: ?"},
      {"read_file", R"({"path":7})", "path: ?"},
      {"read_file", "not json {", "not json {"},
      {"write_file", R"({"path":"a","content":")" + std::string(200, 'c') + "\"}",
       "path: a, content: \"" + std::string(80, 'c') + "... [truncated]\""},
      {"write_file", R"({})", "path: ?, content: \"\""},
      {"search_code", R"({"pattern":"fn main"})", "pattern: \"fn main\", path: ."},
      {"execute_code", R"j({"language":"python","code":"print(1)"})j", "lang: python, code: \"print(1)\""},
      {"execute_code", R"([])", "lang: ?, code: \"\""},
      {"execute_command", R"({"command":"ls","args":["-l",3,"/tmp"]})", "ls -l /tmp"},
      {"execute_command", R"({"command":"ls"})", "ls "},
      {"execute_command", R"({"args":"x"})", "? "},
      {"list_directory", R"({})", "path: ., recursive: false"},
      {"list_directory", R"({"path":"src","recursive":true})", "path: src, recursive: true"},
      {"list_directory", R"({"recursive":"yes"})", "path: ., recursive: false"},
      {"generate_image", R"({"prompt":"a cat"})", "prompt: \"a cat\""},
      {"generate_video", R"({})", "prompt: \"\""},
      {"web_search", R"({"q":"x"})", R"({"q":"x"})"},
      {"Read_File", R"({"path":"a"})", R"({"path":"a"})"},
      {"write_file", "{\"path\":\"a\\\"b\\nc\"}", "path: a\"b\nc, content: \"\""},
      {"other", "  " + std::string(400, 'z'), std::string(300, 'z') + "... [truncated]"},
  };
  for (const auto& c : cases) EXPECT_EQ(session_log_tool_summary(c.tool, c.args), c.summary) << c.tool << " " << c.args;
}

TEST(ToolSummary, ResultRulesPerTool) {
  const std::string header = "\u2500\u2500 src/a.rs (1234 bytes)\nfn main() {}";
  struct Case {
    const char* tool;
    std::string result;
    std::string summary;
  };
  const Case cases[] = {
      {"read_file", header, "OK: read src/a.rs (1234 bytes)"},
      {"read_full_file", "src/a.rs (1234 bytes)\n...", "OK: read file (1234 bytes)"},
      {"read_file", "no parenthesis here", "OK: 19 bytes"},
      {"read_file", "bytes) first (then", "OK: 18 bytes"},
      {"read_file", "\u2500\u2500 name-without-paren(12 bytes)", "OK: read name-without-paren(12 bytes) (12 bytes)"},
      {"read_file", "Error: no such file", "Error: no such file"},
      {"write_file", std::string(130, 'w'), std::string(120, 'w') + "... [truncated]"},
      {"search_code", "first line\r\nsecond", "first line"},
      {"list_directory", "", ""},
      {"execute_command", "a\nb\nc", "a\nb\nc"},
      {"execute_command", "a\nb\nc\n", "a\nb\nc"},
      {"execute_code", "a\nb\nc\nd", "a\nb\nc... [4 lines total]"},
      {"execute_code", "a\r\nb\r\nc\r\nd\r\ne\n", "a\nb\nc... [5 lines total]"},
      {"generate_image", std::string(160, 'i'), std::string(150, 'i') + "... [truncated]"},
      {"anything", "  done  ", "done"},
      {"execute_code", "Error\n1\n2\n3\n4", "Error\n1\n2\n3\n4"},
  };
  for (const auto& c : cases) EXPECT_EQ(session_log_tool_result(c.tool, c.result), c.summary) << c.tool << " " << c.result;
}

}  // namespace
}  // namespace kestrune::knowledge
