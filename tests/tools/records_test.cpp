// BrowserOutput and GetToolDocsParams decoding, and the file result encoding.
#include <gtest/gtest.h>

#include "tools/tool_records.h"

namespace kestrune::commands::agent::support {
namespace {

TEST(BrowserOutputRecord, DecodesObjectsAndArrays) {
  struct Case {
    std::string_view text;
    std::string expected;  // the error, or "ok"
  };
  const Case cases[] = {
      {R"({"success":false,"error":"boom"})", "ok"},
      {R"({"success":true,"url":null,"extra":[1,{"a":2}]})", "ok"},
      {R"({"error":"boom"})", "missing field `success`"},
      {R"({"success":true,"success":false})", "duplicate field `success`"},
      {R"({"success":true,"title":"a","title":"b"})", "duplicate field `title`"},
      {R"([true,null,"u","t",null,null,null])", "ok"},
      {R"([true,null,"u","t"])", "invalid length 4, expected struct BrowserOutput with 7 elements"},
      {R"([])", "invalid length 0, expected struct BrowserOutput with 7 elements"},
      {R"([1,null,null,null,null,null,null])", "invalid type"},
  };
  for (const auto& c : cases) {
    auto decoded = records::from_text<BrowserOutput>(c.text);
    if (c.expected == "ok") {
      EXPECT_TRUE(decoded) << c.text << " " << decoded.error();
    } else {
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_TRUE(decoded.error().starts_with(c.expected)) << c.text << " " << decoded.error();
    }
  }
  auto failed = records::from_text<BrowserOutput>(R"({"success":false,"error":"boom"})");
  EXPECT_EQ(failed->error, "boom");
  EXPECT_FALSE(failed->url || failed->title || failed->content || failed->screenshot_path || failed->result);
  auto array = records::from_text<BrowserOutput>(R"([true,null,"u","t",null,null,null])");
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->success);
  EXPECT_EQ(array->url, "u");
  EXPECT_EQ(array->title, "t");
}

TEST(GetToolDocsParamsRecord, DecodesItsOneField) {
  EXPECT_EQ(records::from_json<GetToolDocsParams>(nlohmann::json::object())->category, std::nullopt);
  EXPECT_EQ(records::from_json<GetToolDocsParams>({{"category", nullptr}})->category, std::nullopt);
  EXPECT_EQ(records::from_json<GetToolDocsParams>({{"category", "agent_tools"}})->category, "agent_tools");
  EXPECT_FALSE(records::from_json<GetToolDocsParams>({{"category", 5}}));
  EXPECT_EQ(records::from_json<GetToolDocsParams>(nlohmann::json::parse("[null]"))->category, std::nullopt);
  auto empty = records::from_json<GetToolDocsParams>(nlohmann::json::array());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "invalid length 0, expected struct GetToolDocsParams with 1 element");
}

TEST(FileResultEncoding, WritesEachKindInItsOrder) {
  const std::pair<FileOperationResult, std::string_view> cases[] = {
      {FileReadResult{"a.txt", "hi", 2, false},
       R"({"result_type":"read","path":"a.txt","content":"hi","size":2,"binary":false})"},
      {FileWriteResult{"a", 5}, R"({"result_type":"write","path":"a","bytes_written":5})"},
      {FileCopyResult{"a", "b", 3}, R"({"result_type":"copy","source":"a","destination":"b","files_copied":3})"},
      {FileMoveResult{"a", "b"}, R"({"result_type":"move","source":"a","destination":"b"})"},
      {FileDeleteResult{"d", 4}, R"({"result_type":"delete","path":"d","items_deleted":4})"},
      {FileListResult{"d", {}, 0}, R"({"result_type":"list","path":"d","entries":[],"total_count":0})"},
      {FileListResult{"d", {{"d/x", "x", false, true, 0}, {"d/y", "y", true, false, 7}}, 2},
       R"({"result_type":"list","path":"d","entries":[{"path":"d/x","name":"x","is_file":false,"is_dir":true,"size":0},)"
       R"({"path":"d/y","name":"y","is_file":true,"is_dir":false,"size":7}],"total_count":2})"},
      {FileStatResult{"s", true, true, false, false, 9, true, std::nullopt, std::nullopt},
       R"({"result_type":"stat","path":"s","exists":true,"is_file":true,"is_dir":false,"is_symlink":false,"size":9,"readonly":true})"},
      {FileStatResult{"s", true, true, false, false, 9, false, std::nullopt, 12},
       R"({"result_type":"stat","path":"s","exists":true,"is_file":true,"is_dir":false,"is_symlink":false,"size":9,"readonly":false,"created":12})"},
      {FileMkdirResult{"m", true}, R"({"result_type":"mkdir","path":"m","created":true})"},
      {FileExistsResult{"e", false, false, false},
       R"({"result_type":"exists","path":"e","exists":false,"is_file":false,"is_dir":false})"},
      {FileWriteResult{"q\"\x01é", 0}, R"({"result_type":"write","path":"q\"\u0001é","bytes_written":0})"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(file_result_json(result), text);
  EXPECT_EQ(file_list_entry_json({"p", "n", true, false, 1}),
            R"({"path":"p","name":"n","is_file":true,"is_dir":false,"size":1})");
  // The entry record's own declaration writes the same bytes.
  EXPECT_EQ(records::to_text(FileListEntry{"p", "n", true, false, 1}),
            file_list_entry_json({"p", "n", true, false, 1}));
}

}  // namespace
}  // namespace kestrune::commands::agent::support
