/*
 * Decodes one small record, writes it back and checks one type error, using the library header
 * without the shared fixtures.
 */
#include <gtest/gtest.h>

#include "records/records.h"

namespace kestrune::records {
namespace {

struct Usage {
  std::uint32_t a = 0;
  std::string b;
  std::optional<std::vector<int>> c;
  std::map<std::string, double> d;
  std::optional<nlohmann::json> e;
};
inline auto describe(For<Usage> r) {
  return r.record("Usage", r.required("a", &Usage::a), r.required("b", &Usage::b),
                  r.optional("c", &Usage::c), r.defaulted("d", &Usage::d), r.omitted("e", &Usage::e));
}

TEST(Smoke, Works) {
  auto u = from_text<Usage>(R"({"a":1,"b":"x","c":[1,2]})");
  ASSERT_TRUE(u) << u.error();
  // The absent `d` is written as its empty default, while the absent `e` is left out altogether.
  EXPECT_EQ(to_text(*u), R"({"a":1,"b":"x","c":[1,2],"d":{}})");
  auto bad = from_text<Usage>(R"({"a":1,"b":2})");
  EXPECT_EQ(bad.error(), "invalid type: integer `2`, expected a string at line 1 column 12");
}

}  // namespace
}  // namespace kestrune::records
