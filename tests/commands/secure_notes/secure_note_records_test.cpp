#include "commands/secure_notes/secure_note_records.h"

#include <gtest/gtest.h>

namespace kestrune::commands::secure_notes {
namespace {

TEST(SecureNoteRecords, LegacyAnswers) {
  auto minimal = decode_legacy_response(R"({"content":"sk-key"})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(minimal->content, "sk-key");
  EXPECT_FALSE(minimal->title);
  EXPECT_EQ(minimal->view_count, 0u);
  EXPECT_EQ(minimal->max_views, 0u);
  EXPECT_FALSE(minimal->destroyed);

  auto camel = decode_legacy_response(R"({"content":"c","title":null,"viewCount":2,"maxViews":5,"extra":1})");
  ASSERT_TRUE(camel) << camel.error();
  EXPECT_EQ(camel->view_count, 2u);
  EXPECT_EQ(camel->max_views, 5u);

  const std::pair<const char*, const char*> faults[] = {
      {R"({"content":"c","viewCount":1,"view_count":2})", "duplicate field `view_count`"},
      {R"({"content":"c","max_views":1,"maxViews":2})", "duplicate field `max_views`"},
      {R"({"content":"c","view_count":-1})", "invalid value"},
      {R"({"content":"c","max_views":4294967296})", "invalid value"},
      {R"({"title":"t"})", "missing field `content`"},
  };
  for (const auto& [body, fault] : faults) {
    auto decoded = decode_legacy_response(body);
    ASSERT_FALSE(decoded) << body;
    EXPECT_NE(decoded.error().find(fault), std::string::npos) << decoded.error();
  }
}

TEST(SecureNoteRecords, ConsumeAnswers) {
  auto decoded = decode_consume_response(R"({"encrypted":"e","iv":"i"})");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->views_remaining, 0u);
  EXPECT_FALSE(decoded->destroyed);

  auto no_iv = decode_consume_response(R"({"encrypted":"e"})");
  ASSERT_FALSE(no_iv);
  EXPECT_NE(no_iv.error().find("missing field `iv`"), std::string::npos);
  auto negative = decode_consume_response(R"({"encrypted":"e","iv":"i","views_remaining":-2})");
  ASSERT_FALSE(negative);
  EXPECT_NE(negative.error().find("invalid value"), std::string::npos) << negative.error();
}

}  // namespace
}  // namespace kestrune::commands::secure_notes
