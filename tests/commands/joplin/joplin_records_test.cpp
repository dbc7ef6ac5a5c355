// The Joplin records read strictly from the service's bodies and written to the page, and the
// query-string encoding of a search text.
#include <gtest/gtest.h>

#include "commands/joplin/joplin_records.h"

namespace kestrune::commands::joplin {
namespace {

TEST(JoplinRecords, ReadingRules) {
  struct Case {
    std::string body;
    std::string written;  // empty when the reading fails
  };
  const Case notes[] = {
      {R"({"id":"n","title":"t"})", R"({"id":"n","title":"t","body":"","parent_id":"","updated_time":null})"},
      {R"({"id":"n","title":"t","updated_time":null,"x":{"y":[1,{}]},"z":null})",
       R"({"id":"n","title":"t","body":"","parent_id":"","updated_time":null})"},
      {R"({"id":"n","title":"t","updated_time":-5} )" "\n\t",
       R"({"id":"n","title":"t","body":"","parent_id":"","updated_time":-5})"},
      {R"(["n","t","b","p",7])", R"({"id":"n","title":"t","body":"b","parent_id":"p","updated_time":7})"},
      {R"(["n","t","b","p"])", ""},
      {R"(["n","t","b","p",1,2])", ""},
      {R"({"id":"n","title":"t","body":null})", ""},
      {R"({"id":"n","id":"m","title":"t"})", ""},
      {R"({"ID":"n","title":"t"})", ""},
      {R"({"id":"n","title":"t"} x)", ""},
      {R"({"id":"n","title":"t","updated_time":1.5})", ""},
      {R"({"id":"n","title":"t","updated_time":"1"})", ""},
      {R"({"id":"n","title":"t","updated_time":9223372036854775808})", ""},
  };
  for (const auto& c : notes) {
    auto note = records::from_text<JoplinNote>(c.body);
    if (c.written.empty()) {
      EXPECT_FALSE(note) << c.body;
    } else {
      ASSERT_TRUE(note) << c.body << ": " << note.error();
      EXPECT_EQ(records::to_text(*note), c.written) << c.body;
    }
  }
  auto notebook = records::from_text<JoplinNotebook>(R"(["f","Work"])");
  ASSERT_TRUE(notebook) << notebook.error();
  EXPECT_EQ(records::to_text(*notebook), R"({"id":"f","title":"Work","parent_id":null})");
  EXPECT_FALSE(records::from_text<JoplinNotebook>(R"(["f"])"));

  auto search = records::from_text<Resp>(R"({"items":[],"has_more":true})");
  ASSERT_TRUE(search);
  EXPECT_TRUE(search->items.empty());
  EXPECT_FALSE(records::from_text<Resp>(R"({"has_more":false})"));
  EXPECT_FALSE(records::from_text<Resp>(R"({"items":{}})"));
  EXPECT_FALSE(records::from_text<Page>(R"({"items":[{"id":"f","title":"Work"}]})"));
  EXPECT_TRUE(records::from_text<Page>(R"([[["f","Work"]],false])"));
  EXPECT_FALSE(records::from_text<Page>(R"({"error":"Invalid \"token\""})"));

  EXPECT_EQ(records::to_text(JoplinSearchReply{}), R"({"notes":[],"total":0})");
  EXPECT_EQ(records::to_text(JoplinSaveReply{"i", "t", "AI Notes"}), R"({"id":"i","title":"t","notebook":"AI Notes"})");
}

TEST(JoplinRecords, QueryEncoding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"fish & chips", "fish%20%26%20chips"}, {"a+b", "a%2Bb"},   {"a-b_c.d~e", "a-b_c.d~e"},
      {"caf\u00e9", "caf%C3%A9"},             {"100%", "100%25"}, {"", ""},
      {"a/b?c=d#e", "a%2Fb%3Fc%3Dd%23e"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(url_encode(text), encoded) << text;
}

}  // namespace
}  // namespace kestrune::commands::joplin
