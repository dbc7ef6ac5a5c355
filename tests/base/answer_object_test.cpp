// A success's body read as the object an answer is taken from, or said as not understood.
#include <gtest/gtest.h>

#include "base/answer_object.h"

namespace kestrune::base {
namespace {

TEST(AnswerObject, OnlyAnObjectIsAnAnswer) {
  const struct {
    int status;
    std::string body;
    std::string said;  // empty: the object comes back
  } cases[] = {
      {200, R"({"a":1})", ""},
      {201, "{}", ""},
      {200, "[]", "200 OK: the answer was not understood (unexpected JSON)"},
      {200, "[{\"a\":1}]", "200 OK: the answer was not understood (unexpected JSON)"},
      {200, "null", "200 OK: the answer was not understood (unexpected JSON)"},
      {200, "\"ok\"", "200 OK: the answer was not understood (unexpected JSON)"},
      {202, "42", "202 Accepted: the answer was not understood (unexpected JSON)"},
      {200, "{\"a\":", "200 OK: the answer was not understood (not JSON)"},
      {200, "<html>gateway</html>", "200 OK: the answer was not understood (an HTML page)"},
      {200, " \n", "200 OK: the answer was not understood (an empty body)"},
  };
  for (const auto& c : cases) {
    const auto read = answer_object(c.status, c.body);
    if (c.said.empty()) {
      ASSERT_TRUE(read) << c.body;
      EXPECT_EQ(*read, nlohmann::json::parse(c.body));
    } else {
      ASSERT_FALSE(read) << c.body;
      EXPECT_EQ(read.error(), c.said);
    }
  }
}

}  // namespace
}  // namespace kestrune::base
